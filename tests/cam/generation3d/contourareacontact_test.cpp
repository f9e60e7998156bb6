// The contact queries, boundary helpers and linking of one generation, run on
// a prepared context over small parts.
#include "cam/generation3d/contourareacontext.h"

#include <gtest/gtest.h>

#include <cmath>

#include <BRepAdaptor_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "contourareafixtures.h"

using namespace areatest;
using cam::contourarea::Context;
using cam::contourarea::Point;

namespace {

// Holds what a query needs to run: the operation, the tool and a context built from both. The
// context goes on reading the first two after construction, since later tests change p.op or
// q.tool and expect the next query to answer differently. As members are destroyed in reverse
// order, declaring ctx last lets it go before the objects it reads.
struct Prepared {
    std::shared_ptr<cam::ContourAreaOperation> op = std::make_shared<cam::ContourAreaOperation>();
    std::shared_ptr<cam::Tool> tool = ballMill();
    std::unique_ptr<Context> ctx;

    // Full-solid finishing of `part` with the dome's heights, depth 0.
    explicit Prepared(const TopoDS_Shape& part, const std::function<void(cam::ContourAreaOperation&)>& edit = {},
                      const std::vector<TopoDS_Shape>& checks = {})
    {
        op->areaMethod = 0;
        op->areaShallowPattern = 0;
        op->clearanceHeight = 50.0;
        op->retractHeight = 40.0;
        op->feedHeight = 35.0;
        op->topOfStock = 31.0;
        op->depth = 0.0;
        // The edit comes after the defaults, so it can override them, and before prepare, so the
        // limits derived there see it. Calling an empty std::function throws, hence the test.
        if (edit)
            edit(*op);
        ctx = std::make_unique<Context>(*op, *tool);
        // prepare receives nothing but the context and the check shapes, so the target has to be
        // in place before the call.
        ctx->target = part;
        cam::contourarea::prepare(*ctx, checks);
    }
};

// One straight boundary element lying at a single height; z moves both ends together.
geom::ChainElement line(double x0, double y0, double x1, double y1, double z = 0.0)
{
    geom::ChainElement e;
    e.entity = geom::Line(geom::Point(x0, y0, z), geom::Point(x1, y1, z));
    return e;
}

// The four lines run counterclockwise, and each one starts at the very coordinates where the one
// before it ended, the last returning to (-half, -half). Closing needs that exact match as well as
// the isClosed flag.
void square(cam::ContourAreaOperation& op, double half)
{
    op.useMachiningBoundary = true;
    op.machiningBoundary.isClosed = true;
    op.machiningBoundary.elements = {line(-half, -half, half, -half), line(half, -half, half, half),
                                     line(half, half, -half, half), line(-half, half, -half, -half)};
}

// A 20 x 20 x 10 block with one corner at the origin. Its top is at Z 10, so a tip at 10.0005 in
// the tests below is just clear of it. The static makes the callers share one shape.
const TopoDS_Shape& block()
{
    static const TopoDS_Shape shape = box(0, 0, 0, 20, 20, 10);
    return shape;
}

TEST(ContourAreaContact, BallRestsOnTheTopWithinTheContactTolerance)
{
    Prepared p(block());
    Point tip;
    ASSERT_TRUE(p.ctx->dropBall(10.0, 10.0, tip, true));
    EXPECT_EQ(tip.x, 10.0);
    EXPECT_EQ(tip.y, 10.0);
    // The tip may lie up to two contact tolerances above the top but not below it, so a drop does
    // not cut into the part. The 1e-9 absorbs rounding.
    EXPECT_GE(tip.z, 10.0 - 1e-9);
    EXPECT_LE(tip.z, 10.0 + 2.0 * p.ctx->contactTolerance + 1e-9);

    // Beside the part: one intersection, one counted drop, no hit.
    const long before = p.ctx->dropCount;
    // X 30 is 10 mm past the block's side and the ball's radius is 3, so nothing is under it. The
    // miss is remembered like a hit: the second call leaves dropCount as it was.
    EXPECT_FALSE(p.ctx->cachedDrop(30.0, 10.0, tip, true));
    EXPECT_FALSE(p.ctx->cachedDrop(30.0, 10.0, tip, true));
    EXPECT_EQ(p.ctx->dropCount, before + 1);
}

TEST(ContourAreaContact, StockToLeaveLiftsTheBall)
{
    Prepared p(block(), [](auto& op) { op.stockToLeave = 0.2; });
    Point tip;
    ASSERT_TRUE(p.ctx->dropBall(10.0, 10.0, tip, true));
    const double gap = tip.z - 10.0;
    // The same band as without stock, moved up by 0.2: the gap may run from 0.2 to 0.2 plus two
    // contact tolerances.
    EXPECT_NEAR(gap, 0.2 + p.ctx->contactTolerance, p.ctx->contactTolerance + 1e-9);
}

TEST(ContourAreaContact, DepthLimitKeepsItsTolerance)
{
    // With the tip at about 10.0005, a depth of 10.0095 lies 0.009 above it and the drop still
    // counts; a depth of 10.0115 lies 0.011 above it and the drop is refused. The limit therefore
    // gives way by about 0.01.
    for (const auto& [below, hits] : {std::pair{0.9, true}, std::pair{1.1, false}}) {
        // The tip comes to rest a little above 10 (half the contact band).
        Prepared p(block(), [below = below](auto& op) { op.depth = 10.0005 + below * 0.01; });
        Point tip;
        EXPECT_EQ(p.ctx->dropBall(10.0, 10.0, tip, true), hits) << below;
    }
}

TEST(ContourAreaContact, ContactMustLieOnASelectedFace)
{
    // Select the block's top around the dome instead of the dome.
    const TopoDS_Shape part = domePart();
    // Finds the face's index by counting in explorer order, the numbering that selectedFaceIndices
    // uses. The height alone could also fit a side face whose plane has its origin at Z 24, so the
    // axis must be vertical too.
    int top = -1, index = 0;
    for (TopExp_Explorer it(part, TopAbs_FACE); it.More(); it.Next(), ++index) {
        BRepAdaptor_Surface surface(TopoDS::Face(it.Current()));
        if (surface.GetType() == GeomAbs_Plane && std::abs(surface.Plane().Location().Z() - 24.0) < 1e-9
            && std::abs(surface.Plane().Axis().Direction().Z()) > 0.5)
            top = index;
    }
    // Without this stop a failed search would pass -1 on as a face index.
    ASSERT_GE(top, 0);
    std::vector<ImportedSolidBody> bodies{body(part)};
    Prepared p(part, [&](auto& op) {
        op.selectedFaceIndices = {{0, top}};
        cam::rebindContourAreaGeometry(op, bodies);
    });
    Point tip;
    // At the centre the ball would rest on the sphere at Z 30, which is not selected.
    EXPECT_FALSE(p.ctx->dropBall(0.0, 0.0, tip, true)); // over the hole of the face
    // The sphere leaves the top at radius sqrt(900 - 576) = 18, so 18.5 is already over the
    // selected face. Yet a ball touching the sphere there has its centre at sqrt(33² - 18.5²) =
    // 27.33 and its tip at 24.33, above the flat. The sphere holds it, and the contact lies on the
    // wrong face.
    EXPECT_FALSE(p.ctx->dropBall(18.5, 0.0, tip, true)); // resting on the dome
    // At 25 the sphere would carry the tip at no more than 18.54, so the flat at 24 holds the
    // ball.
    ASSERT_TRUE(p.ctx->dropBall(25.0, 0.0, tip, true));
    EXPECT_NEAR(tip.z, 24.0, 0.001);
}

TEST(ContourAreaContact, LinksAreTestedAndCachedPerDirection)
{
    Prepared p(block());
    const Point a(5, 5, 10.0005), b(15, 5, 10.0005), low(15, 5, 9.0);
    EXPECT_TRUE(p.ctx->linkClear(a, b));
    EXPECT_TRUE(p.ctx->linkClear(b, a));
    // A link and its reverse take one cache entry each, so the answer for one direction is not
    // reused for the other.
    EXPECT_EQ(p.ctx->probe.linkCache.size(), 2u);
    // The low end lies 1 mm inside the block, which blocks the link from either side.
    EXPECT_FALSE(p.ctx->linkClear(a, low));
    EXPECT_FALSE(p.ctx->linkClear(low, a));

    std::vector<Point> refined;
    ASSERT_TRUE(p.ctx->refineChord(a, b, 0, refined));
    // On a flat top the midpoint already agrees with the surface, so nothing is split. The result
    // holds the chord's end without its start, which lets a caller append it to a path that
    // already ends at a.
    ASSERT_EQ(refined.size(), 1u);
    EXPECT_EQ(refined[0].x, b.x);
}

TEST(ContourAreaContact, RefinementFollowsARidge)
{
    // Over the top of the dome a straight chord would cut in: it is split
    // until every midpoint agrees with the surface.
    const TopoDS_Shape part = domePart();
    Prepared p(part, [&](auto& op) {
        op.selectedFaceIndices = {{0, 6}};
        cam::rebindContourAreaGeometry(op, std::vector<ImportedSolidBody>{body(part)});
    });
    Point a, b;
    // At X 10 the ball's centre is at sqrt(33² - 10²) = 31.45 and the tip at 28.45, against 30
    // over the pole. A straight chord would pass about 1.55 mm too low in the middle.
    ASSERT_TRUE(p.ctx->cachedDrop(-10.0, 0.0, a, true));
    ASSERT_TRUE(p.ctx->cachedDrop(10.0, 0.0, b, true));
    std::vector<Point> refined;
    ASSERT_TRUE(p.ctx->refineChord(a, b, 0, refined));
    EXPECT_GT(refined.size(), 4u);
    // Strictly rising X shows that the halves were appended in travel order without repeating the
    // point they share. Writing i + 1 < size keeps the unsigned count from wrapping when the list
    // is empty.
    for (std::size_t i = 0; i + 1 < refined.size(); ++i)
        EXPECT_LT(refined[i].x, refined[i + 1].x);
    EXPECT_EQ(refined.back().x, b.x);
}

TEST(ContourAreaPrepare, DerivesLimitsAndCheckBodies)
{
    // Both ends of the accepted range belong to it; 0.0009 and 0.11 are refused in the generator's
    // tests.
    for (double tolerance : {0.001, 0.1})
        EXPECT_NO_THROW(Prepared(block(), [=](auto& op) { op.tolerance = tolerance; })) << tolerance;

    // The overlap widens both zones around the slope limit: 89.95 + 2 would pass the vertical and
    // is held at 89.9, while 89.95 - 2 gives 87.95.
    Prepared steep(block(), [](auto& op) {
        op.areaMethod = 2;
        op.maxShallowAngle = 89.95;
        op.areaOverlapAngle = 2.0;
    });
    EXPECT_DOUBLE_EQ(steep.ctx->shallowUpperAngle, 89.9);
    EXPECT_DOUBLE_EQ(steep.ctx->steepLowerAngle, 87.95);
    // Under areaMethod 0 the overlap of 5 moves neither limit, so both stay at 45.
    Prepared shallow(block(), [](auto& op) { op.areaOverlapAngle = 5.0; });
    EXPECT_DOUBLE_EQ(shallow.ctx->shallowUpperAngle, 45.0);
    EXPECT_DOUBLE_EQ(shallow.ctx->steepLowerAngle, 45.0);

    // Clearance may equal retract; both must clear the model's top.
    EXPECT_NO_THROW(Prepared(block(), [](auto& op) { op.clearanceHeight = op.retractHeight = 10.02; }));
    // The block's top is at 10. A height of 0.02 above it is enough and 0.01 is not, so the margin
    // lies between the two.
    EXPECT_EQ(messageOf([] { Prepared(block(), [](auto& op) { op.clearanceHeight = op.retractHeight = 10.01; }); }),
              "Contour Area clearance and retract must be above the entire target model.");

    // Other bodies first, then new check shapes, each once.
    const TopoDS_Shape a = box(30, 0, 0, 31, 1, 1), b = box(40, 0, 0, 41, 1, 1);
    // Shape a arrives both as another body and as a check shape, and b arrives twice. Four entries
    // become two, with the operation's own shape first.
    Prepared p(block(), [&](auto& op) { op.nonTargetShapes = {a}; }, {a, b, b});
    ASSERT_EQ(p.ctx->checkBodies.size(), 2u);
    EXPECT_TRUE(p.ctx->checkBodies[0].IsSame(a));
    EXPECT_TRUE(p.ctx->checkBodies[1].IsSame(b));
    EXPECT_EQ(p.ctx->checkBoxes.size(), 2u);
    EXPECT_EQ(messageOf([&] { Prepared(block(), {}, {TopoDS_Shape()}); }), "Contour Area check geometry is missing.");
}

TEST(ContourAreaBoundary, InsideAndClipping)
{
    Prepared p(block(), [](auto& op) { square(op, 10.0); });
    EXPECT_TRUE(p.ctx->insideBoundary(Point(0, 0, 0)));
    // A point 5e-8 outside still counts as on the edge, while one 0.001 outside does not. Clipped
    // points that land on the boundary need this slack against rounding.
    EXPECT_TRUE(p.ctx->insideBoundary(Point(10.0 + 5e-8, 3, 0))); // on an edge
    EXPECT_FALSE(p.ctx->insideBoundary(Point(10.001, 3, 0)));

    // The chord climbs 4 mm over 40 mm of X. It enters the square at X -10, a quarter of the way
    // along, so the clipped start has Z 1: height is interpolated along with X and Y.
    const auto pieces = p.ctx->clipToBoundary(Point(-20, 0, 0), Point(20, 0, 4));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NEAR(pieces[0].first.x, -10.0, 1e-12);
    EXPECT_NEAR(pieces[0].second.x, 10.0, 1e-12);
    EXPECT_NEAR(pieces[0].first.z, 1.0, 1e-12);
    EXPECT_FALSE(p.ctx->rampInside(Point(0, 0, 0), Point(12, 0, 0)));
    EXPECT_TRUE(p.ctx->rampInside(Point(0, 0, 0), Point(9, 9, 0)));
}

TEST(ContourAreaBoundary, RefusesBoundariesThatDoNotCloseCleanly)
{
    // An empty message means that prepare accepted the boundary; the triangle at Z 5 shows that it
    // need not lie at Z 0. A gap of 0.00001 already breaks the chain. In "tilted" the whole second
    // line lies at Z 1, so its ends meet the neighbours in XY and fail in height. "open" sets
    // isClosed without closing. The bow tie's ends all meet, but its diagonals cross at (5, 5).
    const struct {
        const char* name;
        std::vector<geom::ChainElement> elements;
        std::string message;
    } cases[] = {
        {"three lines", {line(0, 0, 10, 0, 5), line(10, 0, 0, 10, 5), line(0, 10, 0, 0, 5)}, ""},
        {"gap", {line(0, 0, 10, 0), line(10.00001, 0, 0, 10), line(0, 10, 0, 0)}, "Machining boundary is disconnected."},
        {"open", {line(0, 0, 10, 0), line(10, 0, 0, 10)}, "Machining boundary must close exactly."},
        {"tilted", {line(0, 0, 10, 0), line(10, 0, 0, 10, 1), line(0, 10, 0, 0)}, "Machining boundary is disconnected."},
        {"bow tie",
         {line(0, 0, 10, 10), line(10, 10, 10, 0), line(10, 0, 0, 10), line(0, 10, 0, 0)},
         "Machining boundary must be a simple valid closed region."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] {
                      Prepared p(block(), [&](auto& op) {
                          op.useMachiningBoundary = true;
                          op.machiningBoundary.isClosed = true;
                          op.machiningBoundary.elements = c.elements;
                      });
                  }),
                  c.message);
    }
}

TEST(ContourAreaMoves, CheckBodiesAreMeasuredWhereTheirBoxesMeetTheTool)
{
    // A diagonal move whose box reaches the clamp's corner while the tool
    // stays 3.2 mm (more than radius and clearance) away from it is clear;
    // 0.6 mm further on the flutes come 2.5 mm from that corner.
    const TopoDS_Shape clamp = box(20, 8.5, 0, 30, 20, 12);
    Prepared p(block(), {}, {clamp});
    EXPECT_TRUE(p.ctx->envelopeClearOfChecks(Point(14, 2, 10), Point(18, 6, 10)));
    // This move stays so far off that, even widened by the ball's radius to X 15 and Y 7, it does
    // not reach the clamp's box.
    EXPECT_TRUE(p.ctx->envelopeClearOfChecks(Point(10, 2, 10), Point(12, 4, 10)));
    Context::CheckContact contact;
    // From (18, 7) the corner is sqrt(2² + 1.5²) = 2.5 mm away, less than the radius of 3; from
    // (18, 6) it was sqrt(2² + 2.5²) = 3.2.
    EXPECT_FALSE(p.ctx->envelopeClearOfChecks(Point(14, 2, 10), Point(18, 7, 10), &contact));
    EXPECT_STREQ(contact.piece, "flutes");
    EXPECT_NEAR(contact.point.X(), 20.0, 1e-6);
    EXPECT_NEAR(contact.point.Y(), 8.5, 1e-6);
    EXPECT_GE(contact.point.Z(), 7.0 - 1e-6);
    EXPECT_LE(contact.point.Z(), 12.0 + 1e-6);

    // With a shank of radius 6 from 25 mm over the tip, a body 4.5 mm beside
    // the move meets the tool's widest radius but only the shank can reach
    // it: a low one stays clear, a tall one meets the shank.
    const auto besideBody = [](double top) {
        Prepared q(block(), {}, {box(5, -20, 0, 20, -2.5, top)});
        // The shank is changed after prepare has run, so the query has to take the diameter from
        // the tool at the time of the call.
        q.tool->shankDiameter = 12.0;
        Context::CheckContact touch;
        const bool clear = q.ctx->envelopeClearOfChecks(Point(10, 2, 10), Point(14, 2, 10), &touch);
        return std::make_pair(clear, touch);
    };
    EXPECT_TRUE(besideBody(12.0).first);
    const auto [clear, touch] = besideBody(40.0);
    EXPECT_FALSE(clear);
    EXPECT_STREQ(touch.piece, "shank");
    EXPECT_NEAR(touch.point.Y(), -2.5, 1e-6);
    // The shank starts at the tip's Z 10 plus 25 mm of flutes, so contact cannot lie below 35. A
    // body ending at 12 stays under it, one ending at 40 does not.
    EXPECT_GE(touch.point.Z(), 35.0 - 1e-6);

    // The same body as the blank is never tested.
    Prepared blank(block(), {}, {});
    // The old context goes first, then a second one is built on the same operation and tool, this
    // time with target and blank set before prepare.
    blank.ctx.reset();
    blank.ctx = std::make_unique<Context>(*blank.op, *blank.tool);
    blank.ctx->target = block();
    blank.ctx->blank = clamp;
    cam::contourarea::prepare(*blank.ctx, {clamp});
    EXPECT_TRUE(blank.ctx->envelopeClearOfChecks(Point(14, 2, 10), Point(18, 6, 10)));
    // Being the blank does not take a body off the list: the clamp still counts among the check
    // bodies.
    EXPECT_EQ(blank.ctx->checkBodies.size(), 1u);
}

TEST(ContourAreaMoves, KeepsTheToolDownOnlyWithinTheLinkDistance)
{
    Prepared p(block());
    std::vector<Point> link;
    const Point from(5, 5, 10.0005);
    EXPECT_TRUE(p.ctx->surfaceLink(from, Point(6.5, 5, 10.0005), link));
    EXPECT_EQ(link.size(), 1u);
    // A step of 2.5 mm is refused where 1.5 mm passed, and the point left from the first call is
    // cleared. A caller can thus reuse one vector without picking up an old link.
    EXPECT_FALSE(p.ctx->surfaceLink(from, Point(7.5, 5, 10.0005), link));
    EXPECT_TRUE(link.empty());
    // With the switch off, the very step that passed above is refused, so the setting outranks the
    // distance.
    p.op->areaKeepToolDown = false;
    EXPECT_FALSE(p.ctx->surfaceLink(from, Point(6.5, 5, 10.0005), link));
}

TEST(ContourAreaMoves, EntersEachStrokeFromTheClearanceHeight)
{
    Prepared p(block(), [](auto& op) {
        op.areaKeepToolDown = false;
        op.areaEntryLeadLength = 0.0;
    });
    const double z = 10.0005;
    // The second stroke starts 1 mm from the end of the first, near enough for a surface link. It
    // is the switched-off areaKeepToolDown that forces the lift between them.
    p.ctx->strokes = {{{Point(2, 2, z), Point(8, 2, z)}, false}, {{Point(8, 3, z), Point(2, 3, z)}, false}};
    p.ctx->linkStrokes();
    const cam::Toolpath& m = p.ctx->moves;
    // rapid over, rapid down to the feed height, plunge, cut; then up and again.
    ASSERT_EQ(m.size(), 9u);
    EXPECT_TRUE(m[0].rapid);
    EXPECT_EQ(m[0].position.z, 50.0);
    EXPECT_TRUE(m[1].rapid);
    EXPECT_EQ(m[1].position.z, 35.0);
    EXPECT_TRUE(m[2].isPlunge);
    EXPECT_EQ(m[2].position.z, z);
    EXPECT_FALSE(m[3].rapid || m[3].isPlunge);
    EXPECT_TRUE(m[4].rapid);
    EXPECT_EQ(m[4].position.x, 8.0);
    EXPECT_EQ(m[4].position.z, 50.0);
    EXPECT_EQ(m[5].position.y, 3.0);
    EXPECT_EQ(m[8].position.x, 2.0);
}

TEST(ContourAreaMoves, RampsInAlongTheStrokeAndTurnsWhenBlocked)
{
    Prepared p(block(), [](auto& op) { op.areaEntryLeadLength = 2.0; });
    const double z = 10.0005;
    p.ctx->strokes = {{{Point(4, 4, z), Point(10, 4, z)}, false}};
    p.ctx->linkStrokes();
    const cam::Toolpath& m = p.ctx->moves;
    // rapid over the ramp start, rapid down, plunge to the ramp start, ramp, cut
    ASSERT_EQ(m.size(), 5u);
    EXPECT_NEAR(m[0].position.x, 2.0, 1e-12); // behind the start, along the stroke
    // The ramp begins 2 mm behind the stroke and 0.5 mm above it, then descends to the stroke's
    // first point.
    EXPECT_NEAR(m[2].position.z, z + 0.5, 1e-12);
    // The ramp carries isPlunge just like the vertical move before it, so code that looks for cuts
    // by these flags leaves both out.
    EXPECT_TRUE(m[2].isPlunge && m[3].isPlunge);
    EXPECT_EQ(m[3].position.x, 4.0);

    // With a boundary just around the stroke the ramp must turn or shorten.
    Prepared bounded(block(), [](auto& op) {
        op.areaEntryLeadLength = 2.0;
        square(op, 10.0); // then narrowed to (3, 3)-(11, 9)
        // The unobstructed ramp would start at (2, 4), outside this rectangle's X 3, so another
        // start has to be found.
        op.machiningBoundary.elements = {line(3, 3, 11, 3), line(11, 3, 11, 9), line(11, 9, 3, 9), line(3, 9, 3, 3)};
    });
    bounded.ctx->strokes = {{{Point(4, 4, z), Point(10, 4, z)}, false}};
    bounded.ctx->linkStrokes();
    // at() throws when there are too few moves, where an index would read past the end.
    const cam::MovePoint rampStart = bounded.ctx->moves.at(2).position;
    EXPECT_TRUE(bounded.ctx->insideBoundary(rampStart));
    EXPECT_FALSE(rampStart.x == 2.0 && rampStart.y == 4.0);
}

TEST(ContourAreaMoves, ClosedStrokesStartNearestToTheTool)
{
    Prepared p(block(), [](auto& op) { op.areaEntryLeadLength = 0.0; });
    const double z = 10.0005;
    const std::vector<Point> ring{Point(4, 4, z), Point(8, 4, z), Point(8, 8, z), Point(4, 8, z), Point(4, 4, z)};
    EXPECT_TRUE(cam::contourarea::isClosedStroke(ring));
    // The first stroke ends at (9, 9.5). From there (8, 8) is 1.8 mm away and the next nearest
    // corner, (4, 8), is 5.2 mm away.
    p.ctx->strokes = {{{Point(9, 9, z), Point(9, 9.5, z)}, false}, {ring, false}};
    p.ctx->linkStrokes();
    // After the first stroke the ring starts at (8, 8), its nearest point.
    const auto& points = p.ctx->strokes[1].points;
    EXPECT_EQ(points.front().x, 8.0);
    EXPECT_EQ(points.front().y, 8.0);
    EXPECT_EQ(points.back().x, 8.0);
    // Four corners plus the repeated start. Turning the ring has to drop the old closing point and
    // repeat the new first one; otherwise a corner would double or the ring would stay open.
    EXPECT_EQ(points.size(), 5u);
}

} // namespace

/*
 * Runs the Z-level generator on small solids and checks levels, stroke direction, leads, links,
 * refusals, cancelling and threading. The generator has two modes: given a stroke list it returns
 * the bare contact contours and leaves the toolpath empty, and given a null pointer it writes a
 * full toolpath with rapids, plunges and leads. A run that fails must leave an empty, dirty
 * operation, except where the very first input checks refuse it. Several parts are built once and
 * shared by the tests, so a run must not alter the shape it is given. Expected numbers follow from
 * the fixtures' sizes, so changing a fixture means working them out again.
 */
#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <QJsonObject>

#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <gp_Trsf.hxx>

#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/zlevelgenerator.h"
#include "cam/generation3d/zlevelgeometry.h"
#include "tests/support/feeddescents.h"
#include "tests/support/standingscrew.h"

using cam::ZLevelGenerator;
using geom::Point;
using Strokes = std::vector<std::vector<Point>>;

namespace {

constexpr double kPi = 3.14159265358979323846;
const char kCancelled[] = "Generation cancelled; no partial toolpath was retained.";

std::vector<TopoDS_Face> facesOf(const TopoDS_Shape& shape)
{
    // The order is the explorer's, and the position in this list serves as the face index in
    // selectedFaceIndices.
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
        faces.push_back(TopoDS::Face(ex.Current()));
    return faces;
}

// A 60 x 60 x 10 base with a 20 mm boss from Z 10 to 35 at (30, 30).
struct Boss {
    TopoDS_Shape part;
    TopoDS_Face wall;
    int wallIndex = -1;
    Boss()
    {
        const TopoDS_Shape base = BRepPrimAPI_MakeBox(60, 60, 10).Shape();
        const TopoDS_Shape boss =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 30, 10), gp_Dir(0, 0, 1)), 10, 25).Shape();
        part = BRepAlgoAPI_Fuse(base, boss).Shape();
        // The wall is looked up in the fused shape and not taken from the cylinder, because a
        // selected face must belong to the solid that is machined; a face from elsewhere is
        // refused.
        const std::vector<TopoDS_Face> faces = facesOf(part);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (BRepAdaptor_Surface(faces[i]).GetType() == GeomAbs_Cylinder) {
                wall = faces[i];
                wallIndex = static_cast<int>(i);
            }
        }
    }
};

const Boss& boss()
{
    // Built on first use and then shared. Part and wall have to come from the same instance, or
    // the wall would not be found on the part.
    static const Boss fixture;
    return fixture;
}

std::shared_ptr<cam::Tool> endMill(double diameter = 6, double flute = 30, double overall = 60, double shank = 6)
{
    // The flute length has to stay below the overall length: 30 for both is one of the refused
    // inputs further down.
    auto tool = std::make_shared<cam::EndMill>();
    tool->diameter = diameter;
    tool->fluteLength = flute;
    tool->overallLength = overall;
    tool->shankDiameter = shank;
    return tool;
}

std::shared_ptr<cam::Tool> ballMill(double diameter = 6, double flute = 25, double overall = 50, double shank = 6)
{
    auto tool = std::make_shared<cam::BallMill>();
    tool->diameter = diameter;
    tool->fluteLength = flute;
    tool->overallLength = overall;
    tool->shankDiameter = shank;
    return tool;
}

// Every face of the part a candidate.
std::shared_ptr<cam::ZLevelProfileOperation> wholePartOperation(double top, double depth, double step)
{
    auto op = std::make_shared<cam::ZLevelProfileOperation>();
    op->topOfStock = top;
    // The depth is the absolute Z of the lowest level and not a distance: top 30, depth 26 and
    // step 2 give levels at 30, 28 and 26.
    op->depth = depth;
    op->stepDown = step;
    return op;
}

std::shared_ptr<cam::ZLevelProfileOperation> bossOperation(double top = 30, double depth = 26, double step = 2)
{
    auto op = wholePartOperation(top, depth, step);
    op->selectedFaces = {boss().wall};
    // Faces and indices go in together because lists of unequal length are refused as unresolved.
    // Faces with no indices at all are accepted, which towerOperation relies on.
    op->selectedFaceIndices = {{0, boss().wallIndex}};
    return op;
}

// The boss standing on a 30 mm step from Z 10 to 20.
const TopoDS_Shape& steppedBoss()
{
    // The added ring is 15 in radius against the boss's 10, so it leaves a flat shoulder 5 mm wide
    // at Z 20, within the levels that the link test cuts.
    static const TopoDS_Shape part = BRepAlgoAPI_Fuse(
        boss().part, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 30, 10), gp_Dir(0, 0, 1)), 15, 10).Shape()).Shape();
    return part;
}

// Two 10 mm towers 36 mm apart, 15 high on a 60 x 30 x 5 base.
const TopoDS_Shape& twoTowers()
{
    // The lambda lets a loop build the value of a static that is initialised once. The towers end
    // at Z 20, and with radius 5 they leave 48 - 12 - 10 = 26 mm free between them.
    static const TopoDS_Shape part = [] {
        TopoDS_Shape shape = BRepPrimAPI_MakeBox(60, 30, 5).Shape();
        for (const double x : {12.0, 48.0})
            shape = BRepAlgoAPI_Fuse(
                shape, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, 15, 5), gp_Dir(0, 0, 1)), 5, 15).Shape()).Shape();
        return shape;
    }();
    return part;
}

// Compares X and Y only, so the direction is left to the caller, and two equal points count as
// vertical as well.
bool vertical(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y) < 1e-9; }

// A 20 x 20 x 40 tower whose X = 0 side is selected: a straight wall, its
// strokes checked as single moves, for the tests about levels and reports.
const TopoDS_Shape& towerPart()
{
    static const TopoDS_Shape tower = BRepPrimAPI_MakeBox(20, 20, 40).Shape();
    return tower;
}

std::shared_ptr<cam::ZLevelProfileOperation> towerOperation(double top, double depth, double step)
{
    auto op = wholePartOperation(top, depth, step);
    for (const TopoDS_Face& face : facesOf(towerPart())) {
        BRepAdaptor_Surface s(face);
        // Both tests are needed. The location rules out the opposite side at X = 20, and the
        // normal rules out other sides whose plane also has its origin at X = 0. The absolute
        // value accepts a normal pointing either way.
        if (s.GetType() == GeomAbs_Plane && std::abs(s.Plane().Location().X()) < 1e-9
            && std::abs(s.Plane().Axis().Direction().X()) > 0.999)
            op->selectedFaces = {face};
    }
    return op;
}

std::string errorOf(const std::function<void()>& f)
{
    // Catches std::runtime_error only. A kernel exception or std::bad_alloc that got out of the
    // generator would pass through here and fail the test, so a returned text also shows that the
    // generator translated it. No error gives an empty string.
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

void expectCleared(const cam::ZLevelProfileOperation& op)
{
    // The state a refused or empty run must leave, so that an older path cannot be taken for a
    // current one.
    EXPECT_TRUE(op.toolpath.empty());
    EXPECT_TRUE(op.isDirty);
    EXPECT_EQ(op.zLevelEngineVersion, 0);
}

// Twice the signed area in XY: negative when the loop runs clockwise.
double signedArea(const std::vector<Point>& loop)
{
    double a = 0.0;
    // The loops repeat their first point at the end, so no closing term is added. Writing the
    // bound as i + 1 keeps an empty loop from wrapping the unsigned size. A counterclockwise unit
    // square gives 2.
    for (std::size_t i = 0; i + 1 < loop.size(); ++i)
        a += loop[i].x * loop[i + 1].y - loop[i + 1].x * loop[i].y;
    return a;
}

// The boss axis is at (30, 30) with radius 10, so a 6 mm cutter touching the wall has its centre
// 10 + 3 = 13 from it.
double fromAxis(const Point& p) { return std::hypot(p.x - 30.0, p.y - 30.0); }

std::string brepText(const TopoDS_Shape& shape)
{
    std::ostringstream out;
    // Triangles and normals are left out, so a mesh added to the shape does not count as a change.
    // Tolerances are part of the text, so a tolerance raised in place does.
    BRepTools::Write(shape, out, Standard_False, Standard_False, TopTools_FormatVersion_VERSION_3);
    return out.str();
}

// An 80 x 60 x 20 block with a 30 mm boss 25 high on (40, 30), its foot and
// top edges filleted and, when `corner` is above 0, the block's vertical
// edges too.
struct FilletedPart {
    TopoDS_Shape part;
    TopoDS_Face bossWall;
    TopoDS_Face footFillet;
    FilletedPart(double foot, double top, double corner)
    {
        const TopoDS_Shape block = BRepPrimAPI_MakeBox(80, 60, 20).Shape();
        const TopoDS_Shape cylinder =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(40, 30, 20), gp_Dir(0, 0, 1)), 15, 25).Shape();
        const TopoDS_Shape fused = BRepAlgoAPI_Fuse(block, cylinder).Shape();
        BRepFilletAPI_MakeFillet fillet(fused);
        for (TopExp_Explorer ex(fused, TopAbs_EDGE); ex.More(); ex.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
            BRepAdaptor_Curve curve(edge);
            if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Circle().Radius() - 15) < 1e-6) {
                const double z = curve.Circle().Location().Z();
                // The boss has two circular edges of radius 15, the foot at Z 20 and the rim at Z
                // 45, and the height decides which fillet radius each one gets.
                fillet.Add(std::abs(z - 20) < 1e-6 ? foot : top, edge);
            } else if (corner > 0 && curve.GetType() == GeomAbs_Line
                       && std::abs(curve.Line().Direction().Z()) > 0.999) {
                fillet.Add(corner, edge);
            }
        }
        fillet.Build();
        // On failure all three shapes stay null. A test has to assert that they are set before
        // using them.
        if (!fillet.IsDone())
            return;
        part = fillet.Shape();
        for (const TopoDS_Face& face : facesOf(part)) {
            BRepAdaptor_Surface s(face);
            // Rounded block corners are cylinders too, so the radius of 15 is what singles out the
            // boss wall.
            if (s.GetType() == GeomAbs_Cylinder && std::abs(s.Cylinder().Radius() - 15) < 1e-6)
                bossWall = face;
            // The ring of the foot fillet is centred its own radius above the block: 20 + 5 = 25
            // for a 5 mm fillet. The rim fillet's centre is far higher, at 45 - 3 = 42 for a 3 mm
            // one, so the height tells the two apart.
            if (s.GetType() == GeomAbs_Torus && std::abs(s.Torus().Location().Z() - (20 + foot)) < 1e-6)
                footFillet = face;
        }
    }
};

std::shared_ptr<cam::ZLevelProfileOperation> filletedOperation(const FilletedPart& fixture)
{
    auto op = std::make_shared<cam::ZLevelProfileOperation>();
    // The depth of 21 is 1 mm above the block's top face, so the lowest level meets the foot
    // fillet. As set here the range gives 12 levels; tests that need a quick run lower the top or
    // widen the step.
    op->topOfStock = 43;
    op->depth = 21;
    op->stepDown = 2;
    op->stockToLeaveWalls = 0.2;
    op->selectedFaces = {fixture.bossWall, fixture.footFillet};
    return op;
}

} // namespace

TEST(ZLevelGenerator, BossContourStrokesClimbClockwise)
{
    // Fixes the index the explorer gives the wall. If the fuse ever orders its faces differently,
    // this stops the test with a plain cause.
    ASSERT_EQ(boss().wallIndex, 6);
    for (const bool climb : {true, false}) {
        // Conventional milling only needs to show its direction.
        auto op = climb ? bossOperation() : bossOperation(30, 28, 2);
        op->climbMilling = climb;
        Strokes strokes;
        ZLevelGenerator::generate(op, endMill(), boss().part, {}, false, &strokes);
        // Levels 30, 28 and 26 in the climb case, 30 and 28 in the other, with one closed loop
        // round the boss at each.
        ASSERT_EQ(strokes.size(), climb ? 3u : 2u);
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const std::vector<Point>& s = strokes[i];
            ASSERT_GT(s.size(), 3u);
            EXPECT_DOUBLE_EQ(s.front().x, s.back().x);
            EXPECT_DOUBLE_EQ(s.front().y, s.back().y);
            EXPECT_DOUBLE_EQ(s.front().z, 30.0 - static_cast<double>(i) * 2.0);
            for (const Point& p : s) {
                EXPECT_NEAR(fromAxis(p), 13.0, 0.03);
                EXPECT_DOUBLE_EQ(p.z, s.front().z);
            }
            // Each loop starts on the +X side of the boss, at (43, 30), so successive levels begin
            // above one another.
            EXPECT_LT(std::hypot(s.front().x - 43.0, s.front().y - 30.0), 0.1);
            // Climb keeps the boss on the cutter's right.
            if (climb) {
                EXPECT_LT(signedArea(s), 0.0) << i;
            } else {
                EXPECT_GT(signedArea(s), 0.0) << i;
            }
        }
        // In contour mode the strokes are the only output; the operation gets neither a path nor
        // an engine version.
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_EQ(op->zLevelEngineVersion, 0);
    }
}

TEST(ZLevelGenerator, LevelsRunFromTheTopAndEndExactlyAtTheDepth)
{
    struct Case {
        double top, depth, step;
        std::vector<double> levels;
    };
    // In the first case 29.2 - 0.4 would pass the depth, so the last step is cut short to 29. In
    // the third the step is larger than the whole range, which leaves just the top and the depth.
    const Case cases[] = {
        {30, 29, 0.4, {30, 29.6, 29.2, 29}},
        // A ratio of 7.000000000000005 must not add a second level at 30.
        {32.1, 30, 0.3, {32.1, 31.8, 31.5, 31.2, 30.9, 30.6, 30.3, 30}},
        {30, 25, 10, {30, 25}},
    };
    for (const Case& c : cases) {
        auto op = towerOperation(c.top, c.depth, c.step);
        Strokes strokes;
        ZLevelGenerator::generate(op, endMill(), towerPart(), {}, false, &strokes);
        ASSERT_EQ(strokes.size(), c.levels.size()) << c.top;
        for (std::size_t i = 0; i < strokes.size(); ++i)
            EXPECT_NEAR(strokes[i].front().z, c.levels[i], 1e-9) << c.top << " " << i;
        // Compared without a tolerance: the last level has to be the depth value itself, not a sum
        // of steps that comes close to it.
        EXPECT_EQ(strokes.back().front().z, c.depth);
    }
}

TEST(ZLevelGenerator, LayerCountLimit)
{
    // 10 mm at 0.001 is 10,000 steps (10,001 levels) and passes the count
    // check: the run gets as far as its first cancel question.
    auto accepted = bossOperation(30, 20, 0.001);
    EXPECT_EQ(errorOf([&] { ZLevelGenerator::generate(accepted, endMill(), boss().part, {}, false, nullptr,
                                                      [] { return false; }); }),
              kCancelled);
    // 10 / 0.0009 is about 11,111 steps. The message is about layers and not about cancelling, so
    // the count is refused before the callback is first asked.
    auto refused = bossOperation(30, 20, 0.0009);
    EXPECT_EQ(errorOf([&] { ZLevelGenerator::generate(refused, endMill(), boss().part, {}, false, nullptr,
                                                      [] { return false; }); }),
              "Z-Level stepdown generates too many layers.");
    expectCleared(*refused);
}

TEST(ZLevelGenerator, BossToolpathWithLeadsOffTheWall)
{
    auto op = bossOperation();
    // The list of check shapes holds a null shape, which must be passed over and not stop the run.
    ZLevelGenerator::generate(op, endMill(), boss().part, {TopoDS_Shape()}, false, nullptr);
    EXPECT_EQ(op->zLevelEngineVersion, 4);
    EXPECT_FALSE(op->isDirty);
    int rapids = 0, plunges = 0;
    double nearest = 1e9;
    for (const cam::ToolpathMove& m : op->toolpath) {
        if (m.rapid) {
            ++rapids;
            // Rapids end either at the safe height of 50 or 1 mm above the top of stock, 30 + 1 =
            // 31.
            EXPECT_TRUE(m.position.z == 50.0 || m.position.z == 31.0) << m.position.z;
        } else {
            nearest = std::min(nearest, fromAxis(m.position));
        }
        if (m.isPlunge)
            ++plunges;
        EXPECT_FALSE(m.isArc);
    }
    // One rapid across, one down and one up at the end, against one plunge for each of the three
    // levels. More rapids would mean that a lower level was reached by a retract.
    EXPECT_EQ(rapids, 3);
    EXPECT_EQ(plunges, 3);
    // Leads and links count here too, since every feed move is measured: none may bring the centre
    // closer to the wall than the contour's 13 mm, less the 0.03 allowed for straight segments.
    EXPECT_GE(nearest, 12.97);
    // Over at the safe height, down to 1 mm above the stock, plunge, lead,
    // cut, lead; the lower levels are reached at depth; rapid up at the end.
    ASSERT_GE(op->toolpath.size(), 4u);
    EXPECT_TRUE(op->toolpath.front().rapid);
    EXPECT_TRUE(op->toolpath[1].rapid);
    EXPECT_DOUBLE_EQ(op->toolpath[1].position.z, 31.0);
    EXPECT_TRUE(op->toolpath[2].isPlunge);
    EXPECT_DOUBLE_EQ(op->toolpath[2].position.z, 30.0);
    EXPECT_TRUE(op->toolpath.back().rapid);
}

// A stroke's approach rapids down to 1 mm above the top of stock, or above
// an earlier plunge at the same point, and plunges from there; a stroke
// that starts near the end of the last one is reached at depth, with no
// retract, by moves the move check passes. The last column is the share of
// the feed time that straight descents took when every stroke was fed down
// from the safe height.
TEST(ZLevelGenerator, StrokesPlungeFromJustAboveTheStockAndLinkAtDepth)
{
    struct Case {
        const char* name;
        std::shared_ptr<cam::ZLevelProfileOperation> op;
        std::shared_ptr<cam::Tool> tool;
        TopoDS_Shape part;
        // Upper limits rather than exact counts; the reason is given where they are checked.
        int retracts;
        int rapidsIntoCutColumns;
        double fedFromSafeHeight;
        // The stock on the machine, where it stands above the operation's top.
        double stockTop = -std::numeric_limits<double>::infinity();
    };
    // The towers allow the most retracts: levels at 18, 14 and 10 round two towers make six
    // strokes, and each may end with one. The last case repeats the first under stock up to Z 33,
    // so its approach has to stop at 34 and not at 31.
    const Case cases[] = {
        {"flat round the boss", bossOperation(), endMill(), boss().part, 1, 0, 0.33},
        {"ball round the boss", bossOperation(), ballMill(), boss().part, 1, 0, 0.33},
        {"flat down the stepped boss", wholePartOperation(25, 15, 3.5), endMill(), steppedBoss(), 1, 0, 0.37},
        {"ball round two towers", wholePartOperation(18, 10, 4), ballMill(), twoTowers(), 6, 2, 0.56},
        {"flat round the boss under a taller stock", bossOperation(), endMill(), boss().part, 1, 0, 0.4, 33.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZLevelGenerator::generate(c.op, c.tool, c.part, {}, false, nullptr, {}, 0, c.stockTop);
        const cam::Toolpath& moves = c.op->toolpath;
        ASSERT_GE(moves.size(), 3u);
        const double top = std::max(c.op->topOfStock, c.stockTop);
        // The default clearance is the safe height of these small parts.
        const double safe = c.op->clearanceHeight;
        EXPECT_TRUE(moves.front().rapid);
        EXPECT_DOUBLE_EQ(moves.front().position.z, safe);

        // The cutter is described again by hand so that links can be checked from outside the
        // generator. A corner radius equal to the cutter's radius makes a ball, and zero makes a
        // flat end.
        cam::zlevel::CutterBody cutter;
        cutter.radius = c.tool->diameter / 2;
        cutter.cornerRadius = c.tool->type == cam::ToolType::BallMill ? cutter.radius : 0.0;
        cutter.bodyRadius = c.tool->shankDiameter / 2;
        cutter.fluteLength = c.tool->fluteLength;
        cutter.overallLength = c.tool->overallLength;
        Bnd_Box box;
        BRepBndLib::Add(c.part, box, Standard_True);
        // The band is tied to a height, so each link move below is checked with one made for its
        // own Z.
        const auto band = [&](double z) {
            return cam::zlevel::cutterHeightBand(c.part, box, z, cutter.radius, cutter.cornerRadius,
                                                 cutter.bodyRadius);
        };
        int retracts = 0, links = 0, intoCut = 0;
        std::vector<Point> plunged;
        for (std::size_t i = 1; i < moves.size(); ++i) {
            const Point& from = moves[i - 1].position;
            const Point& to = moves[i].position;
            if (moves[i].rapid) {
                // A rapid straight down may end 1 mm above the stock, or 1 mm above the deepest
                // earlier plunge at the same XY. After a plunge to Z 14 on the towers, for
                // instance, the next descent there may be rapid down to 15.
                if (vertical(from, to) && to.z < from.z) {
                    double floor = top + 1.0;
                    for (const Point& p : plunged)
                        floor = vertical(p, to) ? std::min(floor, p.z + 1.0) : floor;
                    EXPECT_DOUBLE_EQ(to.z, floor) << "move " << i;
                    intoCut += to.z < top + 1.0 ? 1 : 0;
                } else {
                    // Every other rapid has to end at the safe height, whether it goes straight up
                    // as a retract or across to the next stroke.
                    EXPECT_DOUBLE_EQ(to.z, safe) << "move " << i;
                    retracts += vertical(from, to) ? 1 : 0;
                }
                continue;
            }
            // From here on only straight feeds downwards are of interest; cuts, leads and
            // crossings are skipped.
            if (!vertical(from, to) || to.z >= from.z)
                continue;
            EXPECT_TRUE(moves[i].isPlunge) << "move " << i;
            EXPECT_LE(from.z, top + 1.0 + 1e-9) << "move " << i;
            plunged.push_back(to);
            // A rapid just before means the usual approach from above. Otherwise the cutter came
            // across at depth, which makes this descent part of a link.
            if (moves[i - 1].rapid)
                continue;
            // At depth: across at the level just cut, then down.
            ++links;
            // The index cannot run below zero: the first move is checked to be a rapid and the
            // move before this one is not, so i is at least 2 here.
            const Point& before = moves[i - 2].position;
            EXPECT_TRUE(cam::zlevel::verifyMove(before, from, c.part, band(from.z), {}, cutter)) << "move " << i;
            // The descent is checked with the band of its lower end, since that is where the
            // cutter arrives.
            EXPECT_TRUE(cam::zlevel::verifyMove(from, to, c.part, band(to.z), {}, cutter)) << "move " << i;
        }
        // A link that only just clears can go either way from run to run, as
        // the kernel's distances vary a hair with the memory layout; one
        // more link at depth only saves a retract.
        EXPECT_LE(retracts, c.retracts);
        EXPECT_LE(intoCut, c.rapidsIntoCutColumns);
        EXPECT_TRUE(moves.back().rapid);
        // If only the final retract is allowed, the second and third levels must both have been
        // reached at depth.
        if (c.retracts == 1) {
            EXPECT_GE(links, 2);
        }
        const double share = feeddescents::measure(moves, top).share();
        // Straight descents may take at most half the share they had before: 0.33 for the first
        // case means no more than 0.165 now.
        EXPECT_LE(share, c.fedFromSafeHeight / 2) << share;
    }
}

TEST(ZLevelGenerator, CheckShapeBlocksStrokesAndNothingIsKept)
{
    // 0.4 mm from the cutter's side where it passes, inside the 0.5 margin.
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(10, 25, 20), gp_Pnt(13.6, 35, 22)).Shape();
    auto op = bossOperation(24, 20, 2);
    // An old move is put in first so that the clearing after the refusal can be seen.
    op->toolpath.push_back({});
    const std::string message =
        errorOf([&] { ZLevelGenerator::generate(op, endMill(), boss().part, {block}, false, nullptr); });
    // Searching backwards from position 0 makes this a test of how the message starts. The number
    // of face contacts that follows is left open.
    EXPECT_EQ(message.rfind("Z-Level finishing is incomplete; no path was saved: ", 0), 0u) << message;
    EXPECT_NE(message.find("3 contour strokes, 2 blocked by cutter clearance, 0 without a safe off-wall lead."
                           " First blocked cut at Z=22.000000"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(" Check the selected face, cutter reach and Z range."), std::string::npos);
    expectCleared(*op);

    // Contour mode refuses blocked strokes as well and keeps none.
    Strokes strokes(1);
    auto low = bossOperation(23, 21, 1);
    EXPECT_EQ(errorOf([&] { ZLevelGenerator::generate(low, endMill(), boss().part, {block}, false, &strokes); }),
              "Z-Level finishing contains blocked cutting strokes; no contact strokes were kept.");
    EXPECT_TRUE(strokes.empty());
}

TEST(ZLevelGenerator, Refusals)
{
    // A 30 mm deep prism whose top rises at 20 degrees, then at 25.
    const double h1 = 5 + 20 * std::tan(20 * kPi / 180), h2 = h1 + 20 * std::tan(25 * kPi / 180);
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(40, 0, 0), gp_Pnt(40, 0, h2), gp_Pnt(20, 0, h1));
    outline.Add(gp_Pnt(0, 0, 5));
    outline.Close();
    const TopoDS_Shape ramp =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(outline.Wire(), true).Face(), gp_Vec(0, 30, 0)).Shape();
    std::vector<TopoDS_Face> slopes;
    for (const TopoDS_Face& f : facesOf(ramp)) {
        BRepAdaptor_Surface s(f);
        const double nz = std::abs(s.Plane().Axis().Direction().Z());
        // The slopes have normals with a Z part of about 0.94 and 0.91. The bounds leave out the
        // flat bottom at 1 and the upright sides at 0.
        if (nz > 0.5 && nz < 0.99)
            slopes.push_back(f);
    }
    ASSERT_EQ(slopes.size(), 2u);

    TopoDS_Shape broken = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    {
        TopExp_Explorer ex(broken, TopAbs_VERTEX);
        // Moves one corner away from the edges that end there while keeping a tiny tolerance, so
        // the box no longer passes as valid geometry. The vertex is shared with the solid, so the
        // change reaches it directly.
        BRep_Builder().UpdateVertex(TopoDS::Vertex(ex.Current()), gp_Pnt(-1, -1, -1), 1e-7);
    }
    // Says bull nose by its type, but the object is the plain base class, and that mismatch has to
    // be refused.
    auto plainBullNose = std::make_shared<cam::Tool>(cam::ToolType::BullNoseMill);
    auto profiled = endMill();
    // One profile entry is enough to make the tool non-standard, even though its radius equals the
    // end mill's own 3 mm.
    profiled->cuttingProfile.append(QJsonObject{{"z", 0.0}, {"radius", 3.0}});
    auto bigCorner = std::make_shared<cam::BullNoseMill>();
    // The cutter's radius is 3, so a corner of 3.5 cannot fit on it.
    bigCorner->diameter = 6;
    bigCorner->cornerRadius = 3.5;
    const double nan = std::nan("");
    const double inf = HUGE_VAL;

    struct Case {
        const char* name;
        std::function<void(cam::ZLevelProfileOperation&)> edit;
        std::shared_ptr<cam::Tool> tool;
        TopoDS_Shape part;
        std::string message;
        bool touched = true; // whether the run got past the first two checks
    };
    const std::string slopeText = "Selected Z-Level face slope is 25.000000 degrees, below the 30.000000 degree "
                                  "limit. Lower the Steep Wall Angle Limit for this face.";
    const std::string params = "Z-Level depths, allowances or steep-angle parameters are invalid.";
    const std::string dims = "Z-Level requires valid ball, shank and length dimensions.";
    // The messages also fix the order of the checks. A floor allowance of NaN is reported as an
    // invalid parameter and not as an unsupported allowance, so that test comes first. Cases that
    // swap the faces clear the indices as well, or the mismatch in length would be refused before
    // the check they are meant for.
    const Case cases[] = {
        {"shallow faces", [&](auto& op) { op.selectedFaces = slopes; op.selectedFaceIndices.clear(); }, endMill(),
         ramp, slopeText},
        {"no part", [](auto&) {}, endMill(), TopoDS_Shape(), "Z-Level needs a tool and a finished CAD solid.", false},
        {"no tool", [](auto&) {}, nullptr, boss().part, "Z-Level needs a tool and a finished CAD solid.", false},
        {"unresolved", [](auto& op) { op.selectedFaceIndices.push_back({0, 1}); }, endMill(), boss().part,
         "Selected Z-Level surfaces are unresolved. Reselect geometry.", false},
        {"floor stock", [](auto& op) { op.stockToLeaveFloors = 0.1; }, endMill(), boss().part,
         "Z-Level floor allowance is not supported; set it to zero."},
        {"floor stock nan", [&](auto& op) { op.stockToLeaveFloors = nan; }, endMill(), boss().part, params},
        {"profile", [](auto&) {}, profiled, boss().part,
         "Z-Level requires a standard flat, ball or bull-nose end mill."},
        {"drill", [](auto&) {}, std::make_shared<cam::Drill>(), boss().part,
         "Z-Level requires a standard flat, ball or bull-nose end mill."},
        {"tiny step", [](auto& op) { op.topOfStock = 30; op.depth = 20; op.stepDown = 0.0009; }, endMill(),
         boss().part, "Z-Level stepdown generates too many layers."},
        {"plain bull nose", [](auto&) {}, plainBullNose, boss().part, "Z-Level bull-nose tool definition is invalid."},
        {"corner above radius", [](auto&) {}, bigCorner, boss().part,
         "Z-Level cutter corner radius or flute length is invalid."},
        {"nan diameter", [](auto&) {}, endMill(nan), boss().part, dims},
        {"short overall", [](auto&) {}, endMill(6, 30, 30), boss().part, dims},
        {"nan step", [&](auto& op) { op.stepDown = nan; }, endMill(), boss().part, params},
        {"step above 10", [](auto& op) { op.stepDown = 10.0001; }, endMill(), boss().part, params},
        {"infinite top", [&](auto& op) { op.topOfStock = inf; }, endMill(), boss().part, params},
        {"angle 90.5", [](auto& op) { op.steepAngleThreshold = 90.5; }, endMill(), boss().part, params},
        {"angle nan", [&](auto& op) { op.steepAngleThreshold = nan; }, endMill(), boss().part, params},
        {"negative wall stock", [](auto& op) { op.stockToLeaveWalls = -0.1; }, endMill(), boss().part, params},
        {"infinite lead", [&](auto& op) { op.leadInArcRadius = inf; }, endMill(), boss().part,
         "Z-Level requires positive lead-in and lead-out arc radii."},
        {"nan safe height", [&](auto& op) { op.clearanceHeight = nan; }, endMill(), boss().part,
         "Z-Level safe-link height is invalid."},
        {"invalid part", [](auto& op) { op.selectedFaces.clear(); op.selectedFaceIndices.clear(); }, endMill(),
         broken, "Z-Level requires valid CAD geometry."},
        {"foreign face", [&](auto& op) { op.selectedFaces = {slopes[0]}; op.selectedFaceIndices.clear(); },
         endMill(), boss().part, "A selected Z-Level face is not on the target solid."},
    };
    for (const Case& c : cases) {
        auto op = bossOperation();
        // Set before the edit, so that a case can put in its own angle.
        op->steepAngleThreshold = 30;
        c.edit(*op);
        // A path, a clean flag and a version are put in place first; without them an operation
        // that was left alone could not be told from one that was cleared.
        op->toolpath.push_back({});
        op->isDirty = false;
        op->zLevelEngineVersion = 4;
        EXPECT_EQ(errorOf([&] { ZLevelGenerator::generate(op, c.tool, c.part, {}, false, nullptr); }), c.message)
            << c.name;
        if (c.touched) {
            expectCleared(*op);
        } else {
            // These refusals come before the run touches the operation, so the earlier result and
            // its version are still there.
            EXPECT_EQ(op->toolpath.size(), 1u) << c.name;
            EXPECT_EQ(op->zLevelEngineVersion, 4) << c.name;
        }
    }

    // With allowEmpty the shallow selection ends quietly, in both modes.
    auto op = bossOperation();
    op->selectedFaces = slopes;
    op->selectedFaceIndices.clear();
    Strokes strokes(2);
    // The list starts with two entries, so an empty one afterwards shows that it was cleared and
    // not merely left unfilled.
    ZLevelGenerator::generate(op, endMill(), ramp, {}, true, &strokes);
    EXPECT_TRUE(strokes.empty());
    ZLevelGenerator::generate(op, endMill(), ramp, {}, true, nullptr);
    expectCleared(*op);
}

TEST(ZLevelGenerator, NothingToCut)
{
    // Every level lies above the part.
    auto op = bossOperation(60, 50, 5);
    // The levels are 60, 55 and 50, and the boss ends at 35. With empty results allowed this is no
    // error.
    ZLevelGenerator::generate(op, endMill(), boss().part, {}, true, nullptr);
    expectCleared(*op);
    Strokes strokes;
    ZLevelGenerator::generate(op, endMill(), boss().part, {}, true, &strokes);
    EXPECT_TRUE(strokes.empty());

    // The same levels with empty results not allowed. Each mode has its own message, and the
    // toolpath one reports all its counts as zero.
    EXPECT_EQ(errorOf([&] { ZLevelGenerator::generate(op, endMill(), boss().part, {}, false, &strokes); }),
              "No selected steep contact strokes were found.");
    EXPECT_EQ(errorOf([&] { ZLevelGenerator::generate(op, endMill(), boss().part, {}, false, nullptr); }),
              "Z-Level finishing is incomplete; no path was saved: 0 selected-face contacts, 0 contour strokes, 0 "
              "blocked by cutter clearance, 0 without a safe off-wall lead. Check the selected face, cutter reach "
              "and Z range.");
}

TEST(ZLevelGenerator, BullNoseFollowsTheBossAtItsRadius)
{
    auto tool = std::make_shared<cam::BullNoseMill>();
    tool->diameter = 6;
    // The corner radius does not change the contour on an upright wall: above the corner the
    // cutter has its full radius of 3, so the centre again runs at 13.
    tool->cornerRadius = 1;
    tool->fluteLength = 30;
    tool->overallLength = 60;
    tool->shankDiameter = 6;
    auto op = bossOperation(30, 25, 5);
    Strokes strokes;
    ZLevelGenerator::generate(op, tool, boss().part, {}, false, &strokes);
    ASSERT_EQ(strokes.size(), 2u);
    for (const auto& s : strokes) {
        EXPECT_LT(signedArea(s), 0.0);
        for (const Point& p : s)
            EXPECT_NEAR(fromAxis(p), 13.0, 0.03);
    }
}

TEST(ZLevelGenerator, SharedPartStaysByteIdentical)
{
    const std::string before = brepText(boss().part);
    // The height is a hair above Z 10, where the base's top face lies, so the cut nearly coincides
    // with that face. An operation that raised tolerances in place to cope would change the shared
    // part's text.
    cam::ModelSlicer::sliceShapeAtZ(boss().part, 10.0000000000001, 0.002);
    EXPECT_EQ(brepText(boss().part), before);
    cam::ModelSlicer::computePartSolidAtZ(boss().part, 10.0000000000001, 0.002);
    EXPECT_EQ(brepText(boss().part), before);

    // A whole toolpath run works on the same shared part, and it must succeed for the comparison
    // after it to mean anything.
    auto op = bossOperation(30, 25, 5);
    ZLevelGenerator::generate(op, endMill(), boss().part, {}, false, nullptr);
    EXPECT_EQ(op->zLevelEngineVersion, 4);
    EXPECT_EQ(brepText(boss().part), before);
}

TEST(ZLevelGenerator, TimingLineOnlyWhenAsked)
{
    // Three times are expected, each in seconds with exactly three decimals. Their values change
    // from run to run and are not checked.
    const std::regex line(R"(Z-Level timing contact [0-9]+\.[0-9]{3} s, move [0-9]+\.[0-9]{3} s, slice [0-9]+\.[0-9]{3} s)");
    for (const bool set : {true, false}) {
        if (set)
            qputenv("LUMORA_ZLEVEL_TIMING", "");
        else
            qunsetenv("LUMORA_ZLEVEL_TIMING");
        auto op = towerOperation(30, 29, 1);
        Strokes strokes;
        // The capture wraps the one call, so nothing printed earlier can add to the count.
        testing::internal::CaptureStderr();
        ZLevelGenerator::generate(op, endMill(), towerPart(), {}, false, &strokes);
        const std::string err = testing::internal::GetCapturedStderr();
        int matches = 0;
        std::istringstream lines(err);
        // Counts the lines and does not just look for one, so a timing line printed twice fails as
        // well.
        for (std::string l; std::getline(lines, l);)
            matches += l.find("Z-Level timing") != std::string::npos ? 1 : 0;
        EXPECT_EQ(matches, set ? 1 : 0) << err;
        if (set) {
            EXPECT_TRUE(std::regex_search(err, line)) << err;
        }
    }
    qunsetenv("LUMORA_ZLEVEL_TIMING");
}

TEST(ZLevelGenerator, CancelAndForeignFailuresLeaveNothing)
{
    struct Case {
        std::function<bool()> cancel;
        std::string message;
    };
    int calls = 0;
    // The callback returns true to go on and false to stop. Exceptions it throws are sorted by
    // type: a std::runtime_error keeps its own text, while std::bad_alloc and the kernel's
    // Standard_Failure become the general message.
    const Case cases[] = {
        {[] { return false; }, kCancelled},
        // Stopping later, mid-level, leaves nothing either.
        {[&] { return ++calls < 5; }, kCancelled},
        {[]() -> bool { throw std::bad_alloc(); }, "Z-Level calculation failed; no path was kept."},
        {[]() -> bool { throw Standard_Failure("boom"); }, "Z-Level calculation failed; no path was kept."},
        {[]() -> bool { throw std::runtime_error("Stopped by the caller."); }, "Stopped by the caller."},
    };
    for (const Case& c : cases) {
        for (const bool contour : {false, true}) {
            // The counter is shared by reference, so it has to start at zero for each mode;
            // otherwise the second run would stop at its first question.
            calls = 0;
            auto op = bossOperation();
            op->toolpath.push_back({});
            op->zLevelEngineVersion = 4;
            op->isDirty = false;
            Strokes strokes(1);
            EXPECT_EQ(errorOf([&] { ZLevelGenerator::generate(op, endMill(), boss().part, {}, false,
                                                              contour ? &strokes : nullptr, c.cancel); }),
                      c.message);
            expectCleared(*op);
            // In toolpath mode the list is not handed over and keeps its one entry, so it is
            // checked in contour mode only.
            EXPECT_TRUE(strokes.empty() || !contour);
        }
    }
}

TEST(ZLevelGenerator, FilletedPartWithBallMill)
{
    // The foot fillet takes up Z 20 to 25 and the rim fillet starts at 42, so the upright wall
    // runs between 25 and 42.
    const FilletedPart fixture(5, 3, 8);
    ASSERT_FALSE(fixture.part.IsNull());
    ASSERT_FALSE(fixture.bossWall.IsNull());
    ASSERT_FALSE(fixture.footFillet.IsNull());

    // One level on the wall and the lowest, on the foot fillet.
    auto op = filletedOperation(fixture);
    // A top of 27 with a step of 6 and the depth of 21 gives just these two levels.
    op->topOfStock = 27;
    op->stepDown = 6;
    Strokes strokes;
    ZLevelGenerator::generate(op, ballMill(), fixture.part, {}, false, &strokes);
    ASSERT_EQ(strokes.size(), 2u);
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_DOUBLE_EQ(strokes[i].front().z, 27.0 - 6.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(strokes[i].front().x, strokes[i].back().x);
        EXPECT_DOUBLE_EQ(strokes[i].front().y, strokes[i].back().y);
    }

    // The same operation is run again for a full toolpath, since contour mode left none in it.
    ZLevelGenerator::generate(op, ballMill(), fixture.part, {}, false, nullptr);
    EXPECT_EQ(op->zLevelEngineVersion, 4);
    ASSERT_FALSE(op->toolpath.empty());
    double nearest = 1e9;
    for (const cam::ToolpathMove& m : op->toolpath) {
        // A move's position is the tip of the tool, and the ball's centre is one radius, 3 mm,
        // above it. Measuring from the centre to the part works at every angle of the wall and the
        // fillet.
        const TopoDS_Shape centre =
            BRepBuilderAPI_MakeVertex(gp_Pnt(m.position.x, m.position.y, m.position.z + 3.0)).Vertex();
        BRepExtrema_DistShapeShape dist(centre, fixture.part);
        ASSERT_TRUE(dist.IsDone());
        nearest = std::min(nearest, dist.Value());
    }
    // The radius of 3 plus the wall allowance of 0.2 asks for 3.2; 0.03 is allowed for the path's
    // straight segments. Rapids and leads are included, as every move's end point is measured.
    EXPECT_GE(nearest, 3.17);
}

TEST(ZLevelGenerator, OffsetThatCannotBeBuiltIsRefused)
{
    // The foot fillet has a radius of 3, the same as the ball. Without a wall allowance, an offset
    // by 3 shrinks that hollow surface to a radius of zero.
    const FilletedPart fixture(3, 2, 0);
    ASSERT_FALSE(fixture.part.IsNull());
    auto op = filletedOperation(fixture);
    op->stockToLeaveWalls = 0;
    op->toolpath.push_back({});
    EXPECT_EQ(errorOf([&] { ZLevelGenerator::generate(op, ballMill(), fixture.part, {}, false, nullptr); }),
              "Z-Level 3D cutter offset failed; no toolpath was generated.");
    expectCleared(*op);
}

TEST(ZLevelGenerator, TightHoleRunsCounterClockwiseAndHasNoRoomForLeads)
{
    // A 6.4 mm hole for a 6 mm cutter: the cutter centre runs on a 0.2 mm
    // circle and no quarter arc of 0.25 mm or more fits beside it.
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(20, 20, 10).Shape();
    const TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp_Dir(0, 0, 1)), 3.2, 12).Shape();
    const TopoDS_Shape part = BRepAlgoAPI_Cut(block, hole).Shape();
    TopoDS_Face wall;
    for (const TopoDS_Face& face : facesOf(part))
        if (BRepAdaptor_Surface(face).GetType() == GeomAbs_Cylinder)
            wall = face;
    auto op = std::make_shared<cam::ZLevelProfileOperation>();
    op->topOfStock = 8;
    op->depth = 6;
    // Gives two levels, 8 and 6, both well inside the block.
    op->stepDown = 2;
    op->selectedFaces = {wall};

    Strokes strokes;
    ZLevelGenerator::generate(op, endMill(), part, {}, false, &strokes);
    ASSERT_EQ(strokes.size(), 2u);
    for (const auto& s : strokes) {
        // The material lies outside the loop here. Keeping it on the cutter's right means running
        // the other way round than on the boss, hence the positive area.
        EXPECT_GT(signedArea(s), 0.0);
        for (const Point& p : s)
            EXPECT_NEAR(std::hypot(p.x - 10, p.y - 10), 0.2, 0.03);
    }

    // The same strokes that pass as contours fail as a toolpath: nothing blocks the cut itself,
    // but both loops lack a lead.
    const std::string message = errorOf([&] { ZLevelGenerator::generate(op, endMill(), part, {}, false, nullptr); });
    EXPECT_NE(message.find(" 2 contour strokes, 0 blocked by cutter clearance, 2 without a safe off-wall lead."
                           " Check the selected face"),
              std::string::npos)
        << message;
    expectCleared(*op);
}

// The standing screw of occt-misc: its countersunk head overhangs the
// shank, so the part itself stops every shank stroke and the refusal says
// why. A check shape that stops every stroke of the boss is no undercut.
TEST(ZLevelGenerator, UndercutIsNamedOnlyWhenThePartStopsEveryStroke)
{
    const std::string undercut =
        " The face is undercut from above: the part overhangs it, so the spindle cannot reach it.";
    const std::string tail = " Check the selected face, cutter reach and Z range.";

    auto covered = bossOperation(24, 20, 2);
    // The lid covers the whole ring the cutter runs on, from Z 28 upwards. The tip passes below it
    // at 24, 22 and 20, but the tool above the tip cannot, so all three strokes are blocked.
    const TopoDS_Shape lid = BRepPrimAPI_MakeBox(gp_Pnt(10, 10, 28), gp_Pnt(50, 50, 40)).Shape();
    const std::string byCheck =
        errorOf([&] { ZLevelGenerator::generate(covered, endMill(), boss().part, {lid}, false, nullptr); });
    EXPECT_NE(byCheck.find("3 contour strokes, 3 blocked by cutter clearance"), std::string::npos) << byCheck;
    EXPECT_EQ(byCheck.find("undercut"), std::string::npos) << byCheck;

#ifdef LUMORA_SCREW_STEP
    // The path is fixed when the test is built, and the file may be absent when it runs. Skipping
    // ends the test here, after the check with the lid has been made.
    if (!std::ifstream(LUMORA_SCREW_STEP))
        GTEST_SKIP() << "no sample screw at " << LUMORA_SCREW_STEP;
    const TopoDS_Shape screw = testsupport::standingScrew(LUMORA_SCREW_STEP);
    ASSERT_FALSE(screw.IsNull());
    auto shank = std::make_shared<cam::ZLevelProfileOperation>();
    // The levels fall at 42.3, 32.3, 22.3, 12.3, 2.3 and 0. Four strokes come of them, and the
    // first one blocked is at 32.3.
    shank->topOfStock = 42.3;
    shank->depth = 0;
    shank->stepDown = 10;
    for (const TopoDS_Face& face : facesOf(screw)) {
        BRepAdaptor_Surface s(face);
        // Picks the shank by its radius of 5, since the imported screw has other cylindrical faces
        // as a possibility. The assertion below makes sure that just one matches.
        if (s.GetType() == GeomAbs_Cylinder && std::abs(s.Cylinder().Radius() - 5.0) < 0.01)
            shank->selectedFaces.push_back(face);
    }
    ASSERT_EQ(shank->selectedFaces.size(), 1u);
    const std::string message =
        errorOf([&] { ZLevelGenerator::generate(shank, endMill(), screw, {}, false, nullptr); });
    EXPECT_EQ(message.rfind("Z-Level finishing is incomplete; no path was saved: ", 0), 0u) << message;
    EXPECT_NE(message.find(" 4 contour strokes, 4 blocked by cutter clearance, 0 without a safe off-wall lead."
                           " First blocked cut at Z=32.300000"),
              std::string::npos)
        << message;
    // Also fixes the order of the text: the undercut sentence comes directly before the closing
    // advice.
    EXPECT_NE(message.find(undercut + tail), std::string::npos) << message;
    expectCleared(*shank);
#endif
}

// The contact and move checks run side by side; what comes out is one
// thread's result to the bit: moves, contact strokes, and the refusal with
// its first blocked point and clearance.
TEST(ZLevelGenerator, OneThreadAndEightGiveTheSameResult)
{
    const FilletedPart fillets(5, 3, 8);
    ASSERT_FALSE(fillets.part.IsNull());
    auto ballOnFillets = filletedOperation(fillets);
    // Gives three levels, 27, 24 and 21, from the wall down into the foot fillet.
    ballOnFillets->topOfStock = 27;
    ballOnFillets->stepDown = 3;
    // Blocks two of the three strokes part way round the boss.
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(10, 25, 20), gp_Pnt(13.6, 35, 22)).Shape();
    // A ledge round the boss at Z 30 stops its strokes below by the flutes.
    const TopoDS_Shape ledged =
        BRepAlgoAPI_Fuse(boss().part, BRepPrimAPI_MakeBox(gp_Pnt(18, 18, 30), gp_Pnt(42, 42, 31)).Shape()).Shape();
    // The ledge reaches 12 mm from the axis at its narrowest, and the cutter covers 10 to 16 mm.
    // The tips at 24 to 20 pass below it, but 30 mm of flute above them does not.
    auto underLedge = bossOperation(24, 20, 2);
    // Fusing the ledge makes another solid, so the boss's wall is no longer taken as the selection
    // and every face is a candidate.
    underLedge->selectedFaces.clear();
    underLedge->selectedFaceIndices.clear();
    struct Case {
        const char* name;
        std::shared_ptr<cam::ZLevelProfileOperation> op;
        std::shared_ptr<cam::Tool> tool;
        TopoDS_Shape part;
        std::vector<TopoDS_Shape> checks;
    };
    // Two cases that yield paths and two that end in a refusal, so the merging of results and the
    // choice of the first blocked point are both compared.
    const std::vector<Case> cases{
        {"boss", bossOperation(), endMill(), boss().part, {}},
        {"ball on the fillets", ballOnFillets, ballMill(), fillets.part, {}},
        {"blocked by a check shape", bossOperation(24, 20, 2), endMill(), boss().part, {block}},
        {"under a ledge", underLedge, endMill(), ledged, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool contours : {false, true}) {
            std::string message[2];
            cam::Toolpath moves[2];
            Strokes strokes[2];
            for (int k = 0; k < 2; ++k) {
                message[k] = errorOf([&] {
                    // The first run uses one thread and the second eight. The empty callback means
                    // that no cancelling is asked for.
                    ZLevelGenerator::generate(c.op, c.tool, c.part, c.checks, false, contours ? &strokes[k] : nullptr,
                                              {}, k == 0 ? 1 : 8);
                });
                // Copied at once, because both runs use the same operation and the second replaces
                // the first one's path.
                moves[k] = c.op->toolpath;
            }
            EXPECT_EQ(message[0], message[1]);
            ASSERT_EQ(moves[0].size(), moves[1].size());
            // Compares the raw bytes of each move, flags included, and so is stricter than
            // comparing values: even 0.0 against -0.0 would show.
            for (std::size_t i = 0; i < moves[0].size(); ++i)
                ASSERT_EQ(std::memcmp(&moves[0][i], &moves[1][i], sizeof(cam::ToolpathMove)), 0) << "move " << i;
            ASSERT_EQ(strokes[0].size(), strokes[1].size());
            for (std::size_t i = 0; i < strokes[0].size(); ++i) {
                ASSERT_EQ(strokes[0][i].size(), strokes[1][i].size());
                for (std::size_t j = 0; j < strokes[0][i].size(); ++j) {
                    // No tolerance is used, since the number of threads may not change even the
                    // last digit of a coordinate.
                    EXPECT_EQ(strokes[0][i][j].x, strokes[1][i][j].x);
                    EXPECT_EQ(strokes[0][i][j].y, strokes[1][i][j].y);
                    EXPECT_EQ(strokes[0][i][j].z, strokes[1][i][j].z);
                }
            }
            // Something was made or refused for a reason worth comparing.
            EXPECT_TRUE(!moves[0].empty() || !strokes[0].empty() || message[0].find("blocked") != std::string::npos)
                << message[0];
        }
    }
}

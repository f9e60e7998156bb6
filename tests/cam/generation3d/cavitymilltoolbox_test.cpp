/*
 * Checks the cavity mill geometry helpers on shapes small enough to work out by hand, then checks
 * the indexed and quick variants against slower reference answers. Regions are Clipper paths in
 * integer units of a millionth of a millimetre, while points, radii and heights go in as
 * millimetres, so the helpers below convert between the two. The later tests draw points from a
 * seeded generator and share one zone with rooms, holes, a corridor and an island. They compare
 * the results of two ways to the same answer instead of fixed values, and count outcomes where
 * agreement alone could be trivial.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepTools.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cam/generation3d/cavitymilltoolbox.h"
#include "cam/generation3d/regionindex.h"

using cam::Pt2;

namespace {

// Gives the corners counter-clockwise when x0 < x1 and y0 < y1, so Clipper reports a positive area
// and the path counts as an outer outline.
clip::Path square(double x0, double y0, double x1, double y1)
{
    return {{cam::toCavityUnits(x0), cam::toCavityUnits(y0)},
            {cam::toCavityUnits(x1), cam::toCavityUnits(y0)},
            {cam::toCavityUnits(x1), cam::toCavityUnits(y1)},
            {cam::toCavityUnits(x0), cam::toCavityUnits(y1)}};
}

// Sums signed areas: clockwise holes come out negative and are subtracted, so a 20 x 20 square
// with a 4 x 4 hole gives 400 - 16 = 384.
double areaMm2(const clip::Paths& paths)
{
    double a = 0.0;
    for (const auto& p : paths)
        a += clip::Clipper::Area(p);
    // One millimetre is 1e6 units on each axis, so one square millimetre is 1e12 square units.
    return a / 1e12;
}

geom::ChainElement lineElement(double x0, double y0, double x1, double y1, double z0 = 0.0, double z1 = 0.0)
{
    geom::ChainElement e;
    e.entity = geom::Line(geom::Point(x0, y0, z0), geom::Point(x1, y1, z1));
    return e;
}

// Each defect can be switched on alone. `gap` moves only the start of the second side, so it no
// longer meets the end of the first. `lift` raises the corner shared by the last two sides, which
// leaves the chain joined but not flat.
geom::GeometryChain squareChain(double size, double gap = 0.0, double lift = 0.0)
{
    geom::GeometryChain chain;
    chain.isClosed = true;
    chain.elements = {lineElement(0, 0, size, 0), lineElement(size + gap, 0, size, size),
                      lineElement(size, size, 0, size, 0, lift), lineElement(0, size, 0, 0, lift, 0)};
    return chain;
}

// Returns the message of the runtime_error, or an empty string when the boundary is accepted. An
// exception of another type passes through and fails the test.
std::string boundaryError(const geom::GeometryChain& chain, double inset)
{
    try {
        cam::selectedMachiningBoundary(chain, inset);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CavityMillToolbox, OffsetAndUnion)
{
    const clip::Paths sq{square(0, 0, 10, 10)};
    // The offset is far below one integer unit, so the paths must come back exactly as they were,
    // corner order included.
    EXPECT_EQ(cam::cavityOffset(sq, 1e-10), sq);
    EXPECT_TRUE(cam::cavityOffset({}, 5.0).empty());
    // Moving each side in by 1 leaves 8 x 8 = 64.
    EXPECT_NEAR(areaMm2(cam::cavityOffset(sq, -1.0)), 64.0, 1e-6);
    // Growing by 1 adds a 10 x 1 strip on each of the four sides and a quarter circle at each
    // corner, together one full circle of area pi. The looser tolerance allows for arcs made of
    // short segments.
    EXPECT_NEAR(areaMm2(cam::cavityOffset(sq, 1.0)), 100.0 + 40.0 + M_PI, 0.01);
    // An inset of half the width shrinks the square to nothing, which must give no paths, not a
    // path without area.
    EXPECT_TRUE(cam::cavityOffset(sq, -5.0).empty());

    // The squares overlap in a 5 x 10 strip, so the union covers 100 + 100 - 50 = 150 and must be
    // a single outline.
    const clip::Paths u = cam::unionRegions(sq, {square(5, 0, 15, 10)});
    EXPECT_NEAR(areaMm2(u), 150.0, 1e-6);
    ASSERT_EQ(u.size(), 1u);
}

TEST(CavityMillToolbox, BoundaryChainChecks)
{
    geom::GeometryChain open = squareChain(20);
    open.isClosed = false;
    EXPECT_EQ(boundaryError(open, 1), "Select one complete closed 2D boundary chain.");
    // A chain flagged as closed but without elements is refused with the same message as an open
    // one.
    EXPECT_EQ(boundaryError(geom::GeometryChain{{}, true}, 1), "Select one complete closed 2D boundary chain.");
    EXPECT_EQ(boundaryError(squareChain(20, 0.02), 1), "Boundary chain contains a gap; close the 2D drawing first.");
    EXPECT_EQ(boundaryError(squareChain(20, 0.0, 0.02), 1), "Boundary chain must lie on one XY plane.");
    // An inset of 5 from both sides needs more than 10 mm, and the square has 8.
    EXPECT_EQ(boundaryError(squareChain(8), 5), "Boundary is too small for the selected cutter.");

    // The inset takes 5 off every side, so 20 x 20 becomes 10 x 10.
    const clip::Paths inside = cam::selectedMachiningBoundary(squareChain(20), 5);
    EXPECT_NEAR(areaMm2(inside), 100.0, 1e-6);
}

TEST(CavityMillToolbox, ZoneAndLinkTests)
{
    // A 20 x 20 square with a 4 x 4 hole in the middle.
    const clip::Paths zone = clip::Clipper::Difference({square(0, 0, 20, 20)}, {square(8, 8, 12, 12)});
    EXPECT_TRUE(cam::inCentreZone(Pt2(1, 1), zone));
    EXPECT_TRUE(cam::inCentreZone(Pt2(0, 5), zone)); // on the boundary
    EXPECT_TRUE(cam::inCentreZone(Pt2(8, 10), zone));
    EXPECT_FALSE(cam::inCentreZone(Pt2(10, 10), zone));
    EXPECT_FALSE(cam::inCentreZone(Pt2(21, 10), zone));

    EXPECT_TRUE(cam::linkStaysInCutZone(Pt2(2, 2), Pt2(18, 2), zone));
    EXPECT_FALSE(cam::linkStaysInCutZone(Pt2(2, 10), Pt2(18, 10), zone)); // crosses the hole
    EXPECT_TRUE(cam::linkStaysInCutZone(Pt2(2, 8), Pt2(18, 8), zone));    // along its edge

    // A radius of zero is refused even though the centre itself lies in the zone.
    EXPECT_FALSE(cam::helixFits(Pt2(4, 4), 0.0, zone));
    // The circle spans 1 to 7 on both axes, clear of the outer edge at 0 and the hole at 8.
    EXPECT_TRUE(cam::helixFits(Pt2(4, 4), 3.0, zone));
    // The circle spans x from -1 to 9, so it leaves the square on the left and enters the hole on
    // the right.
    EXPECT_FALSE(cam::helixFits(Pt2(4, 10), 5.0, zone));

    clip::Path loop = square(2, 2, 18, 18);
    // Links from (10, 14) to the two lower corners cross the hole. The two upper corners are both
    // reachable and equally far away, so this also pins the tie: the one that comes first in the
    // loop, (18, 18), becomes the start.
    EXPECT_TRUE(cam::rotateLoopToSafeLink(loop, Pt2(10, 14), zone));
    EXPECT_EQ(loop.front(), clip::IntPoint(cam::toCavityUnits(18), cam::toCavityUnits(18)));
    clip::Path unchanged = loop;
    // The start point lies outside the zone, so no link can stay inside; the loop must then keep
    // its order.
    EXPECT_FALSE(cam::rotateLoopToSafeLink(unchanged, Pt2(30, 30), zone));
    EXPECT_EQ(unchanged, loop);
}

TEST(CavityMillToolbox, HelixSearchFallsBackToTheGrid)
{
    // A tiny loop in a corridor too narrow for a helix beside it, joined to
    // a wide room at the right.
    const clip::Paths cleanZone = cam::unionRegions({square(0, 0, 10.5, 2)}, {square(10, 0, 30, 20)});
    clip::Path loop = square(1, 0.5, 2, 1.5);
    Pt2 centre;
    // A helix of radius 3 needs 6 mm of width and the corridor has 2, so the centre has to come
    // from the room.
    ASSERT_TRUE(cam::findHelixEntryForLoop(loop, cleanZone, 3.0, centre, nullptr, {}));
    EXPECT_TRUE(cam::helixFits(centre, 3.0, cleanZone));
    EXPECT_GT(centre.x, 10.0);
    // The helix ends at angle zero, at centre.x + radius, so the link to the loop is checked from
    // there and not from the centre. The loop's front is read after the search, which may have
    // rotated it.
    EXPECT_TRUE(cam::linkStaysInCutZone(Pt2(centre.x + 3.0, centre.y),
                                        Pt2(loop.front().X / 1e6, loop.front().Y / 1e6), cleanZone));

    // A preferred centre is taken first when one beside the loop qualifies.
    clip::Path wide = square(5, 5, 25, 15);
    const clip::Paths room{square(0, 0, 30, 20)};
    Pt2 preferred;
    ASSERT_TRUE(cam::findHelixEntryForLoop(wide, room, 2.0, preferred, nullptr,
                                           [](const Pt2& c) { return c.y > 10.0; }));
    EXPECT_GT(preferred.y, 10.0);
    EXPECT_FALSE(cam::findHelixEntryForLoop(wide, {}, 2.0, preferred, nullptr, {}));
}

TEST(CavityMillToolbox, HelicalEntryAndFootprint)
{
    std::vector<cam::ToolpathMove> moves;
    cam::appendHelicalEntry(moves, Pt2(1, 2), 10.0, 7.5, 2.0, 1.0);
    // A full turn takes 32 moves. The 2.5 mm drop at pitch 1 is made in 3 whole turns, hence 96,
    // which brings the helix back to angle zero at the final depth.
    ASSERT_EQ(moves.size(), 96u);
    EXPECT_EQ(moves.back().position.z, 7.5);
    EXPECT_NEAR(moves.back().position.x, 3.0, 1e-9);
    EXPECT_NEAR(moves.back().position.y, 2.0, 1e-9);
    // The eighth of 32 moves is a quarter turn, so y must be at the centre plus the radius; a
    // clockwise helix would be below the centre here.
    EXPECT_NEAR(moves[7].position.y, 2.0 + 2.0 * std::sin(8 * M_PI / 16.0), 1e-9); // counter-clockwise
    for (const auto& m : moves)
        EXPECT_TRUE(m.isHelix && !m.rapid && !m.isPlunge);

    moves.clear();
    // A drop of only 0.0005 mm gives one plunge at the helix centre, without any turns.
    cam::appendHelicalEntry(moves, Pt2(1, 2), 7.5005, 7.5, 2.0, 0.0);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(moves[0].isPlunge);
    EXPECT_EQ(moves[0].position.x, 1.0);

    moves.clear();
    cam::appendHelicalEntry(moves, Pt2(0, 0), 2.0, 0.0, 1.0, 0.0); // pitch 0 is 1
    // Two turns of 32 moves for the 2 mm drop.
    EXPECT_EQ(moves.size(), 64u);

    // The two radii add up to 10, and the outline lies 0.05 outside that. As the edge midpoints
    // touch the circle, the corners stand slightly beyond it and the polygon never cuts inside.
    const clip::Path f = cam::helixCutterFootprint(Pt2(0, 0), 5.0, 5.0);
    ASSERT_EQ(f.size(), 64u);
    EXPECT_GT(clip::Clipper::Area(f), 0.0);
    // Every edge midpoint lies on the circle of radius 10.05.
    const double mx = 0.5 * (f[0].X + f[1].X) / 1e6, my = 0.5 * (f[0].Y + f[1].Y) / 1e6;
    EXPECT_NEAR(std::hypot(mx, my), 10.05, 1e-5);
}

TEST(CavityMillToolbox, FaceWiresAndTheirPartsBelowAHeight)
{
    // A plane rising along X from Z 0 at x = 0 to Z 10 at x = 10.
    BRepBuilderAPI_MakePolygon poly(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 10), gp_Pnt(10, 10, 10), gp_Pnt(0, 10, 0), true);
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(poly.Wire(), true).Face();
    const clip::Path wire = cam::sampleFaceWire(BRepTools::OuterWire(face), face);
    // Straight edges add no points between their ends, so only the four corners remain.
    ASSERT_EQ(wire.size(), 4u);
    // Clipper returns outer outlines with positive area, so the check below does not depend on
    // which way the face's wire runs.
    const clip::Paths region = clip::Clipper::Difference({wire}, {});
    EXPECT_NEAR(areaMm2(region), 100.0, 1e-6);

    EXPECT_TRUE(cam::selectedFaceBelow(face, region, -0.01).empty());
    EXPECT_NEAR(areaMm2(cam::selectedFaceBelow(face, region, 10.0 + 1e-6)), 100.0, 1e-6);
    // Z equals x on this plane, so the part below 4 is the strip from x = 0 to 4, an area of 40
    // seen from above.
    EXPECT_NEAR(areaMm2(cam::selectedFaceBelow(face, region, 4.0)), 40.0, 1e-4);
}

namespace {

clip::Path reversed(clip::Path p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// Deterministic points in [x0, x1] x [y0, y1]; every fourth one on the
// millimetre grid, where the outlines' corners and edges lie.
class Points {
public:
    Points(double x0, double y0, double x1, double y1) : m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1) {}
    Pt2 next()
    {
        const double x = m_x0 + (m_x1 - m_x0) * unit(), y = m_y0 + (m_y1 - m_y0) * unit();
        // The counter is raised before the test, so the 4th, 8th and later points are rounded.
        // Random points would hardly ever hit a corner or an edge exactly, where inside and
        // outside answers are easiest to get wrong.
        return ++m_count % 4 == 0 ? Pt2(std::round(x), std::round(y)) : Pt2(x, y);
    }

private:
    // Steps a linear congruential generator whose unsigned overflow wraps by definition. Dropping
    // the low 11 bits leaves 53, which a double holds exactly, so the result lies in [0, 1).
    double unit()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(m_state >> 11) / 9007199254740992.0;
    }
    double m_x0, m_y0, m_x1, m_y1;
    unsigned long long m_state = 12345;
    int m_count = 0;
};

// A room with a round hole, a narrow corridor to a second room, and a
// square hole holding an island of its own; outer outlines counter-clockwise,
// holes clockwise.
clip::Paths roomsZone()
{
    clip::Paths zone = clip::Clipper::Difference({square(0, 0, 40, 30)},
                                                 {cam::helixCutterFootprint(Pt2(12, 15), 3.0, 3.0),
                                                  square(24, 6, 36, 24)});
    // The corridor only shares edges with the rooms at x = 40 and x = 50; the unions merge them
    // into one connected region.
    zone = cam::unionRegions(zone, {square(40, 14, 50, 16)});
    zone = cam::unionRegions(zone, {square(50, 0, 70, 30)});
    zone.push_back(square(27, 9, 33, 21)); // the island in the square hole
    return zone;
}

} // namespace

TEST(CavityMillToolbox, IndexedZoneGivesTheSameAnswers)
{
    const clip::Paths paths = roomsZone();
    // The same paths back both zones; only the flag that asks for an index differs.
    const cam::CutZone plain(paths), indexed(paths, true);
    ASSERT_NE(indexed.index(), nullptr);
    // The range reaches 2 mm past the zone on every side, so points outside it are tried too.
    Points points(-2, -2, 72, 32);
    for (int i = 0; i < 3000; ++i) {
        const Pt2 p = points.next();
        ASSERT_EQ(cam::inCentreZone(p, indexed), cam::inCentreZone(p, plain)) << p.x << " " << p.y;
    }
    int links = 0;
    for (int i = 0; i < 3000; ++i) {
        const Pt2 a = points.next(), b = points.next();
        const bool stays = cam::linkStaysInCutZone(a, b, plain);
        links += stays;
        ASSERT_EQ(cam::linkStaysInCutZone(a, b, indexed), stays) << a.x << " " << a.y << " " << b.x << " " << b.y;
    }
    // Guards against an empty agreement in which almost every link is refused by both zones.
    EXPECT_GT(links, 100);
    for (int i = 0; i < 300; ++i) {
        const Pt2 c = points.next();
        // Radii run from 0.5 to 6.5, from circles that fit the rooms easily to ones too large for
        // the corridor and the island.
        const double r = 0.5 + (i % 7);
        ASSERT_EQ(cam::helixFits(c, r, indexed), cam::helixFits(c, r, plain)) << c.x << " " << c.y << " " << r;
    }
    // Loops in every room, the island and the corridor; searched and linked
    // from points all over, in and out of the zone.
    const std::vector<clip::Path> loops{square(2, 2, 20, 28), square(52, 2, 68, 28), square(28, 10, 32, 20),
                                        square(41, 14.5, 49, 15.5), reversed(square(22, 4, 38, 26))};
    for (const clip::Path& loop : loops) {
        for (int i = 0; i < 40; ++i) {
            const Pt2 from = points.next();
            // The call may rotate its loop in place, so each zone gets its own copy and the copies
            // are compared afterwards.
            clip::Path a = loop, b = loop;
            ASSERT_EQ(cam::rotateLoopToSafeLink(a, from, indexed), cam::rotateLoopToSafeLink(b, from, plain));
            ASSERT_EQ(a, b);
        }
        for (double r : {1.0, 2.5, 4.0}) {
            clip::Path a = loop, b = loop;
            // Both centres start at the same values, so they can be compared after a failed search
            // as well.
            Pt2 ca(-1, -1), cb(-1, -1);
            const auto liked = [](const Pt2& c) { return c.x > 30.0; };
            ASSERT_EQ(cam::findHelixEntryForLoop(a, indexed, r, ca, nullptr, liked),
                      cam::findHelixEntryForLoop(b, plain, r, cb, nullptr, liked));
            EXPECT_EQ(a, b);
            EXPECT_EQ(ca.x, cb.x);
            EXPECT_EQ(ca.y, cb.y);
        }
    }
}

TEST(CavityMillToolbox, ZonePartsJoinWhereOutlinesTouch)
{
    const clip::Paths paths = roomsZone();
    const cam::RegionIndex rooms(paths);
    auto part = [&](const cam::RegionIndex& index, double x, double y) {
        return index.partOf({cam::toCavityUnits(x), cam::toCavityUnits(y)});
    };
    // The corridor joins the rooms; the island stands alone; holes are in no part.
    EXPECT_GE(part(rooms, 5, 5), 0);
    EXPECT_EQ(part(rooms, 5, 5), part(rooms, 65, 25));
    EXPECT_EQ(part(rooms, 5, 5), part(rooms, 45, 15));
    EXPECT_GE(part(rooms, 30, 15), 0);
    EXPECT_NE(part(rooms, 30, 15), part(rooms, 5, 5));
    EXPECT_EQ(part(rooms, 80, 15), -1);

    // Squares that share only a corner, or an edge piece, are one part.
    const clip::Paths touching{square(0, 0, 10, 10), square(10, 10, 20, 20), square(20, 0, 30, 10),
                               square(30, 4, 40, 6), square(50, 0, 60, 10)};
    const cam::RegionIndex joined(touching);
    EXPECT_EQ(part(joined, 5, 5), part(joined, 15, 15));
    EXPECT_EQ(part(joined, 5, 5), part(joined, 25, 5));
    EXPECT_EQ(part(joined, 5, 5), part(joined, 35, 5));
    EXPECT_NE(part(joined, 5, 5), part(joined, 55, 5));
    // A corner is linked through, the gap to the last square is not.
    const cam::CutZone zone(touching, true);
    clip::Path loop = square(51, 1, 59, 9);
    EXPECT_FALSE(cam::rotateLoopToSafeLink(loop, Pt2(5, 5), zone));
    EXPECT_TRUE(cam::linkStaysInCutZone(Pt2(5, 5), Pt2(15, 15), zone));
}

TEST(CavityMillToolbox, QuickFootprintTestAgreesWithClipping)
{
    // The blank slice and a cleared area with a round island left and a notch.
    const clip::Paths blank{square(0, 0, 40, 30)};
    const clip::Paths cleared = clip::Clipper::Difference(
        {square(-5, -5, 35, 35)}, {cam::helixCutterFootprint(Pt2(15, 15), 2.0, 2.0), square(25, 10, 45, 12)});
    const cam::CutZone blankZone(blank, true), clearedZone(cleared, true);
    Points points(-15, -15, 55, 45);
    // Counts the answers -1 (undecided), 0 (no) and 1 (yes), shifted by one to serve as indices.
    int told[3] = {0, 0, 0};
    for (int i = 0; i < 2000; ++i) {
        const Pt2 c = points.next();
        const clip::Path footprint = cam::helixCutterFootprint(c, 1.5, 2.0);
        const int quick = cam::footprintInsideQuick(c, footprint, blankZone, clearedZone);
        ++told[quick + 1];
        if (quick < 0)
            continue;
        const clip::Paths f = clip::Clipper::Intersection({footprint}, blank);
        // Only the part of the footprint over the blank matters: it counts as inside when it
        // misses the blank altogether or when nothing of it is left after taking away the cleared
        // area.
        const bool clipped = f.empty() || clip::Clipper::Difference(f, cleared).empty();
        ASSERT_EQ(quick == 1, clipped) << c.x << " " << c.y;
    }
    // Every answer occurs; most footprints are told without clipping.
    EXPECT_GT(told[0], 0);
    EXPECT_GT(told[1], 0);
    EXPECT_GT(told[2], 0);
    // With 2000 footprints this allows fewer than 400 undecided ones.
    EXPECT_GT(told[1] + told[2], 4 * told[0]);
}

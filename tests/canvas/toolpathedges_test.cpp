/*
 * Checks how canvas::buildToolpathEdges turns a list of moves into feed and rapid edges. The small
 * builders make moves that hold an end position but no start, so an edge begins where the move
 * before it ended and a lone first move draws nothing. circularEdges and zRange read the finished
 * shapes back through OpenCASCADE, which tells true arcs from chords and shows the heights
 * reached. One test follows a whole path, the other runs a table of edge cases.
 */
#include "canvas/toolpathedges.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

namespace {

cam::ToolpathMove feed(double x, double y, double z)
{
    cam::ToolpathMove move;
    move.position = cam::MovePoint(x, y, z);
    return move;
}

cam::ToolpathMove rapid(double x, double y, double z)
{
    cam::ToolpathMove move = feed(x, y, z);
    move.rapid = true;
    return move;
}

cam::ToolpathMove arc(double x, double y, double z, double cx, double cy, bool helix, bool cw = false)
{
    cam::ToolpathMove move = feed(x, y, z);
    move.isArc = true;
    move.isCW = cw;
    move.isHelix = helix;
    // The centre takes the Z of the end point, so on a helix it is level with the end of the move,
    // not with its start.
    move.center = cam::MovePoint(cx, cy, z);
    return move;
}

int circularEdges(const TopoDS_Shape& shape)
{
    int count = 0;
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next())
        count += BRepAdaptor_Curve(TopoDS::Edge(it.Current())).GetType() == GeomAbs_Circle;
    return count;
}

// Lowest and highest Z reached by the edges' end points.
std::pair<double, double> zRange(const TopoDS_Shape& shape)
{
    // A shape without edges returns these start values unchanged, with low above high.
    double low = 1e9, high = -1e9;
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
        BRepAdaptor_Curve curve(TopoDS::Edge(it.Current()));
        for (double u : {curve.FirstParameter(), curve.LastParameter()}) {
            low = std::min(low, curve.Value(u).Z());
            high = std::max(high, curve.Value(u).Z());
        }
    }
    return {low, high};
}

TEST(ToolpathEdges, FeedAndRapidEdgesFollowTheArcRules)
{
    const std::vector<cam::ToolpathMove> moves = {
        feed(30, 50, 10),  rapid(50, 50, 10),           rapid(50, 50, 1),
        feed(50, 50, -1),  feed(70, 50, -1),            arc(80, 60, -1, 70, 60, false),
        arc(70, 70, -2, 70, 60, true), arc(70, 70, -3, 70, 60, true), rapid(70, 70, 10),
        feed(70, 70, 10),
    };
    const canvas::ToolpathEdges edges = canvas::buildToolpathEdges(moves);
    // A full turn takes 40 chords, so a quarter takes 10. The second helical arc ends at its own
    // start in XY and counts as a whole turn: 2 + 1 + 10 + 40 = 53. The last feed stays at (70,
    // 70, 10) and adds no edge.
    EXPECT_EQ(edges.feedEdges, 53) << "2 lines, 1 arc, 10 quarter-helix chords, 40 full-turn chords";
    EXPECT_EQ(edges.rapidEdges, 3);
    EXPECT_EQ(circularEdges(edges.feed), 1);
    const auto [low, high] = zRange(edges.feed);
    EXPECT_NEAR(low, -3.0, 1e-9) << "the full helical turn descends instead of showing a vertical line";
    EXPECT_NEAR(high, 1.0, 1e-9) << "the plunge starts at the rapid height";
}

TEST(ToolpathEdges, DegenerateAndOddMoves)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<cam::ToolpathMove> moves;
        int feed;
        int circles;
    };
    // The helical case leaves isHelix false: the climb from Z 0 to 1 is enough to get chords. In
    // the non-finite case the one line runs from X 0 to X 1, because the last finite position
    // stays the start for the next move.
    const std::vector<Case> cases = {
        {"one move draws nothing", {feed(0, 0, 0)}, 0, 0},
        {"zero-length line skipped", {feed(0, 0, 0), feed(0, 0, 0), feed(1, 0, 0)}, 1, 0},
        {"arc ending at its start is a circle", {feed(10, 0, 0), arc(10, 0, 0, 0, 0, false)}, 1, 1},
        {"tiny radius is a line", {feed(0, 0, 0), arc(0.00005, 0, 0, 0, 0, false)}, 1, 0},
        {"huge radius is a line", {feed(0, 0, 0), arc(4000, 4000, 0, 2000, 0, false)}, 1, 0},
        {"near-full planar arc is 40 chords", {feed(10, 0, 0), arc(10 * std::cos(-0.01), 10 * std::sin(-0.01), 0, 0, 0, false)}, 40, 0},
        {"helical arc is 10 chords", {feed(10, 0, 0), arc(0, 10, 1, 0, 0, false)}, 10, 0},
        {"clockwise planar arc", {feed(10, 0, 0), arc(0, -10, 0, 0, 0, false, true)}, 1, 1},
        {"non-finite moves skipped", {feed(0, 0, 0), feed(nan, 0, 0), feed(1, 0, 0)}, 1, 0},
    };
    for (const Case& c : cases) {
        const canvas::ToolpathEdges edges = canvas::buildToolpathEdges(c.moves);
        EXPECT_EQ(edges.feedEdges, c.feed) << c.what;
        EXPECT_EQ(circularEdges(edges.feed), c.circles) << c.what;
        EXPECT_EQ(edges.rapidEdges, 0) << c.what;
    }
}

} // namespace

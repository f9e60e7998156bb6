/*
 * Checks the flat trail of triangles that shows where a cutter has been, and the interpolation of
 * positions along a move. buildQuickVerifyTrail turns moves into one list of points, three to a
 * triangle, with a running count per move, so the trail up to any move is a prefix of the list.
 * The chunk test cuts that list at chunkStarts and proves that the pieces joined together equal
 * one triangulation of the prefix. Expected sizes are written in discs and samples, and follow the
 * trail builder's subdivision.
 */
#include "canvas/quickverify.h"

#include <gtest/gtest.h>

#include "canvas/backplotmoves.h"
#include "tests/canvas/backplotmoves.h"

namespace {

using namespace backplottest;

// Points in one disc, three for each of 24 triangles.
constexpr int kDisc = 72;
// One straight sample: two band triangles and a disc.
constexpr int kSample = 6 + kDisc;

// Assigns every move to operation 0, so one radius serves the whole list.
canvas::QuickVerifyTrail trailOf(const std::vector<cam::ToolpathMove>& moves, double radius = 3.0,
                                 std::size_t cap = canvas::kQuickVerifyPointCap)
{
    return canvas::buildQuickVerifyTrail(moves, std::vector<std::size_t>(moves.size(), 0), {radius}, cap);
}

TEST(QuickVerifyTrail, PointsPerMoveKind)
{
    struct Case {
        const char* what;
        std::vector<cam::ToolpathMove> moves;
        int points;
    };
    // A trail opens with one disc, and each sample adds a band and another disc. Rapids and
    // vertical plunges add no sample. Arcs take about one sample per four degrees: 22 for 90
    // degrees, 90 for a full circle. The 10 degree arc gets four, more than that rate gives, and
    // the shallow arc of radius 2000, some 3 degrees, only one.
    const std::vector<Case> cases = {
        {"rapids only", {rapid(0, 0, 5), rapid(10, 0, 5), rapid(10, 10, 5)}, kDisc},
        {"vertical plunge", {rapid(0, 0, 5), feed(0, 0, -2)}, kDisc},
        {"feed of 1e-5 mm", {feed(0, 0, 0), feed(1e-5, 0, 0)}, kDisc},
        {"straight feed", {feed(0, 0, 0), feed(10, 0, 0)}, kDisc + kSample},
        {"90 degree ccw arc", {feed(10, 0, 0), arc(20, 10, 0, 10, 10)}, kDisc + 22 * kSample},
        {"90 degree cw arc", {feed(20, 10, 0), arc(10, 0, 0, 10, 10, true)}, kDisc + 22 * kSample},
        {"10 degree arc", {feed(10, 0, 0), arc(10 * std::cos(0.1745329), 10 * std::sin(0.1745329), 0, 0, 0)},
         kDisc + 4 * kSample},
        {"full circle", {feed(10, 0, 0), arc(10, 0, 0, 0, 0)}, kDisc + 90 * kSample},
        {"radius 2000", {feed(0, 0, 0), arc(100, 2.5, 0, 0, 2000)}, kDisc + kSample},
    };
    for (const Case& c : cases) {
        const canvas::QuickVerifyTrail trail = trailOf(c.moves);
        EXPECT_EQ(int(trail.points.size()), c.points) << c.what;
        ASSERT_EQ(trail.counts.size(), c.moves.size()) << c.what;
        EXPECT_EQ(trail.counts.front(), 0) << c.what;
        EXPECT_EQ(trail.counts.back(), c.points) << c.what;
        EXPECT_FALSE(trail.capped) << c.what;
    }
    // A first move has no start point to come from, so alone it leaves nothing, not even the
    // opening disc.
    EXPECT_TRUE(trailOf({feed(0, 0, 0)}).points.empty());
}

TEST(QuickVerifyTrail, BandIsAsWideAsTheCutterAndUsesEachOperationsRadius)
{
    // The first move only sets the start. The second belongs to operation 0 with radius 2 and the
    // third to operation 1 with radius 4, giving counts of 0, 150 and 228.
    const std::vector<cam::ToolpathMove> moves = {feed(0, 0, 0), feed(10, 0, -1), feed(20, 0, -1)};
    const canvas::QuickVerifyTrail trail =
        canvas::buildQuickVerifyTrail(moves, {0, 0, 1}, {2.0, 4.0});
    ASSERT_EQ(trail.counts, (std::vector<int>{0, kDisc + kSample, kDisc + 2 * kSample}));
    // The first band: A, B, E then A, E, F, each side at its own end's height.
    const auto at = [&](int i) { return trail.points[std::size_t(kDisc + i)]; };
    EXPECT_TRUE(at(0).IsEqual(gp_Pnt(0, 2, 0), 1e-12));
    EXPECT_TRUE(at(1).IsEqual(gp_Pnt(10, 2, -1), 1e-12));
    EXPECT_TRUE(at(2).IsEqual(gp_Pnt(10, -2, -1), 1e-12));
    EXPECT_TRUE(at(5).IsEqual(gp_Pnt(0, -2, 0), 1e-12));
    // The second move's operation has the 4 mm radius.
    EXPECT_TRUE(trail.points[std::size_t(kDisc + kSample)].IsEqual(gp_Pnt(10, 4, -1), 1e-12));
    // A missing radius is 5 mm.
    const canvas::QuickVerifyTrail fallback = canvas::buildQuickVerifyTrail(moves, {0, 0, 3}, {2.0});
    EXPECT_TRUE(fallback.points[std::size_t(kDisc + kSample)].IsEqual(gp_Pnt(10, 5, -1), 1e-12));
}

TEST(QuickVerifyTrail, CapStopsTheTrailOnAWholeMove)
{
    const std::vector<cam::ToolpathMove> moves = line(12);
    // Room for 394 points. Four samples use 72 + 4 x 78 = 384 and a fifth would need 462, so the
    // trail ends after move 4 with the last 10 places unused.
    const std::size_t cap = kDisc + 4 * kSample + 10;
    const canvas::QuickVerifyTrail trail = trailOf(moves, 3.0, cap);
    EXPECT_TRUE(trail.capped);
    EXPECT_EQ(trail.lastCoveredMove, 4);
    EXPECT_EQ(int(trail.points.size()), kDisc + 4 * kSample);
    ASSERT_EQ(trail.counts.size(), moves.size());
    // Moves beyond the cap repeat the last count, so looking up any move still gives a valid
    // prefix.
    for (std::size_t i = 4; i < moves.size(); ++i)
        EXPECT_EQ(trail.counts[i], kDisc + 4 * kSample) << i;
    EXPECT_EQ(trailOf(moves).lastCoveredMove, 11);
}

TEST(QuickVerifyTrail, ChunksHoldTheSameTrianglesAsOneTriangulation)
{
    // Long enough for several chunks, with arcs that make chunks close on points.
    std::vector<cam::ToolpathMove> moves = feeds(700, 0.5);
    // Half circles of radius 10 laid end to end along X, each starting where the last one ended
    // and turning the other way.
    for (int i = 0; i < 300; ++i) {
        const double x = moves.back().position.x;
        moves.push_back(arc(x + 20, 0, 0, x + 10, 0, i % 2 == 1));
    }
    const canvas::QuickVerifyTrail trail = trailOf(moves);
    ASSERT_GE(trail.chunkStarts.size(), 4u);
    // chunkStarts holds move indices. Move 0 adds no points, so the first chunk begins at move 1
    // and move 0 belongs to none.
    EXPECT_EQ(trail.chunkStarts.front(), 1);
    EXPECT_EQ(canvas::quickVerifyChunkOf(trail, 1), 0);
    EXPECT_EQ(canvas::quickVerifyChunkOf(trail, 0), -1);
    EXPECT_EQ(canvas::quickVerifyChunkOf(trail, int(moves.size()) - 1), int(trail.chunkStarts.size()) - 1);

    for (const int move : {1, 300, int(moves.size()) / 2, int(moves.size()) - 1}) {
        const int count = trail.counts[std::size_t(move)];
        const opencascade::handle<Poly_Triangulation> whole = canvas::trailTriangulation(trail.points, 0, count);
        ASSERT_FALSE(whole.IsNull());
        EXPECT_EQ(whole->NbTriangles(), count / 3);
        // The chunks up to the one holding the move, the last one partial.
        const int last = canvas::quickVerifyChunkOf(trail, move);
        // Position in the whole triangulation, carried on from chunk to chunk. Poly_Triangulation
        // numbers its nodes from 1.
        int node = 1;
        for (int c = 0; c <= last; ++c) {
            // A chunk's points begin where the move before its first move ended; for chunk 0 that
            // is counts[0], which is 0.
            const int first = trail.counts[std::size_t(trail.chunkStarts[std::size_t(c)] - 1)];
            const int end = c < last ? trail.counts[std::size_t(trail.chunkStarts[std::size_t(c + 1)] - 1)] : count;
            const opencascade::handle<Poly_Triangulation> chunk = canvas::trailTriangulation(trail.points, first, end);
            if (chunk.IsNull())
                continue;
            // A chunk closes only between moves, so it can pass the limit by the points of one
            // move, at most a full circle of 90 samples here.
            EXPECT_LE(chunk->NbNodes(), canvas::kQuickVerifyChunkPoints + 90 * kSample);
            for (int k = 1; k <= chunk->NbTriangles(); ++k) {
                int a = 0, b = 0, e = 0;
                chunk->Triangle(k).Get(a, b, e);
                // Triangles share no nodes: each takes the next three points in order, which is
                // what lets the list be cut after any move.
                EXPECT_EQ(b, a + 1);
                EXPECT_EQ(e, a + 2);
                ASSERT_TRUE(chunk->Node(a).IsEqual(whole->Node(node), 0.0)) << move << " " << c << " " << k;
                ASSERT_TRUE(chunk->Node(e).IsEqual(whole->Node(node + 2), 0.0));
                node += 3;
            }
        }
        // Shows that the chunks covered the prefix once, without gap or overlap.
        EXPECT_EQ(node - 1, count) << move;
    }
    // Two points make no triangle, and a range past the end of the list is refused instead of
    // being shortened.
    EXPECT_TRUE(canvas::trailTriangulation(trail.points, 0, 2).IsNull());
    EXPECT_TRUE(canvas::trailTriangulation(trail.points, 0, int(trail.points.size()) + 3).IsNull());
}

TEST(BackplotMoves, ArcPointsFollowTheCircle)
{
    struct Case {
        const char* what;
        cam::MovePoint from;
        cam::ToolpathMove move;
        double t;
        cam::MovePoint expected;
    };
    // Offset of the 45 degree point on a circle of radius 10, about 7.07. Both quarters run over
    // the same curve in opposite directions, so at t = 0.5 they meet in the same point.
    const double h = std::sqrt(0.5) * 10;
    const std::vector<Case> cases = {
        {"line", {0, 0, 0}, feed(10, 20, -4), 0.25, {2.5, 5, -1}},
        {"ccw quarter", {10, 0, 0}, arc(20, 10, 0, 10, 10), 0.5, {10 + h, 10 - h, 0}},
        {"cw quarter", {20, 10, 0}, arc(10, 0, 0, 10, 10, true), 0.5, {10 + h, 10 - h, 0}},
        {"ccw full circle", {10, 0, 0}, arc(10, 0, 0, 0, 0), 0.25, {0, 10, 0}},
        {"cw full circle", {10, 0, 0}, arc(10, 0, 0, 0, 0, true), 0.25, {0, -10, 0}},
        {"helix", {10, 0, 0}, arc(10, 0, -2, 0, 0), 0.5, {-10, 0, -1}},
    };
    for (const Case& c : cases) {
        const cam::MovePoint p = canvas::pointAlongMove(c.from, c.move, c.t);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.what;
        EXPECT_NEAR(p.z, c.expected.z, 1e-9) << c.what;
    }
}

} // namespace

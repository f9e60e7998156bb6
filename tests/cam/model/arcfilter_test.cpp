#include <gtest/gtest.h>

#include <cmath>

#include "cam/model/arcfilter.h"

using cam::ToolpathMove;
using geom::ArcFilter;
using geom::ArcFilterConfig;

namespace {

constexpr double kPi = 3.14159265358979323846;

ToolpathMove feed(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    return m;
}

ToolpathMove rapid(double x, double y, double z)
{
    ToolpathMove m = feed(x, y, z);
    m.rapid = true;
    return m;
}

// A rapid to (r, 0) then `count` equal chords over `sweep` radians CCW.
std::vector<ToolpathMove> circleChords(double r, int count, double sweep, double z)
{
    std::vector<ToolpathMove> moves{rapid(r, 0, z)};
    for (int i = 1; i <= count; ++i) {
        const double a = sweep * i / count;
        moves.push_back(feed(r * std::cos(a), r * std::sin(a), z));
    }
    return moves;
}

ToolpathMove arcMove(double x, double y, double z, double cx, double cy, bool cw)
{
    ToolpathMove m = feed(x, y, z);
    m.isArc = true;
    m.isCW = cw;
    m.center = geom::Point(cx, cy, z);
    return m;
}

bool samePosition(const ToolpathMove& a, const ToolpathMove& b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z;
}

} // namespace

TEST(ArcFilter, FullCircleBecomesArcsOfAtMostHalfATurn)
{
    const std::vector<ToolpathMove> in = circleChords(10, 36, 2 * kPi, -2);
    const std::vector<ToolpathMove> out = ArcFilter::filter(in, ArcFilterConfig());

    ASSERT_GE(out.size(), 3u);
    EXPECT_TRUE(out[0].rapid);
    EXPECT_TRUE(samePosition(out[0], in[0]));
    EXPECT_NEAR(out.back().position.x, 10.0, 1e-9);
    EXPECT_NEAR(out.back().position.y, 0.0, 1e-9);
    EXPECT_EQ(out.back().position.z, -2.0);

    double total = 0.0;
    std::size_t arcs = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        const ToolpathMove& m = out[i];
        const geom::Point& s = out[i - 1].position;
        // Every output move ends on an input point.
        bool onInput = false;
        for (const ToolpathMove& p : in)
            onInput = onInput || samePosition(p, m);
        EXPECT_TRUE(onInput) << i;
        if (!m.isArc) {
            total += std::abs(std::atan2(s.x * m.position.y - s.y * m.position.x,
                                         s.x * m.position.x + s.y * m.position.y));
            continue;
        }
        ++arcs;
        EXPECT_FALSE(m.isCW);
        EXPECT_NEAR(m.center.x, 0.0, 1e-6);
        EXPECT_NEAR(m.center.y, 0.0, 1e-6);
        EXPECT_EQ(m.center.z, -2.0);
        // Never a closed arc: start and end differ.
        EXPECT_GT(std::hypot(m.position.x - s.x, m.position.y - s.y), 1.0);
        double sweep = std::atan2(m.position.y, m.position.x) - std::atan2(s.y, s.x);
        while (sweep <= 0)
            sweep += 2 * kPi;
        EXPECT_LE(sweep, kPi + 1e-9);
        total += sweep;
    }
    EXPECT_GE(arcs, 2u);
    EXPECT_LE(out.size(), 5u);
    EXPECT_NEAR(total, 2 * kPi, 1e-6);
}

TEST(ArcFilter, ClockwiseArcAndItsLinearizationRoundTrip)
{
    std::vector<ToolpathMove> in{rapid(5, 0, 1)};
    for (int i = 1; i <= 12; ++i) {
        const double a = -kPi / 2 * i / 12;
        in.push_back(feed(5 * std::cos(a), 5 * std::sin(a), 1));
    }
    const auto out = ArcFilter::filter(in, 0.008);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[1].isArc);
    EXPECT_TRUE(out[1].isCW);
    EXPECT_TRUE(samePosition(out[1], in.back()));

    const auto back = ArcFilter::linearize(out, 0.008);
    ASSERT_GE(back.size(), 3u);
    for (std::size_t i = 1; i < back.size(); ++i) {
        EXPECT_FALSE(back[i].isArc);
        EXPECT_NEAR(std::hypot(back[i].position.x, back[i].position.y), 5.0, 1e-9);
        EXPECT_LE(back[i].position.y, 1e-9);
    }
    EXPECT_TRUE(samePosition(back.back(), in.back()));
}

TEST(ArcFilter, ShortOrDisabledToolpathsComeBackUnchanged)
{
    const auto three = circleChords(10, 2, kPi / 2, 0);
    ASSERT_EQ(three.size(), 3u);
    const auto out3 = ArcFilter::filter(three, ArcFilterConfig());
    ASSERT_EQ(out3.size(), 3u);

    ArcFilterConfig off;
    off.enabled = false;
    const auto circle = circleChords(10, 36, 2 * kPi, 0);
    const auto outOff = ArcFilter::filter(circle, off);
    ASSERT_EQ(outOff.size(), circle.size());
    for (std::size_t i = 0; i < circle.size(); ++i)
        EXPECT_TRUE(samePosition(outOff[i], circle[i]));
}

TEST(ArcFilter, FlaggedMovesAndHeightChangesAreNeverMerged)
{
    for (int flag = 0; flag < 6; ++flag) {
        SCOPED_TRACE(flag);
        auto in = circleChords(10, 18, kPi * 0.9, 0);
        ToolpathMove& m = in[9];
        switch (flag) {
        case 0: m.rapid = true; break;
        case 1: m.isPlunge = true; break;
        case 2: m.isHelix = true; break;
        case 3: m.compStart = true; break;
        case 4: m.compEnd = true; break;
        case 5: m.position.z = 0.01; break; // more than 1e-4 off the run
        }
        const auto out = ArcFilter::filter(in, ArcFilterConfig());
        bool kept = false;
        for (const ToolpathMove& o : out)
            kept = kept || (samePosition(o, m) && o.rapid == m.rapid && o.isPlunge == m.isPlunge
                            && o.isHelix == m.isHelix && o.compStart == m.compStart && o.compEnd == m.compEnd
                            && !o.isArc);
        EXPECT_TRUE(kept);
        for (const ToolpathMove& o : out) {
            if (o.isArc) {
                EXPECT_EQ(o.center.z, o.position.z);
            }
        }
    }
}

TEST(ArcFilter, CollinearMovesMergeAndTwoMovesNeverBecomeAnArc)
{
    // Rapid, then two feeds whose middle point is 0.001 off the line: merged.
    std::vector<ToolpathMove> in{rapid(0, 0, 0), feed(5, 0.001, 0), feed(10, 0, 0), rapid(10, 10, 5)};
    auto out = ArcFilter::filter(in, ArcFilterConfig());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(samePosition(out[1], in[2]));
    EXPECT_FALSE(out[1].isArc);

    // 0.003 off the line: left alone; three points never make an arc.
    in[1].position.y = 0.003;
    out = ArcFilter::filter(in, ArcFilterConfig());
    ASSERT_EQ(out.size(), 4u);

    // Two points on a circle: no arc either.
    in[1] = feed(5, 5, 0);
    out = ArcFilter::filter(in, ArcFilterConfig());
    for (const ToolpathMove& m : out)
        EXPECT_FALSE(m.isArc);
}

TEST(ArcFilter, RadiusAndSweepLimits)
{
    struct Case {
        double radius;
        double sweep;
        int chords;
    };
    // Radius outside 0.5 .. 500, or a sweep under 5 degrees, gives no arc.
    const Case cases[] = {{0.4, kPi / 2, 12}, {600, 0.5, 40}, {10, 4.0 * kPi / 180, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const auto out = ArcFilter::filter(circleChords(c.radius, c.chords, c.sweep, 0), ArcFilterConfig());
        for (const ToolpathMove& m : out)
            EXPECT_FALSE(m.isArc);
    }
}

TEST(ArcFilter, MinPointsBelowThreeBehavesAsThree)
{
    const auto in = circleChords(10, 18, kPi * 0.9, 0);
    ArcFilterConfig three;
    const auto expected = ArcFilter::filter(in, three);
    for (int minPoints : {1, 2}) {
        ArcFilterConfig c;
        c.minPoints = minPoints;
        const auto out = ArcFilter::filter(in, c);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(samePosition(out[i], expected[i]));
            EXPECT_EQ(out[i].isArc, expected[i].isArc);
        }
    }
}

TEST(ArcFilter, ArcAfterALongStraightRunIsStillFound)
{
    // The long straight lead-in must not hide the arc that follows it.
    std::vector<ToolpathMove> in{rapid(-3000, -20, 0)};
    for (int i = 1; i <= 3000; ++i)
        in.push_back(feed(-3000 + i, -20 + (i % 2) * 0.0005, 0));
    for (int i = 1; i <= 30; ++i) {
        const double a = -kPi / 2 + kPi * 0.9 * i / 30;
        in.push_back(feed(20 * std::cos(a), 20 * std::sin(a), 0));
    }
    const auto out = ArcFilter::filter(in, ArcFilterConfig());
    ASSERT_FALSE(out.empty());
    std::size_t arcs = 0;
    for (const ToolpathMove& m : out)
        arcs += m.isArc ? 1 : 0;
    EXPECT_EQ(arcs, 1u);
    EXPECT_TRUE(out.back().isArc);
    EXPECT_TRUE(samePosition(out.back(), in.back()));
    EXPECT_LT(out.size(), 10u); // the straight run merges into a few lines
}

TEST(ArcFilter, LinearizeChordCounts)
{
    struct Case {
        double radius;
        double tolerance;
        std::size_t chords;
    };
    const Case cases[] = {{10, 0.008, 20}, {1, 0.008, 7}, {100, 0.008, 32}, {10, 0.0, 20}, {10, 1e-6, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const std::vector<ToolpathMove> in{feed(c.radius, 0, 0), arcMove(0, c.radius, 0, 0, 0, false)};
        const auto out = ArcFilter::linearize(in, c.tolerance);
        ASSERT_EQ(out.size(), 1 + c.chords);
        EXPECT_TRUE(samePosition(out.back(), in[1]));
        for (std::size_t i = 1; i < out.size(); ++i) {
            EXPECT_FALSE(out[i].isArc);
            EXPECT_NEAR(std::hypot(out[i].position.x, out[i].position.y), c.radius, 1e-9);
        }
    }
}

TEST(ArcFilter, LinearizeEdgeCases)
{
    // Radius below 1e-4: one straight move.
    auto out = ArcFilter::linearize({feed(0, 0, 0), arcMove(1, 1, 0, 0.00005, 0, false)}, 0.008);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[1].isArc);
    EXPECT_EQ(out[1].position.x, 1.0);

    // End equal to start: a full turn.
    out = ArcFilter::linearize({feed(10, 0, 0), arcMove(10, 0, 0, 0, 0, true)}, 0.008);
    ASSERT_EQ(out.size(), 1u + 79u); // 2 pi / 0.08 rounded up
    bool passedBelow = false;
    for (const auto& m : out)
        passedBelow = passedBelow || m.position.y < -9.0;
    EXPECT_TRUE(passedBelow);

    // Helix: z falls evenly; the other flags ride along.
    ToolpathMove helix = arcMove(-10, 0, -4, 0, 0, false);
    helix.isHelix = true;
    out = ArcFilter::linearize({feed(10, 0, 0), helix}, 0.008);
    const std::size_t n = out.size() - 1;
    ASSERT_EQ(n, 40u);
    for (std::size_t s = 1; s <= n; ++s) {
        EXPECT_NEAR(out[s].position.z, -4.0 * s / n, 1e-9);
        EXPECT_TRUE(out[s].isHelix);
    }

    // Never fewer than two chords.
    out = ArcFilter::linearize({feed(10, 0, 0), arcMove(10 * std::cos(0.01), 10 * std::sin(0.01), 0, 0, 0, false)},
                               0.008);
    EXPECT_EQ(out.size(), 3u);
}

/*
 * Checks that arc fitting turns runs of short feeds into arcs and straight merges, and that
 * linearizing turns arcs back into chords. Small builders make toolpaths on circles centred at the
 * origin, so a test can judge a result by plain distance and angle. The filter works on runs: a
 * move's start is the end of the move before it, and a flagged move or a height change splits the
 * run. The last test compares the filter with a slow reference search, defined just above it, on
 * random paths, so a changed threshold in either one shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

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
    // The first move is the rapid that sets the start of chord 1, so the result holds count + 1
    // moves. With count 36 and a full turn, each chord covers 10 degrees and the last point falls
    // back on the first, apart from rounding.
    std::vector<ToolpathMove> moves{rapid(r, 0, z)};
    for (int i = 1; i <= count; ++i) {
        const double a = sweep * i / count;
        moves.push_back(feed(r * std::cos(a), r * std::sin(a), z));
    }
    return moves;
}

// An arc move stores only its end and its centre. The start is the previous move's position, so it
// means nothing without a move before it. The centre takes the end's z.
ToolpathMove arcMove(double x, double y, double z, double cx, double cy, bool cw)
{
    ToolpathMove m = feed(x, y, z);
    m.isArc = true;
    m.isCW = cw;
    m.center = geom::Point(cx, cy, z);
    return m;
}

// Exact comparison is intended: the filter picks from the input points and does not compute new
// ones, so a kept point must match bit for bit.
bool samePosition(const ToolpathMove& a, const ToolpathMove& b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z;
}

} // namespace

TEST(ArcFilter, FullCircleBecomesArcsOfAtMostHalfATurn)
{
    const std::vector<ToolpathMove> in = circleChords(10, 36, 2 * kPi, -2);
    const std::vector<ToolpathMove> out = ArcFilter::filter(in, ArcFilterConfig());

    // Fatal, because the lines below index the first and last move. A closed circle cannot be one
    // arc of at most half a turn, so a rapid and two moves is the least possible.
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
            // A leftover straight move still covers part of the turn. Cross over dot product gives
            // the angle between its two ends seen from the origin, which is the circle's centre,
            // so it can be added to the arc sweeps.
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
        // The difference of two atan2 values can come out negative for a counterclockwise arc.
        // From 170 to -10 degrees it is -180, and one added turn makes it the true sweep of 180.
        double sweep = std::atan2(m.position.y, m.position.x) - std::atan2(s.y, s.x);
        while (sweep <= 0)
            sweep += 2 * kPi;
        EXPECT_LE(sweep, kPi + 1e-9);
        total += sweep;
    }
    EXPECT_GE(arcs, 2u);
    // The rapid and at most four moves may replace 36 chords. The angle sum below then proves that
    // no part of the circle was lost or cut twice.
    EXPECT_LE(out.size(), 5u);
    EXPECT_NEAR(total, 2 * kPi, 1e-6);
}

TEST(ArcFilter, ClockwiseArcAndItsLinearizationRoundTrip)
{
    std::vector<ToolpathMove> in{rapid(5, 0, 1)};
    for (int i = 1; i <= 12; ++i) {
        // The negative angle runs clockwise from (5, 0) to (0, -5) in 12 steps of 7.5 degrees.
        const double a = -kPi / 2 * i / 12;
        in.push_back(feed(5 * std::cos(a), 5 * std::sin(a), 1));
    }
    const auto out = ArcFilter::filter(in, 0.008);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[1].isArc);
    EXPECT_TRUE(out[1].isCW);
    EXPECT_TRUE(samePosition(out[1], in.back()));

    const auto back = ArcFilter::linearize(out, 0.008);
    // The start move and at least two chords. Index 0 is the rapid, so the checks begin at 1.
    ASSERT_GE(back.size(), 3u);
    for (std::size_t i = 1; i < back.size(); ++i) {
        EXPECT_FALSE(back[i].isArc);
        EXPECT_NEAR(std::hypot(back[i].position.x, back[i].position.y), 5.0, 1e-9);
        // Going the short, clockwise way stays below the x axis. A lost direction flag would send
        // the chords over the top, where y reaches 5.
        EXPECT_LE(back[i].position.y, 1e-9);
    }
    EXPECT_TRUE(samePosition(back.back(), in.back()));
}

TEST(ArcFilter, ShortOrDisabledToolpathsComeBackUnchanged)
{
    // Two chords give three moves, too few to filter, although the points lie exactly on a circle.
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

TEST(ArcFilter, FilterIntoSaysWhetherAnythingChanged)
{
    // A raster whose every move changes height has nothing to fit or merge:
    // no copy is handed back, and the caller uses its own moves.
    std::vector<ToolpathMove> raster{rapid(0, 0, 5)};
    // The height steps by 0.001, or by 0.006 when i % 7 wraps to 0. Both exceed the 1e-4 height
    // limit, so no two neighbouring moves share a run.
    for (int i = 1; i < 200; ++i)
        raster.push_back(feed(i % 2 ? 100 : 0, 0.5 * i, -1.0 - 0.001 * (i % 7)));
    // A marker move that must survive: when nothing changed, the output vector is left as the
    // caller had it, not cleared.
    std::vector<ToolpathMove> out{rapid(1, 2, 3)};
    EXPECT_FALSE(ArcFilter::filterInto(raster, ArcFilterConfig(), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(samePosition(out[0], rapid(1, 2, 3)));
    EXPECT_EQ(ArcFilter::filter(raster, ArcFilterConfig()).size(), raster.size());

    ArcFilterConfig off;
    off.enabled = false;
    const auto circle = circleChords(10, 36, 2 * kPi, 0);
    // The circle would be fitted if the filter were on, so false here comes from the switch alone.
    EXPECT_FALSE(ArcFilter::filterInto(circle, off, out));

    // A change anywhere gives the whole filtered toolpath, the same as filter.
    auto mixed = raster;
    const auto arcPart = circleChords(10, 36, kPi, -1.0);
    // The arc's own rapid is skipped so that its feeds follow the raster directly. The raster ends
    // at z -1.003 and the arc lies at -1.0, so the raster's last move stays out of the arc's run.
    mixed.insert(mixed.end(), arcPart.begin() + 1, arcPart.end());
    ASSERT_TRUE(ArcFilter::filterInto(mixed, ArcFilterConfig(), out));
    const auto expected = ArcFilter::filter(mixed, ArcFilterConfig());
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_LT(out.size(), mixed.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(samePosition(out[i], expected[i])) << i;
        EXPECT_EQ(out[i].isArc, expected[i].isArc) << i;
    }
    // The moves before the first change must be in the output too, at their old indices.
    for (std::size_t i = 0; i < raster.size(); ++i)
        EXPECT_TRUE(samePosition(out[i], raster[i])) << i;
}

TEST(ArcFilter, FlaggedMovesAndHeightChangesAreNeverMerged)
{
    for (int flag = 0; flag < 6; ++flag) {
        SCOPED_TRACE(flag);
        // Eighteen chords of 9 degrees, 162 in all. Move 9 is in the middle, so both sides still
        // have enough points for arcs, and an arc running across it would swallow it.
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
        // The altered move must come out as a straight move with its position and all five flags
        // intact. In case 5 the flags are all false and the z of 0.01 identifies it.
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
    // The limit for merging is 0.002. The middle point is dropped, leaving the first rapid, one
    // feed to (10, 0) and the last rapid.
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
    // The points (0, 0), (5, 5) and (10, 0) fit a circle of radius 5 around (5, 0) exactly. Any
    // three points not on a line do so, which is why a fit needs a fourth.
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
        // The 4 degree case bulges about 0.006 from its chord, above the 0.005 under which the
        // reference search treats a run as straight. It is therefore the sweep limit that turns it
        // down.
        const auto out = ArcFilter::filter(circleChords(c.radius, c.chords, c.sweep, 0), ArcFilterConfig());
        for (const ToolpathMove& m : out)
            EXPECT_FALSE(m.isArc);
    }
}

TEST(ArcFilter, MinPointsBelowThreeBehavesAsThree)
{
    const auto in = circleChords(10, 18, kPi * 0.9, 0);
    ArcFilterConfig three;
    // The filter's result with its default settings is the yardstick; values 1 and 2 must give the
    // same moves, not more or shorter arcs.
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
    // The points wobble by 0.0005, well inside the 0.002 merge limit. Step 3000 is even, so the
    // run ends at exactly y = -20.
    for (int i = 1; i <= 3000; ++i)
        in.push_back(feed(-3000 + i, -20 + (i % 2) * 0.0005, 0));
    for (int i = 1; i <= 30; ++i) {
        // The arc starts at -90 degrees, which is (0, -20), the end of the straight run and
        // tangent to it. Thirty steps of 5.4 degrees follow.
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
    // Every arc is a quarter turn. A chord may stray from the arc by the tolerance, so it spans 2
    // acos(1 - t / r): 0.08 for radius 10, and 1.571 / 0.08 = 19.6 rounds up to 20. Radius 100
    // would need 63 chords by that rule, but 32 are expected, so the step has a lower bound near
    // 0.05. Tolerances of 0 and 1e-6 give the same count as 0.008.
    const Case cases[] = {{10, 0.008, 20}, {1, 0.008, 7}, {100, 0.008, 32}, {10, 0.0, 20}, {10, 1e-6, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const std::vector<ToolpathMove> in{feed(c.radius, 0, 0), arcMove(0, c.radius, 0, 0, 0, false)};
        const auto out = ArcFilter::linearize(in, c.tolerance);
        // The start move is passed through, hence one more than the chords.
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
    // The start lies 0.00005 from the centre while the end is over 1 away, so the radius that
    // counts is the one at the start.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[1].isArc);
    EXPECT_EQ(out[1].position.x, 1.0);

    // End equal to start: a full turn.
    out = ArcFilter::linearize({feed(10, 0, 0), arcMove(10, 0, 0, 0, 0, true)}, 0.008);
    ASSERT_EQ(out.size(), 1u + 79u); // 2 pi / 0.08 rounded up
    // Equal ends could also be read as no motion at all. A clockwise turn from (10, 0) must pass
    // near (0, -10), which proves that the circle is really travelled.
    bool passedBelow = false;
    for (const auto& m : out)
        passedBelow = passedBelow || m.position.y < -9.0;
    EXPECT_TRUE(passedBelow);

    // Helix: z falls evenly; the other flags ride along.
    ToolpathMove helix = arcMove(-10, 0, -4, 0, 0, false);
    helix.isHelix = true;
    out = ArcFilter::linearize({feed(10, 0, 0), helix}, 0.008);
    const std::size_t n = out.size() - 1;
    // Half a turn in steps of 0.08 is 39.3, rounded up to 40. Each chord then drops 0.1, so chord
    // 10 ends at z -1.
    ASSERT_EQ(n, 40u);
    for (std::size_t s = 1; s <= n; ++s) {
        EXPECT_NEAR(out[s].position.z, -4.0 * s / n, 1e-9);
        EXPECT_TRUE(out[s].isHelix);
    }

    // Never fewer than two chords.
    out = ArcFilter::linearize({feed(10, 0, 0), arcMove(10 * std::cos(0.01), 10 * std::sin(0.01), 0, 0, 0, false)},
                               0.008);
    // A sweep of 0.01 would fit in a single chord at the 0.08 step, yet the start and two chords
    // are expected.
    EXPECT_EQ(out.size(), 3u);
}

namespace {

// The arc search written out step by step, without the early stops the
// filter uses to stay fast on long runs; the two must agree.
double normalized(double a)
{
    // Differences of atan2 values jump by a full turn at the negative x axis. From 179 to -179
    // degrees the raw step is -358, and this brings it to the real 2.
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

// Measures to the endless line through a and b, not to the segment. For p (5, 0.003) and a line
// from (0, 0) to (10, 0) the formula gives 0.03 / 10 = 0.003. When a and b coincide there is no
// direction, so the distance to a is used.
double lineDistance(const geom::Point& p, const geom::Point& a, const geom::Point& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    return len < 1e-10 ? std::hypot(p.x - a.x, p.y - a.y) : std::abs(dy * p.x - dx * p.y + b.x * a.y - b.y * a.x) / len;
}

struct Fit {
    double cx = 0, cy = 0, r = 0;
    bool cw = false;
};

// Returns false, with f untouched, when two neighbouring points nearly coincide or the three are
// nearly on a line. Points (5, 0), (0, 5), (-5, 0) give cross 50, d 100, centre (0, 0) and radius
// 5; the positive cross means a left turn, so counterclockwise.
bool circleThrough(const geom::Point& p1, const geom::Point& p2, const geom::Point& p3, Fit& f)
{
    const double ax = p2.x - p1.x, ay = p2.y - p1.y, bx = p3.x - p2.x, by = p3.y - p2.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la < 1e-4 || lb < 1e-4)
        return false;
    const double cross = ax * by - ay * bx;
    // Dividing by both lengths leaves the sine of the turn between the two legs, so this limit
    // does not depend on scale: below 0.01, about 0.6 degrees, the centre would be too uncertain.
    if (std::abs(cross / (la * lb)) < 0.01)
        return false;
    // This is twice the cross product and the divisor below. Unlike the sine test it depends on
    // size, so it also catches tiny triangles.
    const double d = 2 * (p1.x * (p2.y - p3.y) + p2.x * (p3.y - p1.y) + p3.x * (p1.y - p2.y));
    if (std::abs(d) < 1e-6)
        return false;
    const double s1 = p1.x * p1.x + p1.y * p1.y, s2 = p2.x * p2.x + p2.y * p2.y, s3 = p3.x * p3.x + p3.y * p3.y;
    f.cx = (s1 * (p2.y - p3.y) + s2 * (p3.y - p1.y) + s3 * (p1.y - p2.y)) / d;
    f.cy = (s1 * (p3.x - p2.x) + s2 * (p1.x - p3.x) + s3 * (p2.x - p1.x)) / d;
    f.r = std::hypot(p1.x - f.cx, p1.y - f.cy);
    f.cw = cross < 0;
    return true;
}

// One run of plain moves at one height, its start point first.
std::vector<ToolpathMove> plainSearch(const std::vector<geom::Point>& p, const ArcFilterConfig& c)
{
    // At least one point is required, because an empty vector would wrap this to a huge index. A
    // single point gives last = 0 and an empty result.
    const std::size_t last = p.size() - 1;
    const double maxSweep = c.maxSweepDeg * kPi / 180, minSweep = c.minSweepDeg * kPi / 180;
    std::vector<ToolpathMove> out;
    // The point reached so far. Each round emits one move and advances k to that move's end, so
    // the moves join without gaps.
    std::size_t k = 0;
    while (k < last) {
        std::size_t found = 0;
        Fit best;
        // Starting at k + 3 means four points or more, so at least one point besides the three
        // that define the circle tests the fit.
        for (std::size_t e = k + 3; e <= last; ++e) {
            const geom::Point &a = p[k], &b = p[e], &mid = p[k + (e - k) / 2];
            // An end back at the start leaves no usable chord. Stopping here keeps a closed circle
            // from becoming one arc with equal ends.
            if (std::hypot(a.x - b.x, a.y - b.y) < 1e-4)
                break;
            Fit f;
            // The order matters: f.r is read only after circleThrough has filled it. A failure
            // here moves on to a longer candidate, since a shallow arc may show its curve only
            // when more points are included.
            if (lineDistance(mid, a, b) < 0.005 || !circleThrough(a, mid, b, f) || f.r < c.minRadius
                || f.r > c.maxRadius)
                continue;
            bool pass = true;
            double previous = std::atan2(a.y - f.cy, a.x - f.cx), sweep = 0;
            // Each point must lie within tolerance of the circle and move on in the fitted
            // direction by more than 1e-4 radians. That refuses points that turn back or repeat,
            // which the distance test alone would accept. The sweep grows inside the condition, so
            // it is added only once the other two tests have passed.
            for (std::size_t q = k + 1; q <= e && pass; ++q) {
                const double angle = std::atan2(p[q].y - f.cy, p[q].x - f.cx);
                const double step = normalized(angle - previous);
                pass = std::abs(std::hypot(p[q].x - f.cx, p[q].y - f.cy) - f.r) <= c.tolerance
                       && (f.cw ? step < -1e-4 : step > 1e-4) && (sweep += std::abs(step)) <= maxSweep;
                previous = angle;
            }
            // The longest fit is wanted, so a later success replaces an earlier one. After a first
            // success, the next candidate that fails these checks ends the search; before it,
            // failures are passed over.
            if (pass && sweep >= minSweep) {
                found = e;
                best = f;
            } else if (found) {
                break;
            }
        }
        if (found) {
            ToolpathMove arc = arcMove(p[found].x, p[found].y, p[found].z, best.cx, best.cy, best.cw);
            out.push_back(arc);
            k = found;
            continue;
        }
        // Only reached when no arc starts at k. The line is stretched point by point while
        // everything it skips stays within 0.002 of it, and the last end that held is kept.
        std::size_t merged = 0;
        for (std::size_t e = k + 2; e <= last; ++e) {
            if (std::abs(p[e].z - p[k].z) > 1e-4 || std::hypot(p[e].x - p[k].x, p[e].y - p[k].y) < 1e-4)
                break;
            bool straight = true;
            for (std::size_t q = k + 1; q < e && straight; ++q)
                straight = lineDistance(p[q], p[k], p[e]) <= 0.002;
            if (!straight)
                break;
            merged = e;
        }
        // Without a merge the single next move is taken, so k always grows and the loop ends.
        k = merged ? merged : k + 1;
        out.push_back(feed(p[k].x, p[k].y, p[k].z));
    }
    return out;
}

} // namespace

TEST(ArcFilter, EarlyStopsOfTheSearchChangeNoResult)
{
    // A fixed seed repeats the engine's sequence on every run, so a trial number in a failure
    // message can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int arcs = 0;
    for (int trial = 0; trial < 1200; ++trial) {
        // Noisy circles, nearly straight runs, circles of changing radius and
        // wide, barely curved arcs, at three tolerances.
        const int kind = trial % 4;
        // Four kinds and three tolerances share no factor, so any 12 trials in a row pair each
        // kind with each tolerance.
        const double tol = trial % 3 == 0 ? 0.008 : trial % 3 == 1 ? 0.05 : 0.3;
        // The turn per step lies between -0.3 and 0.3 radians. Radii run up to about 60, or 800
        // for kind 3, so some fall outside the allowed range and test the radius limits as well.
        double r = 0.3 + u(random) * (kind == 3 ? 800 : 60), angle = 0, turn = (u(random) - 0.5) * 0.6, x = 0, y = 0;
        std::vector<geom::Point> points{geom::Point(0, 0, 0)};
        // Now and then a long, barely wavy run first, long enough for the
        // sweep bound to stop the search.
        for (int i = trial % 100 == 99 ? 2500 : 0; i > 0; --i)
            points.emplace_back(-2 * i, (i % 2) * 0.0005 + (u(random) - 0.5) * tol, 0);
        for (int i = 5 + static_cast<int>(u(random) * 150); i > 0; --i) {
            if (kind == 1) {
                x += u(random) * 2;
                y += (u(random) - 0.5) * 0.01;
                points.emplace_back(x, y, 0);
                continue;
            }
            angle += kind == 3 ? turn * 0.01 : turn * (kind == 2 ? 0.5 + u(random) : 1.0);
            if (kind == 0 && u(random) < 0.05)
                turn = -turn;
            if (kind == 2 && u(random) < 0.1)
                r *= 0.5 + u(random);
            // Each axis gets up to 0.75 of the tolerance either way. Diagonally that is about
            // 1.06, so some points just miss the circle and the accept and reject sides are both
            // used.
            const double noise = kind == 0 ? tol * 1.5 : 0.0;
            // Subtracting r places the circle so that it passes through the origin, where the path
            // begins.
            points.emplace_back(r * std::cos(angle) - r + (u(random) - 0.5) * noise,
                                r * std::sin(angle) + (u(random) - 0.5) * noise, 0);
        }
        ArcFilterConfig config;
        config.tolerance = tol;
        if (trial % 7 == 0)
            config.maxSweepDeg = 270;

        std::vector<ToolpathMove> in{rapid(0, 0, 0)};
        for (std::size_t i = 1; i < points.size(); ++i)
            in.push_back(feed(points[i].x, points[i].y, points[i].z));
        // The reference search returns only move ends, so the leading rapid is put in by hand to
        // line up the indices.
        std::vector<ToolpathMove> expected{in[0]};
        for (const ToolpathMove& m : plainSearch(points, config))
            expected.push_back(m);

        const auto out = ArcFilter::filter(in, config);
        ASSERT_EQ(out.size(), expected.size()) << "trial " << trial;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(samePosition(out[i], expected[i])) << "trial " << trial << " move " << i;
            ASSERT_EQ(out[i].isArc, expected[i].isArc) << "trial " << trial << " move " << i;
            if (out[i].isArc) {
                ++arcs;
                EXPECT_EQ(out[i].isCW, expected[i].isCW);
                // Centres are computed and may differ in rounding, while end points are copied
                // input and must be equal.
                EXPECT_NEAR(out[i].center.x, expected[i].center.x, 1e-9);
                EXPECT_NEAR(out[i].center.y, expected[i].center.y, 1e-9);
            }
        }
    }
    // Guards the comparison itself: two searches that both found almost no arcs would agree and
    // prove little.
    EXPECT_GT(arcs, 500);
}

#include <gtest/gtest.h>

#include <cmath>

#include "cam/generation2d/threadgenerator.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/generationtesting.h"

using gentest::errorOf;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Internal M10 x 1.5 from Z 0 to Z 10 at the origin.
std::shared_ptr<cam::ThreadOperation> m10()
{
    auto op = std::make_shared<cam::ThreadOperation>();
    op->topOfStock = 10.0;
    op->depth = 0.0;
    op->pitch = 1.5;
    op->threadDiameter = 10.0;
    op->holeCenters = {geom::Point(0, 0, 0)};
    return op;
}

std::shared_ptr<cam::ThreadMill> threadMill(double d = 6.0, int teeth = 1, double length = 10.0)
{
    auto t = std::make_shared<cam::ThreadMill>();
    t->diameter = d;
    t->numberOfTeeth = teeth;
    t->cuttingLength = length;
    return t;
}

std::vector<cam::ToolpathMove> helixArcs(const cam::Toolpath& path)
{
    std::vector<cam::ToolpathMove> out;
    for (const cam::ToolpathMove& m : path)
        if (m.isArc && m.isHelix)
            out.push_back(m);
    return out;
}

} // namespace

TEST(ThreadGenerator, InternalSinglePointThread)
{
    auto op = m10();
    cam::ThreadGenerator::generate(op, threadMill());
    const cam::Toolpath& p = op->toolpath;
    ASSERT_EQ(p.size(), 38u);

    // Prelude: clearance, retract, feed plane, plunge to the entry, feed to the lead start.
    EXPECT_TRUE(gentest::isRapid(p[0]) && p[0].position.z == 50.0);
    EXPECT_TRUE(gentest::isRapid(p[1]) && p[1].position.z == 25.0);
    EXPECT_TRUE(gentest::isRapid(p[2]) && p[2].position.z == 10.0);
    EXPECT_TRUE(p[3].isPlunge && p[3].position.z == 0.0);
    EXPECT_TRUE(p[4].compStart);
    EXPECT_NEAR(p[4].position.y, -0.7, 1e-12); // lead radius 0.35 x 2, on the side of the helix

    // Lead-in arc ends on the thread circle at the helix start.
    EXPECT_TRUE(p[5].isArc && p[5].isHelix && !p[5].isCW);
    EXPECT_NEAR(p[5].position.x, 2.0, 1e-12);
    EXPECT_NEAR(p[5].position.z, 0.375, 1e-12);
    EXPECT_NEAR(p[5].center.x, (4.0 - 0.49) / 4.0, 1e-12);

    // 7 turns of counter-clockwise quarter arcs, each climbing a quarter pitch.
    double z = 0.375;
    for (int i = 0; i < 28; ++i) {
        const cam::ToolpathMove& m = p[6 + i];
        z += 0.375;
        const double a = (i % 4 + 1) * kPi / 2.0;
        EXPECT_TRUE(m.isArc && m.isHelix && !m.isCW && !m.rapid) << i;
        EXPECT_NEAR(m.position.z, z, 1e-9) << i;
        EXPECT_NEAR(m.position.x, 2.0 * std::cos(a), 1e-9) << i;
        EXPECT_NEAR(m.position.y, 2.0 * std::sin(a), 1e-9) << i;
        EXPECT_NEAR(m.center.z, z, 1e-9) << i;
    }
    EXPECT_NEAR(p[33].position.z, 10.875, 1e-9);
    EXPECT_TRUE(p[34].isArc && p[34].isHelix);
    EXPECT_NEAR(p[34].position.z, 11.25, 1e-9);
    EXPECT_NEAR(p[34].position.y, 0.7, 1e-9);
    EXPECT_TRUE(p[35].compEnd);
    EXPECT_NEAR(p[35].position.x, 0.0, 1e-12);
    EXPECT_TRUE(gentest::isRapid(p[36]) && p[36].position.z == 25.0);
    EXPECT_TRUE(gentest::isRapid(p[37]) && p[37].position.z == 50.0);
    EXPECT_EQ(op->compensation, 1); // climb
}

TEST(ThreadGenerator, HandAndDirection)
{
    struct Case {
        bool rightHand;
        bool bottomToTop;
        int threadType;
        int compensationIn;
        bool cw;
        int compensationOut;
    };
    const Case cases[] = {
        {true, true, 0, 2, false, 1},   // internal RH up: CCW, climb
        {true, false, 0, 1, true, 2},   // RH down: CW, conventional inside
        {false, true, 0, 1, true, 2},   // LH up: CW
        {false, false, 0, 1, false, 1}, // LH down: CCW
        {true, true, 0, 0, false, 0},   // compensation off stays off
        {true, true, 1, 1, false, 2},   // external RH up is conventional
    };
    for (const Case& c : cases) {
        auto op = m10();
        op->rightHand = c.rightHand;
        op->bottomToTop = c.bottomToTop;
        op->threadType = c.threadType;
        op->compensation = c.compensationIn;
        cam::ThreadGenerator::generate(op, threadMill());
        const std::vector<cam::ToolpathMove> arcs = helixArcs(op->toolpath);
        ASSERT_EQ(arcs.size(), 30u);
        const double step = arcs[10].position.z - arcs[9].position.z;
        EXPECT_NEAR(step, c.bottomToTop ? 0.375 : -0.375, 1e-9);
        // The quarter arcs follow the helix; the external leads turn against it.
        EXPECT_EQ(arcs[10].isCW, c.cw);
        EXPECT_EQ(arcs[0].isCW, c.threadType == 1 ? !c.cw : c.cw);
        EXPECT_EQ(op->compensation, c.compensationOut);
    }
    // External: one approach per Z pass with no prelude, ten moves plus the arcs.
    auto ext = m10();
    ext->threadType = 1;
    cam::ThreadGenerator::generate(ext, threadMill());
    EXPECT_EQ(ext->toolpath.size(), 37u);
    EXPECT_NEAR(ext->toolpath[0].position.x, 8.0 + 3.0 + 1.5, 1e-12); // R0 + Le + G
    EXPECT_EQ(ext->toolpath[0].position.z, 50.0);
}

TEST(ThreadGenerator, LevelsPassesAndHoles)
{
    // A 3-tooth mill with 5 mm flutes over 20 mm: levels every 3 mm, one turn each.
    auto tall = m10();
    tall->topOfStock = 20.0;
    tall->feedHeight = 20.0;
    cam::ThreadGenerator::generate(tall, threadMill(6.0, 3, 5.0));
    std::vector<double> entries;
    for (const cam::ToolpathMove& m : tall->toolpath)
        if (m.isPlunge)
            entries.push_back(m.position.z);
    EXPECT_EQ(entries, (std::vector<double>{0, 3, 6, 9, 12, 15, 18}));
    EXPECT_EQ(helixArcs(tall->toolpath).size(), 7u * 6u);

    // Three roughing passes at pitch 2: allowance 0.6 split 0.6, 0.3, 0; a spring pass repeats 0.
    auto passes = m10();
    passes->pitch = 2.0;
    passes->numberOfPasses = 3;
    passes->springPasses = 1;
    cam::ThreadGenerator::generate(passes, threadMill());
    std::vector<double> radii;
    for (std::size_t i = 0; i + 1 < passes->toolpath.size(); ++i)
        if (passes->toolpath[i].isPlunge)
            radii.push_back(passes->toolpath[i + 2].position.x);
    ASSERT_EQ(radii.size(), 4u);
    EXPECT_NEAR(radii[0], 1.4, 1e-12);
    EXPECT_NEAR(radii[1], 1.7, 1e-12);
    EXPECT_NEAR(radii[2], 2.0, 1e-12);
    EXPECT_NEAR(radii[3], 2.0, 1e-12);

    // Holes from the geometry: circle and arc centres, lines ignored.
    auto picked = m10();
    picked->holeCenters.clear();
    picked->geometry.push_back(gentest::circle(30, 0, 5));
    picked->geometry.push_back(gentest::line(0, 0, 1, 1));
    picked->geometry.push_back(geom::Arc(geom::Point(-30, 5, 0), 5, 0, 1, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    cam::ThreadGenerator::generate(picked, threadMill());
    ASSERT_EQ(picked->toolpath.size(), 76u);
    EXPECT_EQ(picked->toolpath[0].position.x, 30.0);
    EXPECT_EQ(picked->toolpath[38].position.x, -30.0);
    EXPECT_EQ(picked->toolpath[38].position.y, 5.0);

    // Neither centres nor usable geometry: the single centre.
    auto single = m10();
    single->holeCenters.clear();
    single->center = geom::Point(4, 5, 0);
    cam::ThreadGenerator::generate(single, threadMill());
    EXPECT_EQ(single->toolpath[0].position.x, 4.0);
}

TEST(ThreadGenerator, TaperedThreadsSpiral)
{
    auto npt = m10();
    npt->threadStyle = 1;
    cam::ThreadGenerator::generate(npt, threadMill());
    const std::vector<cam::ToolpathMove> arcs = helixArcs(npt->toolpath);
    // Going up the hole widens by tan(1.7899 deg) per unit of height.
    const double t = std::tan(1.7899 * kPi / 180.0);
    const double firstTurnEnd = arcs[4].position.x;  // +X end of the first turn
    const double secondTurnEnd = arcs[8].position.x;
    EXPECT_NEAR(secondTurnEnd - firstTurnEnd, t * 1.5, 1e-9);
    EXPECT_NE(arcs[1].center.x, 0.0); // four-centre spiral

    auto tapered = m10();
    tapered->threadStyle = 1;
    auto mill = threadMill();
    mill->isTapered = true;
    cam::ThreadGenerator::generate(tapered, mill);
    const std::vector<cam::ToolpathMove> plain = helixArcs(tapered->toolpath);
    ASSERT_EQ(plain.size(), 30u);
    for (std::size_t i = 1; i + 1 < plain.size(); ++i) // quarter arcs about the hole centre
        EXPECT_EQ(plain[i].center.x, 0.0) << i;
}

TEST(ThreadGenerator, RefusesWithoutPartialPath)
{
    auto fit = m10();
    fit->radialStockToLeave = 2.0;
    fit->compensation = 2;
    EXPECT_EQ(errorOf([&] { cam::ThreadGenerator::generate(fit, threadMill()); }),
              "Thread cutter and radial passes do not fit the requested thread diameter.");
    EXPECT_TRUE(fit->toolpath.empty());
    EXPECT_EQ(fit->compensation, 2);

    auto shallow = m10();
    shallow->topOfStock = 0.01;
    shallow->feedHeight = 5.0;
    EXPECT_NO_THROW(cam::ThreadGenerator::generate(shallow, threadMill()));

    auto pitch = m10();
    pitch->pitch = 0.01;
    EXPECT_EQ(errorOf([&] { cam::ThreadGenerator::generate(pitch, threadMill()); }),
              "Thread pitch must exceed 0.01 mm; no default pitch is substituted.");
    auto inverted = m10();
    inverted->depth = 10.0;
    EXPECT_EQ(errorOf([&] { cam::ThreadGenerator::generate(inverted, threadMill()); }),
              "Thread: absolute Depth must be below Top of Stock.");

    const std::string tooMany =
        "Thread milling would need more than 100,000 helix turns, levels or passes; check the "
        "pitch, the heights and the pass counts.";
    auto deep = m10();
    deep->pitch = 0.011;
    deep->depth = -10000.0;
    EXPECT_EQ(errorOf([&] { cam::ThreadGenerator::generate(deep, threadMill()); }), tooMany);
    auto passes = m10();
    passes->springPasses = 2000000000;
    passes->numberOfPasses = 2000000000;
    EXPECT_EQ(errorOf([&] { cam::ThreadGenerator::generate(passes, threadMill()); }), tooMany);
    auto moves = m10();
    moves->springPasses = 99999;
    moves->depth = -100.0;
    EXPECT_EQ(errorOf([&] { cam::ThreadGenerator::generate(moves, threadMill()); }),
              "Thread milling exceeds five million moves; reduce the holes, the passes or the "
              "thread height.");
    EXPECT_TRUE(moves->toolpath.empty());
}

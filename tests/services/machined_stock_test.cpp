// Rapids judged against the stock as the program's earlier feed moves have
// cut it, through the check before posting.
#include "services/machined_stock.h"
#include "services/verification_summary.h"

#include "tests/services/checkmoves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vortak::simulation;
using namespace vortak::toolpath;
using vortak::core::Vec3;
using vortak::model::MachineDefinition;
using vortak::model::Tool;
using MachineSetup = vortak::model::Setup;
using svctest::arc;
using svctest::feed;
using svctest::rapid;

namespace {

Tool cutter(double diameter, int type = 0, double corner = 0.0)
{
    Tool tool;
    tool.diameter = diameter;
    tool.type = type;
    tool.cornerRadius = corner;
    return tool;
}

const Tool kFlat6 = cutter(6.0);
const Tool kBall6 = cutter(6.0, 1);

Toolpath path(const std::string& name, const Tool& tool, std::vector<Move> moves)
{
    Toolpath p;
    p.name = name;
    p.tool = tool;
    p.moves = std::move(moves);
    p.calculateStats(10000.0);
    return p;
}

// A slot along Y = 50 from X 10 to 60, 3 mm deep, in a block from (0,0)
// to (100,100) with its top at Z 0.
Toolpath slot(const Tool& tool = kFlat6, double depth = -3.0)
{
    return path("Slot", tool, {rapid(10, 50, 10), rapid(10, 50, 2), feed(10, 50, depth), feed(60, 50, depth),
                               rapid(60, 50, 10)});
}

// Straight down in rapid from Z 10 to (x, y, z).
std::vector<Move> dropTo(double x, double y, double z)
{
    return {rapid(x, y, 10), rapid(x, y, z)};
}

std::vector<std::string> errorsOf(const std::vector<Toolpath>& program)
{
    MachineSetup setup;
    setup.stock.origin = {0, 0, 0};
    return VerificationSummaryEngine::verify(program, setup, MachineDefinition(), nullptr).blockingErrors;
}

struct Drop {
    const char* what;
    double x, y, z;
    Tool tool;
    bool flagged;
};

// Each drop follows the slot in the slot's own toolpath, follows it as the
// next toolpath, and comes before it.
void expectDrops(const Toolpath& cut, const std::vector<Drop>& drops)
{
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.what);
        Toolpath same = cut;
        same.tool = d.tool;
        for (const Move& m : dropTo(d.x, d.y, d.z))
            same.moves.push_back(m);
        const Toolpath drop = path("Drop", d.tool, dropTo(d.x, d.y, d.z));

        std::vector<std::string> errors = errorsOf({same});
        if (cut.tool.type == d.tool.type && cut.tool.diameter == d.tool.diameter) {
            EXPECT_EQ(errors.size(), d.flagged ? 1u : 0u) << "in the same toolpath";
            if (d.flagged && !errors.empty()) {
                EXPECT_EQ(errors[0].rfind("Op #1 [Slot]: Rapid traverse G0 plunged directly into uncut stock "
                                          "material at Z=",
                                          0),
                          0u)
                    << errors[0];
            }
        }

        errors = errorsOf({cut, drop});
        EXPECT_EQ(errors.size(), d.flagged ? 1u : 0u) << "after the slot";
        if (d.flagged && !errors.empty()) {
            EXPECT_EQ(errors[0], "Op #2 [Drop]: Rapid traverse G0 plunged directly into uncut stock material at Z="
                                     + std::to_string(d.z) + " mm at move #1");
        }

        errors = errorsOf({drop, cut});
        EXPECT_EQ(errors.size(), 1u) << "before the slot is cut";
    }
}

} // namespace

TEST(MachinedStockTest, FlatSlotClearsRapidsOnlyWhereItCut)
{
    expectDrops(slot(), {
                            {"into the slot, 1 mm above its floor", 30, 50, -2, kFlat6, false},
                            {"onto the slot's floor", 30, 50, -3, kFlat6, false},
                            {"where the slot began, touching its end", 10, 50, -2, kFlat6, false},
                            {"a narrower cutter off the centre", 30, 51.9, -2.5, cutter(2.0), false},
                            {"a ball into the flat slot", 30, 50, -2.99, kBall6, false},
                            {"into uncut stock", 30, 20, -2, kFlat6, true},
                            {"centre in the slot, disc over its wall", 30, 50.5, -2, kFlat6, true},
                            {"0.02 mm into the wall", 30, 50.02, -2, kFlat6, true},
                            {"0.005 mm into the wall, within the tolerance", 30, 50.005, -2, kFlat6, false},
                            {"0.02 mm below the cut floor", 30, 50, -3.02, kFlat6, true},
                            {"below the cut floor", 30, 50, -4, kFlat6, true},
                            {"past the slot's end", 63.5, 50, -2, kFlat6, true},
                            {"a wider cutter into the slot", 30, 50, -2, cutter(8.0), true},
                        });

    // Across the grid's axes: a slot at 45 degrees, offsets across it.
    const double across = std::sqrt(0.5);
    const Toolpath diagonal = path("Slot", kFlat6, {rapid(10, 10, 10), feed(10, 10, -3), feed(60, 60, -3),
                                                    rapid(60, 60, 10)});
    expectDrops(diagonal, {
                              {"on the centre line", 35, 35, -2, kFlat6, false},
                              {"0.3 mm off it with a 5 mm cutter", 35 - 0.3 * across, 35 + 0.3 * across, -2,
                               cutter(5.0), false},
                              {"0.5 mm off it, over the wall", 35 - 0.5 * across, 35 + 0.5 * across, -2, kFlat6, true},
                              {"0.02 mm into the wall", 35 - 0.52 * across, 35 + 0.52 * across, -2, cutter(5.0),
                               true},
                          });
}

TEST(MachinedStockTest, TakesInTheMovesALastToolpathGrowsBy)
{
    // A generator asks while it adds to its toolpath: the slot cut after
    // the first answer clears the drop into it from then on, and the grid
    // built before it still finds the moves that came later.
    vortak::model::Stock stock;
    stock.origin = {0, 0, 0};
    std::vector<Toolpath> program{path("Slot", kFlat6, {rapid(10, 50, 10)})};
    MachinedStock material(stock, program);
    const Vec3 above{30, 50, 10}, into{30, 50, -2};
    EXPECT_TRUE(material.rapidMeetsMaterial(above, into, kFlat6, 3.0, 0, program[0].moves.size()));
    for (const Move& m : slot().moves)
        program[0].moves.push_back(m);
    EXPECT_FALSE(material.rapidMeetsMaterial(above, into, kFlat6, 3.0, 0, program[0].moves.size()));
    EXPECT_TRUE(material.rapidMeetsMaterial(above, into, kFlat6, 3.0, 0, 1));
    EXPECT_TRUE(material.rapidMeetsMaterial({30, 20, 10}, {30, 20, -2}, kFlat6, 3.0, 0, program[0].moves.size()));
}

TEST(MachinedStockTest, BallGrooveKeepsItsRoundedEdges)
{
    // The ball's groove is round: 1 mm above its bottom a ball fits, a flat
    // end's corners do not; near the top the flat fits where the groove is
    // wide enough.
    expectDrops(slot(kBall6), {
                                  {"a ball 1 mm above the bottom", 30, 50, -2, kBall6, false},
                                  {"a ball to the bottom", 30, 50, -3, kBall6, false},
                                  {"a ball below the bottom", 30, 50, -3.05, kBall6, true},
                                  {"a flat 1 mm above the bottom", 30, 50, -2, kFlat6, true},
                                  {"a flat 2 mm end where the groove is wide", 30, 50, -2.7, cutter(2.0), false},
                                  {"a flat 2 mm end too deep for its corners", 30, 50, -2.9, cutter(2.0), true},
                              });
}

TEST(MachinedStockTest, ACutterComesDownWhereItsOwnRingCut)
{
    // Three rings 2.4 apart and 5 deep, the outer of radius 12.4, in short
    // cuts, the way a roughing level goes round: the same cutter comes
    // straight down onto the outer ring where it went, whatever its end,
    // and is refused a little outside it or below it; a small flat end
    // fits inside a ball's groove.
    for (const Tool& tool : {kFlat6, kBall6, cutter(6.0, 2, 1.0)}) {
        SCOPED_TRACE(tool.type);
        std::vector<Move> ring{rapid(60, 50, 10), feed(60, 50, -5)};
        for (double radius : {12.4, 10.0, 7.6}) {
            for (int k = 0; k <= 720; ++k)
                ring.push_back(feed(50 + radius * std::cos(k * M_PI / 360), 50 + radius * std::sin(k * M_PI / 360), -5));
        }
        ring.push_back(rapid(60, 50, 10));
        const Toolpath cut = path("Slot", tool, ring);
        const double px = 50 + 12.4 * std::cos(124 * M_PI / 360), py = 50 + 12.4 * std::sin(124 * M_PI / 360);
        const double mx = 50 + 12.4 * std::cos(124.5 * M_PI / 360) * std::cos(M_PI / 720);
        const double my = 50 + 12.4 * std::sin(124.5 * M_PI / 360) * std::cos(M_PI / 720);
        const double out = 12.42 / 12.4;
        std::vector<Drop> drops{
            {"onto a corner of the ring", px, py, -5, tool, false},
            {"onto the middle of a cut", mx, my, -5, tool, false},
            {"1 mm above it", px, py, -4, tool, false},
            {"0.02 mm outside it", 50 + (px - 50) * out, 50 + (py - 50) * out, -5, tool, true},
            {"0.02 mm below it", px, py, -5.02, tool, true},
        };
        if (tool.type == 1)
            drops.push_back({"a 2 mm flat end in the groove", px, py, -4.8, cutter(2.0), false});
        expectDrops(cut, drops);
    }
}

TEST(MachinedStockTest, BallFloorScallopsAndBullNoseCorners)
{
    // A ball raster at Z -3, 2 mm between passes: cusps stand 0.172 mm high.
    std::vector<Move> raster = {rapid(20, 20, 10), feed(20, 20, -3)};
    for (int row = 0; row <= 10; ++row) {
        const double y = 20.0 + 2.0 * row;
        raster.push_back(feed(row % 2 ? 20 : 60, y, -3));
        raster.push_back(feed(row % 2 ? 60 : 20, y, -3));
    }
    raster.push_back(rapid(20, 40, 10));
    expectDrops(path("Slot", kBall6, raster), {
                                                 {"a ball 1 mm above the floor", 41, 31, -2, kBall6, false},
                                                 {"a flat 1 mm above the floor", 41, 31, -2, kFlat6, false},
                                                 {"a flat above the cusps", 41, 31, -2.8, kFlat6, false},
                                                 {"a flat among the cusps", 41, 31, -2.9, kFlat6, true},
                                                 {"a flat over the rounded edge", 41, 20.5, -2, kFlat6, true},
                                                 {"a ball over the rounded edge", 41, 20.5, -2, kBall6, false},
                                             });

    // A bull nose D10 R2 pocket corner: its fillet stands 2 mm at the edge.
    const Tool bull = cutter(10.0, 2, 2.0);
    const Toolpath pocket = path("Slot", bull, {rapid(30, 30, 10), feed(30, 30, -5), feed(50, 30, -5),
                                                feed(50, 50, -5), feed(30, 50, -5), feed(30, 30, -5),
                                                rapid(30, 30, 10)});
    expectDrops(pocket, {
                            {"the bull 1 mm above the floor at a corner", 30, 30, -4, bull, false},
                            {"a flat D10 there", 30, 30, -4, cutter(10.0), true},
                            {"a flat D10 above the fillets", 30, 30, -2.9, cutter(10.0), false},
                            {"the bull 0.05 mm inside the cut, 1 mm above", 30.05, 30.05, -4, bull, false},
                        });
}

TEST(MachinedStockTest, ArcsAndHelicesCutAlongTheirRealPath)
{
    // A half circle of radius 20 about (50,50) from (70,50) over the top to
    // (30,50): its chord runs 20 mm from the arc's crown.
    const Toolpath bend = path("Slot", kFlat6, {rapid(70, 50, 10), feed(70, 50, -3),
                                                arc(false, 30, 50, -3, 50, 50), rapid(30, 50, 10)});
    expectDrops(bend, {
                          {"the arc's crown", 50, 70, -2, kFlat6, false},
                          {"on the arc at 45 degrees", 50 + 20 * std::sqrt(0.5), 50 + 20 * std::sqrt(0.5), -2,
                           kFlat6, false},
                          {"the chord's middle", 50, 50, -2, kFlat6, true},
                          {"the lower half the arc did not turn through", 50, 30, -2, kFlat6, true},
                      });

    // A helix of radius 2 down to Z -4 and a full turn there bore a 10 mm
    // hole about (50,50).
    std::vector<Move> helix = {rapid(52, 50, 10), feed(52, 50, 0)};
    for (int turn = 1; turn <= 4; ++turn)
        helix.push_back(arc(true, 52, 50, -1.0 * turn, 50, 50));
    helix.push_back(arc(true, 52, 50, -4, 50, 50));
    helix.push_back(rapid(50, 50, 10));
    for (Move& m : helix)
        m.helix = m.isArc();
    expectDrops(path("Slot", kFlat6, helix), {
                                                 {"into the bore", 50, 50, -3, kFlat6, false},
                                                 {"a 9.9 mm cutter into the bore", 50, 50, -3.9, cutter(9.9), false},
                                                 {"a 10.1 mm cutter", 50, 50, -3, cutter(10.1), true},
                                                 {"below the last turn", 50, 50, -4.1, kFlat6, true},
                                             });
}

TEST(MachinedStockTest, SlopedRapidsAreFollowedAlongTheirWay)
{
    const std::vector<Toolpath> cut = {slot()};
    auto errorsWith = [&](const Move& from, const Move& to) {
        std::vector<Toolpath> program = cut;
        program.push_back(path("Drop", kFlat6, {rapid(from.position.x, from.position.y, 10), from, to}));
        return errorsOf(program).size();
    };
    // Down along the slot from above the stock: clear.
    EXPECT_EQ(errorsWith(rapid(10, 50, 5), rapid(40, 50, -2)), 0u);
    // Into the slot from beside it: through uncut stock on the way.
    EXPECT_EQ(errorsWith(rapid(30, 20, 5), rapid(30, 50, -2)), 1u);
    // Down the slot, then on through its end wall.
    EXPECT_EQ(errorsWith(rapid(40, 50, -1), rapid(70, 50, -2)), 1u);
}

TEST(MachinedStockTest, OnlyEndMillsOfKnownShapeCreditAnyCut)
{
    // Drills, engraving tools and cutters the project does not hold leave
    // an end the checks cannot know.
    for (const Tool& unknown : {cutter(6.0, kOtherCutterType), cutter(0.0)}) {
        Toolpath cut = slot(unknown);
        EXPECT_EQ(errorsOf({cut, path("Drop", kFlat6, dropTo(30, 50, -2))}).size(), 1u) << unknown.type;
    }

    // A drilling cycle still goes back down into its own hole in rapid.
    Toolpath peck = path("Holes", cutter(6.0, kOtherCutterType),
                         {rapid(50, 50, 5), feed(50, 50, -10), rapid(50, 50, 1), rapid(50, 50, -9)});
    peck.operationType = kDrillOperation;
    EXPECT_TRUE(errorsOf({peck}).empty());
    peck.moves.back().position.x += 0.2;
    EXPECT_EQ(errorsOf({peck}).size(), 1u);
}

namespace {

// The underside of a cutter at distance d from its axis, for the reference.
double underside(const Tool& tool, double d)
{
    const double r = tool.diameter / 2.0;
    const double corner = tool.type == 1 ? r : tool.type == 2 ? tool.cornerRadius : 0.0;
    if (d > r)
        return INFINITY;
    const double u = std::max(0.0, d - (r - corner));
    return corner - std::sqrt(std::max(0.0, corner * corner - u * u));
}

// Level cuts: the XY distance from a point to a line's or an arc's axis.
double distanceToMove(double x, double y, const Move& from, const Move& move)
{
    const Vec3 a = from.position;
    const Vec3 b = move.position;
    if (!move.isArc()) {
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        const double t = l2 > 0.0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(x - a.x - t * dx, y - a.y - t * dy);
    }
    const Vec3 c = move.center;
    const double start = std::atan2(a.y - c.y, a.x - c.x);
    double turned = std::atan2(y - c.y, x - c.x) - start;
    if (move.type == 2)
        turned = -turned;
    turned = std::fmod(turned + 8.0 * M_PI, 2.0 * M_PI);
    if (turned <= arcSweep(a, move))
        return std::fabs(std::hypot(x - c.x, y - c.y) - std::hypot(a.x - c.x, a.y - c.y));
    return std::min(std::hypot(x - a.x, y - a.y), std::hypot(x - b.x, y - b.y));
}

} // namespace

// How low a rapid may come straight down over the slot, after it and
// before it: found to within the tolerance, never below what the check
// refuses, and a rapid down to it passes the check before posting.
TEST(MachinedStockTest, RapidFloorIsWhereTheCheckStopsRefusing)
{
    const std::vector<Toolpath> program{slot(), path("Finish", kBall6, {})};
    vortak::model::Stock block;
    block.origin = {0, 0, 0};
    const struct {
        const char* what;
        double x, y, low;
        Tool tool;
        std::size_t path;
        double floor;
    } cases[] = {
        {"in the slot", 30, 50, -10, kFlat6, 1, -3.0},
        {"a ball in the slot", 30, 50, -10, kBall6, 1, -3.0},
        {"half over the slot's wall", 30, 53, -10, kFlat6, 1, 0.0},
        {"beside the stock", 200, 50, -10, kFlat6, 1, -10.0},
        {"above what it asks", 30, 50, -1, kFlat6, 1, -1.0},
        {"before the slot is cut", 30, 50, -10, kFlat6, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MachinedStock material(block, program);
        const double r = c.tool.diameter / 2.0;
        const double floor = material.rapidFloor(c.x, c.y, c.low, c.tool, r, c.path, 0);
        EXPECT_GE(floor, c.floor - MachinedStock::kTolerance);
        EXPECT_LE(floor, c.floor + MachinedStock::kTolerance);
        EXPECT_FALSE(material.rapidMeetsMaterial({c.x, c.y, 10}, {c.x, c.y, floor}, c.tool, r, c.path, 0));
        if (floor > c.low + MachinedStock::kTolerance) {
            EXPECT_TRUE(material.rapidMeetsMaterial({c.x, c.y, 10}, {c.x, c.y, floor - MachinedStock::kTolerance},
                                                    c.tool, r, c.path, 0));
        }
    }
    EXPECT_TRUE(errorsOf({slot(), path("Drop", kFlat6, dropTo(30, 50, -2.99))}).empty());
}

// Against a brute-force reference on random level cuts of random cutters:
// wherever a rapid's cutter, shrunk by the tolerance, dips below the
// material the earlier cuts left, the check refuses the rapid.
TEST(MachinedStockTest, NeverClearsARapidThatReachesIntoTheMaterial)
{
    std::mt19937 random(75);
    const auto uniform = [&random](double lo, double hi) { return lo + (hi - lo) * (random() / 4294967296.0); };
    const auto anyCutter = [&] {
        const int type = static_cast<int>(random() % 3);
        const double diameter = uniform(2.0, 10.0);
        return cutter(diameter, type, type == 2 ? uniform(0.2, diameter / 2.0) : 0.0);
    };
    int refused = 0, cleared = 0;
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        const Tool tool = anyCutter();
        const double level = uniform(-4.0, -1.0);
        std::vector<Move> moves = {rapid(50, 50, 10), feed(50, 50, level)};
        for (int k = 0; k < 6; ++k) {
            const Vec3 at = moves.back().position;
            if (random() % 2) {
                moves.push_back(feed(at.x + uniform(-8, 8), at.y + uniform(-8, 8), level));
            } else {
                const double cx = at.x + uniform(-5, 5), cy = at.y + uniform(-5, 5);
                const double r = std::hypot(at.x - cx, at.y - cy);
                const bool clockwise = random() % 2;
                const double end = std::atan2(at.y - cy, at.x - cx) + (clockwise ? -1 : 1) * uniform(0.3, 5.5);
                moves.push_back(arc(clockwise, cx + r * std::cos(end), cy + r * std::sin(end), level, cx, cy));
            }
        }
        const Toolpath cuts = path("Cuts", tool, moves);

        for (int drop = 0; drop < 4; ++drop) {
            const Tool probe = random() % 2 ? tool : anyCutter();
            const Vec3 near = moves[2 + random() % 5].position;
            const Vec3 end{near.x + uniform(-2, 2), near.y + uniform(-2, 2), level + uniform(-0.3, 1.5)};
            const Vec3 start = drop == 3 ? Vec3(end.x + uniform(-3, 3), end.y + uniform(-3, 3), 1.0)
                                         : Vec3(end.x, end.y, 10.0);
            const bool refusedHere = !errorsOf({cuts, path("Drop", probe, {rapid(start.x, start.y, 10),
                                                                             rapid(start.x, start.y, start.z),
                                                                             rapid(end.x, end.y, end.z)})})
                                          .empty();
            (refusedHere ? refused : cleared)++;

            // The reference: the shrunk cutter at points of its way, over a
            // 0.1 mm grid, against the exact floor of the level cuts.
            constexpr double kStep = 0.1;
            const double r = probe.diameter / 2.0 - MachinedStock::kTolerance;
            Tool shrunk = probe;
            shrunk.diameter = 2.0 * r;
            shrunk.cornerRadius = std::max(0.0, probe.cornerRadius - MachinedStock::kTolerance);
            const double x0 = std::max(0.0, std::min(start.x, end.x) - r), y0 = std::max(0.0, std::min(start.y, end.y) - r);
            const int columns = static_cast<int>((std::max(start.x, end.x) + r - x0) / kStep) + 1;
            const int rows = static_cast<int>((std::max(start.y, end.y) + r - y0) / kStep) + 1;
            std::vector<double> floor(static_cast<std::size_t>(columns) * rows, 0.0);
            for (int j = 0; j < rows; ++j) {
                for (int i = 0; i < columns; ++i) {
                    for (std::size_t k = 1; k < moves.size(); ++k) {
                        const double d = distanceToMove(x0 + kStep * i, y0 + kStep * j, moves[k - 1], moves[k]);
                        floor[j * columns + i] = std::min(floor[j * columns + i], level + underside(tool, d));
                    }
                }
            }
            bool meets = false;
            const bool straightDown = start.x == end.x && start.y == end.y;
            for (int step = straightDown ? 20 : 0; step <= 20 && !meets; ++step) {
                const Vec3 at = start + (end - start) * (step / 20.0);
                for (int j = 0; j < rows && !meets; ++j) {
                    for (int i = 0; i < columns && !meets; ++i) {
                        const double d = std::hypot(x0 + kStep * i - at.x, y0 + kStep * j - at.y);
                        const double bottom = at.z + MachinedStock::kTolerance + underside(shrunk, d);
                        meets = bottom < floor[j * columns + i] - 1e-4;
                    }
                }
            }
            if (meets) {
                EXPECT_TRUE(refusedHere) << "drop " << drop << " to (" << end.x << ", " << end.y << ", " << end.z
                                         << ")";
            }
        }
    }
    // Both answers occur, so the comparison means something.
    EXPECT_GT(refused, 20);
    EXPECT_GT(cleared, 20);
}

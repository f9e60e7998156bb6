// The check before posting on a plate machined as modelled, each operation
// made by its generator: every operation that follows the model passes,
// with each cutter shape, and the same operation run deeper or further in
// than the model is found, its deepest gouge named at the depth it runs
// too deep.
#include "platefixture.h"
#include "postfixtures.h"

#include <QString>

#include <cmath>
#include <functional>
#include <limits>

#include "post/partmesh.h"
#include "post/postverification.h"
#include "services/gouge_check.h"
#include "services/verification_summary.h"

using namespace platetest;

namespace {

const vortak::toolpath::Mesh3D& plateMesh()
{
    static const vortak::toolpath::Mesh3D mesh = [] {
        vortak::toolpath::Mesh3D m = cam::triangulatedFaces(cam::meshableCopy(plate()), cam::kPartMeshDeflection);
        m.buildIndex();
        return m;
    }();
    return mesh;
}

vortak::toolpath::GougeCheckResult gougesOf(const std::shared_ptr<cam::Operation>& op,
                                            const std::shared_ptr<cam::Tool>& tool)
{
    op->isDirty = false;
    const auto paths = cam::verificationToolpaths({op}, {tool});
    EXPECT_EQ(paths.size(), 1u);
    if (paths.empty())
        return {};
    vortak::toolpath::GougeCheckOptions options;
    options.chordError = cam::kPartMeshDeflection;
    const auto result = vortak::toolpath::GougeChecker::check(paths[0], plateMesh(), paths[0].tool, options);
    EXPECT_TRUE(result.isOk());
    return result.isOk() ? result.value() : vortak::toolpath::GougeCheckResult();
}

constexpr double kNotRun = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(PostPlateCheck, OperationsAsModelledPassAndTooDeepOrTooFarInAreFoundAtTheirDepth)
{
    const auto face = endMill("End Mill D16", 1, 16.0);
    const auto faceBull = bullNose("Bull Nose D16 R2", 2, 16.0, 2.0);
    const auto side = endMill("End Mill D10", 3, 10.0);
    const auto flat = endMill("End Mill D8", 4, 8.0);
    const auto bull = bullNose("Bull Nose D8 R1", 5, 8.0, 1.0);
    const auto ball = ballMill("Ball Mill D8", 6, 8.0);
    const auto drill68 = drill("Drill D6.8 118", 7, 6.8, 118.0);
    const auto drill10 = drill("Drill D10 140", 8, 10.0, 140.0);
    const auto vee = chamferMill("Chamfer Mill D10 90 tip 0.5", 9, 10.0, 90.0, 0.5);
    const auto spot = std::static_pointer_cast<cam::Tool>(
        numbered(std::make_shared<cam::SpotDrill>(), "Spot Drill D10 90", 10, 10.0));
    using Make = std::function<std::shared_ptr<cam::Operation>(double)>;
    const struct {
        const char* name;
        std::shared_ptr<cam::Tool> tool;
        Make make; // the operation as modelled, or that much deeper or further in
        double at01;
        double at2; // the depths named then
    } rows[] = {
        {"facing, flat", face, [&](double d) { return facing(face, d); }, 0.1, 2.0},
        {"facing, bull nose", faceBull, [&](double d) { return facing(faceBull, d); }, 0.1, 2.0},
        // 10 deep round the outline: 0.1 in, the thinned cutter reaches the
        // chamfer 0.93 under the top.
        {"outline, flat, further in", side, [&](double d) { return outline(side, d); }, 9.07, 10.0},
        {"pocket, flat", flat, [&](double d) { return pocket(flat, d); }, 0.1, 2.0},
        {"pocket, bull nose", bull, [&](double d) { return pocket(bull, d); }, 0.1, 2.0},
        {"pocket, ball", ball, [&](double d) { return pocket(ball, d); }, 0.1, 2.0},
        {"blind hole to its point, 118° drill", drill68, [&](double d) { return blindHole(drill68, d); }, 0.1, 2.0},
        {"through hole, 140° drill", drill10, [&](double) { return throughHole(drill10); }, kNotRun, kNotRun},
        {"chamfer, chamfer mill", vee, [&](double d) { return chamfer(vee, d); }, 0.1, 2.0},
        {"chamfer, spot drill", spot, [&](double d) { return chamfer(spot, d); }, 0.1, 2.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto modelled = row.make(0.0);
        ASSERT_FALSE(modelled->toolpath.empty());
        const auto clean = gougesOf(modelled, row.tool);
        EXPECT_EQ(clean.gougingMoves, 0) << clean.message;
        for (const auto& [offset, depth] : {std::pair{0.1, row.at01}, std::pair{2.0, row.at2}}) {
            if (std::isnan(depth))
                continue;
            const auto found = gougesOf(row.make(offset), row.tool);
            EXPECT_GT(found.gougingMoves, 0) << offset << " mm off";
            EXPECT_NEAR(found.deepestGouge, depth, 0.015) << offset << " mm off: " << found.message;
        }
    }
}


// Round the whole top outline, the cone keeps to the chamfer's planes at
// each corner and leaves the mitre standing.
TEST(PostPlateCheck, AChamferRoundTheWholeOutlineKeepsOffTheMitredCorners)
{
    const auto vee = chamferMill("Chamfer Mill D10 90 tip 0.5", 9, 10.0, 90.0, 0.5);
    const auto op = chamfer(vee, 0.0, true);
    ASSERT_FALSE(op->toolpath.empty());
    const auto found = gougesOf(op, vee);
    EXPECT_EQ(found.gougingMoves, 0) << found.message;
}

// Turned about the corner of the chamfer's upper edge, the 90° cone (its
// flank at the edge 2.25 out, 2 below) comes within 2.25 - sqrt(2) of the
// plate's corner, where its flank stands sqrt(2) - 1 under the chamfer's
// foot: the mitred corner is cut, and that is a gouge.
TEST(PostPlateCheck, AConeTurnedRoundTheChamfersCornerCutsIntoIt)
{
    const auto vee = chamferMill("Chamfer Mill D10 90 tip 0.5", 9, 10.0, 90.0, 0.5);
    auto op = heights(std::make_shared<cam::Contour3DOperation>(), "Chamfer", vee, 0.0, -1.0);
    using posttest::arc;
    using posttest::feed;
    using posttest::rapid;
    op->toolpath = {rapid(40, -1.25, 10), feed(40, -1.25, -2), feed(79, -1.25, -2),
                    arc(81.25, 1, -2, 79, 1, false), feed(81.25, 30, -2), rapid(81.25, 30, 10)};
    const auto found = gougesOf(op, vee);
    EXPECT_EQ(found.gougingMoves, 1) << found.message;
    EXPECT_NEAR(found.deepestGouge, std::sqrt(2.0) - 1.0, 0.005) << found.message;
    EXPECT_NEAR(found.deepestGougePoint.x, 79 + 2.25 / std::sqrt(2.0), 0.1);
}

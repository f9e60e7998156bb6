/*
 * Runs whole toolpaths through VerificationSummaryEngine::verify and checks the verdict, the
 * counts, the messages and the printed report. Each test builds toolpaths, a setup, a machine and,
 * where the part matters, a mesh; a null or empty mesh switches off the checks against the part.
 * Blocking errors make the result fail, while warnings leave it passed. In the messages operations
 * count from 1 and moves from 0, so the expected numbers follow the order of the moves in each
 * list.
 */
#include "services/verification_summary.h"

#include "tests/services/checkmoves.h"

#include <gtest/gtest.h>

using namespace vortak::simulation;
using namespace vortak::toolpath;
using vortak::core::Vec3;
using vortak::model::Fixture;
using vortak::model::MachineDefinition;
using MachineSetup = vortak::model::Setup;
using svctest::feed;
using svctest::rapid;

namespace {

// The stats are calculated once, here; a test that later changes the moves or the tool keeps the
// old length and time.
Toolpath named(const std::string& name, std::vector<Move> moves)
{
    Toolpath path;
    path.name = name;
    path.moves = std::move(moves);
    path.calculateStats(10000.0);
    return path;
}

// A contour as the generators make it: clearance 50, retract 5, stock top 0.
Toolpath contour(double rapidDownTo = 5.0)
{
    // The third move, number 2 in messages, is the rapid whose depth the caller picks. From there
    // the cutter plunges to Z -3 at feed, goes round the rectangle and retracts.
    Toolpath path = named("Contour", {rapid(0, 0, 50), rapid(10, 10, 50), rapid(10, 10, rapidDownTo),
                                      feed(10, 10, -3, 1), feed(90, 10, -3), feed(90, 60, -3),
                                      feed(10, 60, -3), feed(10, 10, -3), rapid(10, 10, 50)});
    path.topOfStock = 0.0;
    path.depth = -3.0;
    return path;
}

// Fits the stock to the paths, so its top follows their topOfStock; the rest of the setup keeps
// its defaults.
MachineSetup setupAround(const std::vector<Toolpath>& toolpaths)
{
    MachineSetup setup;
    setup.stock = stockAroundToolpaths(toolpaths);
    return setup;
}

// A plate 100 x 100 with its top at Z 0 and a 20 mm square hole in its
// middle down to a floor at Z -80.
Mesh3D plateWithHole()
{
    Mesh3D mesh;
    // Two triangles per rectangle, both counter-clockwise seen from above, so their normals point
    // up.
    auto quad = [&mesh](double x0, double y0, double x1, double y1, double z) {
        mesh.addTriangle(Triangle3D(Vec3(x0, y0, z), Vec3(x1, y0, z), Vec3(x1, y1, z)));
        mesh.addTriangle(Triangle3D(Vec3(x0, y0, z), Vec3(x1, y1, z), Vec3(x0, y1, z)));
    };
    // Four rectangles surround the hole and the fifth is its floor. The hole has no side walls, so
    // a tool meets the plate at its top face or at the floor.
    quad(0, 0, 100, 40, 0);
    quad(0, 60, 100, 100, 0);
    quad(0, 40, 40, 60, 0);
    quad(60, 40, 100, 60, 0);
    quad(40, 40, 60, 60, -80);
    mesh.buildIndex();
    return mesh;
}

// The round brackets matter: with braces this would be a string of two characters instead of 56
// equal signs.
const std::string kEquals(56, '=');
const std::string kDashes(56, '-');

} // namespace

TEST(VerificationSummaryTest, NothingToCheckPasses)
{
    const VerificationResult r = VerificationSummaryEngine::verify({}, MachineSetup(), MachineDefinition(), nullptr);
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.collisionCount, 0);
    EXPECT_EQ(r.gougeCount, 0);
    // A gouge count of 0 can also mean that nobody looked, and this flag tells the two apart; the
    // report then prints "not checked" instead of a number.
    EXPECT_FALSE(r.gougesChecked) << "without a part there is nothing to gouge";
    EXPECT_TRUE(r.safeHeightsValid);
    EXPECT_TRUE(r.machineTravelOk);
    EXPECT_TRUE(r.blockingErrors.empty());
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.machineName, "standard-vmc-3axis (VORTAK Kalder Industrial)");
    // The whole report is compared here once, so the other tests can look for single lines. With
    // no errors or warnings, neither section appears between the cycle time and the closing
    // notice.
    EXPECT_EQ(r.reportText, kEquals + "\n"
                                + "              VERIFICATION SUMMARY REPORT               \n" + kEquals + "\n"
                                + "Status: \u2713 PASSED (SAFE TO POST)\n"
                                + "Machine:                standard-vmc-3axis (VORTAK Kalder Industrial)\n"
                                + "Collisions Detected:    0\n"
                                + "Gouges Detected:        not checked\n"
                                + "Safe Heights Valid:     YES\n"
                                + "Machine Travel Limits:  OK\n"
                                + "Estimated Cycle Time:   0 seconds\n" + kDashes + "\n"
                                + "MANDATORY: CNC program must be verified by dry-run/simulation before cutting.\n"
                                + kEquals + "\n");
}

TEST(VerificationSummaryTest, OrdinaryContourPassesAndARapidIntoTheStockIsRefused)
{
    const std::vector<Toolpath> good = {contour()};
    const VerificationResult ok = VerificationSummaryEngine::verify(good, setupAround(good), MachineDefinition(), nullptr);
    EXPECT_TRUE(ok.passed) << ok.reportText;

    // The stock top is at Z 0, so a rapid down to -2 ends 2 mm inside uncut material, whereas the
    // default 5 stops above it.
    const std::vector<Toolpath> bad = {contour(-2.0)};
    const VerificationResult refused =
        VerificationSummaryEngine::verify(bad, setupAround(bad), MachineDefinition(), nullptr);
    EXPECT_FALSE(refused.passed);
    EXPECT_EQ(refused.collisionCount, 1);
    EXPECT_TRUE(refused.machineTravelOk);
    // An ASSERT, so that a missing message ends the test here instead of indexing an empty vector
    // below.
    ASSERT_EQ(refused.blockingErrors.size(), 1u);
    EXPECT_EQ(refused.blockingErrors[0],
              "Op #1 [Contour]: Rapid traverse G0 plunged directly into uncut stock material at Z=-2.000000 mm "
              "at move #2");
}

TEST(VerificationSummaryTest, FixtureClearanceAndTravelLimits)
{
    MachineSetup setup;
    setup.stock.origin = {0, 0, 0};
    // The safe height is 50 and 5 mm of clearance is required. A clamp 45 mm high just meets that,
    // while the next one at 45.5 leaves 4.5 mm and is refused. Both stand away from the paths, so
    // neither adds a collision.
    setup.fixtures.push_back(Fixture{"f1", "Low", Vec3(200, 200, 0), Vec3(210, 210, 45)});
    setup.fixtures.push_back(Fixture{"f2", "Vice", Vec3(-250, 150, 0), Vec3(-240, 160, 45.5)});

    std::vector<Toolpath> paths = {named("Face", {rapid(0, 0, 20), feed(10, 0, 0)}),
                                   named("Pocket", {rapid(0, 0, 20), feed(10, 0, 0)}),
                                   named("Contour", {rapid(0, 0, 20), feed(10, 0, 0), feed(20, 0, 0), feed(30, 0, 0),
                                                     feed(40, 0, 0), feed(50, 0, 0), feed(60, 0, 0), feed(320, 0, 0)})};
    const VerificationResult r = VerificationSummaryEngine::verify(paths, setup, MachineDefinition(), nullptr);
    EXPECT_FALSE(r.passed);
    EXPECT_FALSE(r.safeHeightsValid);
    EXPECT_FALSE(r.machineTravelOk);
    EXPECT_EQ(r.collisionCount, 0) << "leaving the travel is no collision";
    ASSERT_EQ(r.blockingErrors.size(), 2u);
    // The setup's own error comes before those of the operations.
    EXPECT_EQ(r.blockingErrors[0], "Setup FixtureSafeZ (50.000000 mm) is below required clearance for clamp 'Vice' "
                                   "(max Z: 45.500000 mm)");
    EXPECT_EQ(r.blockingErrors[1], "Op #3 [Contour]: X position (320.000000 mm) exceeds machine limit "
                                   "[-300.000000, 300.000000] at move #7");
    EXPECT_NE(r.reportText.find("Status: \u2717 FAILED (OUTPUT BLOCKED)\n"), std::string::npos);
    EXPECT_NE(r.reportText.find("Machine Travel Limits:  EXCEEDED\n"), std::string::npos);
    EXPECT_NE(r.reportText.find("Safe Heights Valid:     NO\n"), std::string::npos);
    EXPECT_NE(r.reportText.find("Collisions Detected:    0\n"), std::string::npos);
    EXPECT_NE(r.reportText.find(kDashes + "\nBLOCKING ERRORS (2):\n  * Setup FixtureSafeZ (50.000000 mm)"),
              std::string::npos);
    // The closing notice follows the last error directly, as there are no warnings to print.
    EXPECT_NE(r.reportText.find("at move #7\n" + kDashes + "\nMANDATORY: "), std::string::npos);
    EXPECT_EQ(r.reportText.find("WARNINGS"), std::string::npos);
}

TEST(VerificationSummaryTest, ChecksUseTheOperationsOwnCutter)
{
    // A clamp 9 mm beside the path: a 10 mm cutter clears it, a 20 mm one does not.
    MachineSetup setup;
    setup.stock.origin = {0, 0, 0};
    setup.fixtures.push_back(Fixture{"f", "Clamp", Vec3(0, 19, -20), Vec3(100, 30, 10)});
    // The cutter's centre runs at Y 10 and the clamp begins at Y 19. A radius of 5 mm leaves 4 mm
    // free, and a radius of 10 mm overlaps by 1 mm.
    Toolpath path = named("Contour", {rapid(0, 10, 40), feed(0, 10, -3), feed(100, 10, -3)});
    EXPECT_TRUE(VerificationSummaryEngine::verify({path}, setup, MachineDefinition(), nullptr).passed);
    path.tool.diameter = 20.0;
    const VerificationResult wide = VerificationSummaryEngine::verify({path}, setup, MachineDefinition(), nullptr);
    // The move along the clamp touches it as well, yet the clamp is reported once, at the first
    // move that hits it.
    ASSERT_EQ(wide.blockingErrors.size(), 1u);
    EXPECT_EQ(wide.blockingErrors[0], "Op #1 [Contour]: Tool collided with fixture/clamp 'Clamp' at move #1");

    // Holder check, down a 20 mm hole through a plate: the tool's own flute
    // and gauge lengths count.
    const Mesh3D plate = plateWithHole();
    // The hole reaches 10 mm from the tool's axis on each side, so cutter and shank, both 6 mm
    // wide, pass freely. With a gauge length of 500 mm the holder stays far above the plate.
    Toolpath deep = named("Deep", {rapid(50, 50, 30), feed(50, 50, -15)});
    deep.tool.diameter = 6.0;
    deep.tool.shankDiameter = 6.0;
    deep.tool.fluteLength = 13.0;
    deep.tool.gaugeLength = 500.0;
    EXPECT_TRUE(VerificationSummaryEngine::verify({deep}, MachineSetup(), MachineDefinition(), &plate).passed);
    // With the tip at -72 and a gauge length of 50, the holder's lower end sits at Z -22, below
    // the plate's top, and it is too wide for the hole. The tip is still 8 mm above the floor, so
    // there is no gouge.
    deep.moves.back().position.z = -72.0;
    deep.tool.gaugeLength = 50.0;
    const VerificationResult holder = VerificationSummaryEngine::verify({deep}, MachineSetup(), MachineDefinition(), &plate);
    EXPECT_EQ(holder.collisionCount, 1);
    EXPECT_EQ(holder.gougeCount, 0);
    ASSERT_EQ(holder.blockingErrors.size(), 1u);
    // The recommended gauge length is the 72 mm from the tip to the plate's top plus 2 mm. The
    // flute length stays at the tool's own 13 mm, since the shank hits nothing.
    EXPECT_EQ(holder.blockingErrors[0], "Op #1 [Deep]: Collision detected at move #1 (Holder collision) at "
                                        "(50, 50, 0). Recommended min flute length: 13 mm, min gauge length: 74 mm.");
}

TEST(VerificationSummaryTest, OneToolpathCanFailBothChecks)
{
    MachineSetup setup;
    setup.stock.origin = {0, 0, 20};
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    // This path ends with the rapid, so it brings the rapid error alone; the second path adds a
    // feed, and the checks against the part report that move.
    const Toolpath path = named("Pocket", {rapid(50, 50, 30), rapid(50, 50, -15)});
    // The feed ends where the rapid did. A move without length is still checked against the part.
    const Toolpath cut = named("Pocket", {rapid(50, 50, 30), rapid(50, 50, -15), feed(50, 50, -15)});
    const VerificationResult r = VerificationSummaryEngine::verify({path, cut}, setup, MachineDefinition(), &box);
    // One rapid collision from each path and one shank collision from the second. The gouge has
    // its own count and is not included.
    EXPECT_EQ(r.collisionCount, 3);
    EXPECT_EQ(r.gougeCount, 1) << "the feed 35 mm into the box";
    ASSERT_EQ(r.blockingErrors.size(), 4u);
    // Finding the text at position 0 is a starts-with test, which leaves the numbers at the end of
    // the message open. The errors come by operation, and within one the rapid comes before the
    // shank and the shank before the gouge.
    EXPECT_EQ(r.blockingErrors[1].rfind("Op #2 [Pocket]: Rapid traverse", 0), 0u);
    EXPECT_EQ(r.blockingErrors[2].rfind("Op #2 [Pocket]: Collision detected at move #2 (Shank collision)", 0), 0u);
    // The box's top is at Z 20 and the tip at -15, which makes the 35 mm.
    EXPECT_EQ(r.blockingErrors[3], "Op #2 [Pocket]: Gouge at move #2: the cutter runs 35.000 mm below the part's "
                                   "surface at (50.000, 50.000, -15.000); 1 move cuts into the part.");
    // An empty mesh runs no holder check.
    const Mesh3D empty;
    const VerificationResult none = VerificationSummaryEngine::verify({cut}, setup, MachineDefinition(), &empty);
    // What remains is the rapid into the stock, which needs no mesh.
    EXPECT_EQ(none.collisionCount, 1);
    EXPECT_FALSE(none.gougesChecked);
}

TEST(VerificationSummaryTest, CycleTimeIsTruncatedToWholeSeconds)
{
    // X 1000 lies beyond the default travel of 300, so this path does not pass; the cycle time is
    // reported all the same, and this test looks at nothing else.
    Toolpath path = named("Long", {feed(0, 0, 0), feed(1000, 0, 0)});
    ASSERT_EQ(path.stats.estimatedTime, 1000.0 / (500.0 / 60.0));
    MachineSetup setup;
    setup.stock.origin = {0, 0, -100};
    const VerificationResult r = VerificationSummaryEngine::verify({path}, setup, MachineDefinition(), nullptr);
    EXPECT_NEAR(r.estimatedCycleTime, 120.0, 1e-9);
    // In doubles 1000 / (500 / 60) comes out just under 120, and cutting off the fraction leaves
    // 119. Rounding, or a different order of division, would print 120.
    EXPECT_NE(r.reportText.find("Estimated Cycle Time:   119 seconds\n"), std::string::npos);
}

TEST(VerificationSummaryTest, NamesTheMachineThatWasChecked)
{
    MachineDefinition grbl;
    grbl.id = "grbl-desktop-router";
    grbl.vendor = "Generic Open-Source";
    grbl.model = "Desktop 3-Axis Router (Grbl 1.1)";
    const VerificationResult r = VerificationSummaryEngine::verify({}, MachineSetup(), grbl, nullptr);
    EXPECT_EQ(r.machineName, "grbl-desktop-router (Generic Open-Source Desktop 3-Axis Router (Grbl 1.1))");
    EXPECT_NE(r.reportText.find("Machine:                grbl-desktop-router ("), std::string::npos);
    grbl.vendor.clear();
    grbl.model.clear();
    // With neither vendor nor model the name is the bare id, without empty brackets.
    EXPECT_EQ(VerificationSummaryEngine::machineName(grbl), "grbl-desktop-router");
}

TEST(VerificationSummaryTest, GougesAreCountedPerMoveAndLeftOutWhereTheControllerOffsetsTheCutter)
{
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    MachineSetup setup;
    setup.stock.origin = {0, 0, 20};
    // The box's top is at Z 20. The plunge to 15 and the cut along at 15 go into it, and the last
    // move counts too because it starts inside, although it ends above the top.
    Toolpath into = named("Pocket", {rapid(10, 10, 30), feed(10, 10, 15), feed(60, 10, 15), feed(60, 10, 25)});
    const VerificationResult gouged = VerificationSummaryEngine::verify({into}, setup, MachineDefinition(), &box);
    EXPECT_TRUE(gouged.gougesChecked);
    EXPECT_EQ(gouged.gougeCount, 3);
    EXPECT_NE(gouged.reportText.find("Gouges Detected:        3\n"), std::string::npos) << gouged.reportText;

    // With G41/G42 the programmed path is not where the cutter runs.
    into.moves[1].compStart = true;
    // The flag on a single move takes the whole operation out of the gouge check, so the count
    // drops from 3 to 0 and one warning says why.
    const VerificationResult offset = VerificationSummaryEngine::verify({into}, setup, MachineDefinition(), &box);
    EXPECT_EQ(offset.gougeCount, 0);
    ASSERT_EQ(offset.warnings.size(), 1u);
    EXPECT_EQ(offset.warnings[0], "Op #1 [Pocket]: gouges not checked: the controller offsets the cutter (G41/G42).");
}

// An operation that cuts into the model by design is left out of the gouge
// check with one line saying why; its shank and holder are still checked.
// Operations are named by their number in the list when it is known.
TEST(VerificationSummaryTest, CutsMadeByDesignAreLeftOutAndOperationsGoByTheirNumberInTheList)
{
    const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    MachineSetup setup;
    setup.stock.origin = {0, 0, 20};
    // Runs 0.2 mm below the box's top, which would otherwise count as a gouge.
    Toolpath engraving = named("Engraving", {rapid(10, 10, 30), feed(10, 10, 19.8), feed(60, 10, 19.8)});
    // The reason is printed as given after "gouges not checked: ", so it has to read as the end of
    // that sentence. Setting it is also what turns the check off.
    engraving.cutsPartByDesign = "an engraving cuts the part's surface by design.";
    // Replaces the position in the list passed to verify, which would make this operation number
    // 1.
    engraving.listNumber = 7;
    engraving.tool.gaugeLength = 500.0;
    const VerificationResult r = VerificationSummaryEngine::verify({engraving}, setup, MachineDefinition(), &box);
    // Leaving out the gouge check gives a warning, and a warning does not block the output.
    EXPECT_TRUE(r.passed) << r.reportText;
    EXPECT_EQ(r.gougeCount, 0);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"Op #7 [Engraving]: gouges not checked: an engraving cuts the "
                                                   "part's surface by design."});

    // 30 mm deep with 30 mm of flutes and the holder 40 mm up: the shank
    // meets the top, the gouge goes unchecked.
    engraving.moves = {rapid(10, 10, 30), feed(10, 10, -15), feed(60, 10, -15)};
    // Flutes of 30 mm from a tip at -15 end at Z 15, so the shank begins 5 mm below the box's top.
    engraving.tool.fluteLength = 30.0;
    const VerificationResult deep = VerificationSummaryEngine::verify({engraving}, setup, MachineDefinition(), &box);
    EXPECT_EQ(deep.gougeCount, 0);
    // The cut along X runs at the same depth, but the operation gets one collision message, for
    // the first move that hits.
    ASSERT_EQ(deep.blockingErrors.size(), 1u);
    EXPECT_EQ(deep.blockingErrors[0].rfind("Op #7 [Engraving]: Collision detected at move #1 (Shank collision)", 0),
              0u)
        << deep.blockingErrors[0];
}

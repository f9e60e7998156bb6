// The facing, pocket and engraving cut parameters, the Adjustments page and
// the floor allowance reaching the generators.
#include "pagetesting.h"

#include <QSignalSpy>
#include <QSpinBox>

#include <algorithm>

#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/engravinggenerator.h"
#include "cam/generation2d/facinggenerator.h"
#include "cam/generation2d/pocketgenerator.h"
#include "cam/model/stock.h"
#include "document/operationrecords.h"
#include "ui/calculatorspinbox.h"

using namespace dialogtest;
using cam::OperationType;
using cam::ToolType;

namespace {

// Runs the facing, pocket, engraving and contour operations from dialog input to generated moves.
// The tests find rows by label, set them, call generate and then check the operation's fields, the
// reopened dialog or the path made by the matching generator. Expected coordinates follow from the
// rectangle given to withCutter and a 10 mm cutter. Input out of range is corrected when a dialog
// opens, but the operation itself changes only once the dialog accepts.
class MillPagesTest : public PageTest {
protected:
    // Gives the operation a rectangle and an end mill of its own. The path tests count on the
    // tool's diameter being 10, so half of it, 5, is the cutter radius in their expected
    // positions.
    std::shared_ptr<cam::Operation> withCutter(OperationType type, double width, double height)
    {
        auto op = makeOperation(type);
        op->geometry = rectangle(width, height);
        op->toolId = addProjectTool(ToolType::EndMill, 1, "Flat 10")->id;
        return op;
    }
};

// Checks the shown defaults, and that the Adjustments entry and its page in the stack share index
// 3. A page added to only one of the two would make the list open the wrong page.
TEST_F(MillPagesTest, FacingOpensWithItsDefaultsAndAdjustmentsAtRowThree)
{
    cam::CamOperationDialog dialog(makeOperation(OperationType::Facing), &canvas);
    EXPECT_EQ(pageNames(dialog)[3], "Adjustments");
    EXPECT_EQ(combo(dialog, "Cutting method:")->currentText(), "Zigzag");
    EXPECT_EQ(combo(dialog, "Cut direction:")->currentText(), "Climb");
    EXPECT_DOUBLE_EQ(number(dialog, "Roughing angle:")->value(), 0.0);
    EXPECT_DOUBLE_EQ(number(dialog, "Stepover distance:")->value(), 70.0);
    EXPECT_DOUBLE_EQ(number(dialog, "Stock to leave on floors:")->value(), 0.0);
    showPage(dialog, "Adjustments");
    EXPECT_EQ(dialog.findChild<QStackedWidget*>()->currentIndex(), 3);
    const QStringList labels{"Across overlap:", "Along overlap:", "Approach distance:", "Exit distance:"};
    const double defaults[] = {50, 110, 50, 50};
    // Labels and defaults are matched by position, so the two lists must keep the same order.
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, labels[i])->value(), defaults[i]) << i;
    bool titled = false;
    for (QLabel* label : dialog.findChild<QStackedWidget*>()->widget(3)->findChildren<QLabel*>())
        titled = titled || label->text() == "Adjustments";
    EXPECT_TRUE(titled);
}

// Chooses values that make the path easy to work out by hand, checks what was stored, then
// generates and follows each cutting move.
TEST_F(MillPagesTest, FacingRoundTripDrivesTheGenerator)
{
    auto op = withCutter(OperationType::Facing, 40, 20);
    op->isDirty = false;
    auto facing = std::static_pointer_cast<cam::FacingOperation>(op);
    cam::CamOperationDialog dialog(op, &canvas);
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    choose(combo(dialog, "Cutting method:"), "One way");
    choose(combo(dialog, "Cut direction:"), "Conventional");
    number(dialog, "Roughing angle:")->setValue(90);
    number(dialog, "Stepover distance:")->setValue(50);
    number(dialog, "Stock to leave on floors:")->setValue(0.5);
    showPage(dialog, "Adjustments");
    // With the overlaps and the approach and exit distances at zero, the passes start and end
    // exactly on the rectangle's edges.
    for (const char* label : {"Across overlap:", "Along overlap:", "Approach distance:", "Exit distance:"})
        field<QDoubleSpinBox>(dialog, label)->setValue(0);
    heights(dialog, 20, 10, 5, 0, -1);
    generate(dialog);

    ASSERT_TRUE(requests.empty());
    EXPECT_EQ(generated.count(), 1);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(facing->style, 1);
    EXPECT_FALSE(facing->climbMilling);
    EXPECT_DOUBLE_EQ(facing->passAngle, 90);
    // Facing stores the stepover as a fraction, so the 50 in the field becomes 0.5 and turns back
    // into 50 in the reopened dialog. A pocket stores the percentage itself.
    EXPECT_DOUBLE_EQ(facing->stepoverPercentage, 0.5);
    EXPECT_DOUBLE_EQ(facing->stockToLeave, 0.5);
    for (double overlap : {facing->acrossOverlap, facing->alongOverlap, facing->approachDistance,
                           facing->exitDistance})
        EXPECT_DOUBLE_EQ(overlap, 0.0);
    EXPECT_TRUE(facing->useStockBoundingBox);
    cam::CamOperationDialog reopened(op, &canvas);
    EXPECT_DOUBLE_EQ(number(reopened, "Stepover distance:")->value(), 50.0);

    cam::FacingGenerator::generate(facing, canvas.document->getDocumentTool(op->toolId), cam::Stock());
    const cam::Toolpath& path = op->toolpath;
    // Seven passes of five moves each. The count is fatal because front and back are read right
    // after it.
    ASSERT_EQ(path.size(), 35u);
    EXPECT_TRUE(path.front().rapid);
    // The first pass lies one cutter radius inside the left edge, so X is 5, and the path starts
    // there at the clearance height of 20.
    EXPECT_NEAR(path.front().position.x, 5, 1e-9);
    EXPECT_NEAR(path.front().position.y, 0, 1e-9);
    EXPECT_NEAR(path.front().position.z, 20, 1e-9);
    EXPECT_TRUE(path.back().rapid);
    EXPECT_NEAR(path.back().position.x, 35, 1e-9);
    EXPECT_NEAR(path.back().position.y, 20, 1e-9);
    EXPECT_NEAR(path.back().position.z, 20, 1e-9);
    std::vector<double> passX;
    for (const cam::ToolpathMove& move : path) {
        if (!move.rapid && !move.isPlunge) {
            // The depth of -1 plus the floor allowance of 0.5 leaves the cut at -0.5.
            EXPECT_NEAR(move.position.z, -0.5, 1e-9);
            // An angle of 90 turns the passes along Y, and one way milling makes each of them end
            // on the same side, at Y 20. A zigzag would end every second pass at 0.
            EXPECT_NEAR(move.position.y, 20, 1e-9);
            passX.push_back(move.position.x);
        }
    }
    // Half of the 10 mm cutter gives steps of 5. From X 5 to 35 that is seven passes, and the
    // cutter's edges reach 0 and 40, the full width. The exact vector comparison works because
    // these are whole numbers.
    EXPECT_EQ(passX, (std::vector<double>{5, 10, 15, 20, 25, 30, 35}));
}

TEST_F(MillPagesTest, FacingClampsStoredValuesAndRefusesUnsafePlanes)
{
    auto op = withCutter(OperationType::Facing, 40, 20);
    auto facing = std::static_pointer_cast<cam::FacingOperation>(op);
    // Three values outside the accepted ranges: 0.005 is half a percent and rises to the minimum
    // of 1 %, stored as 0.01; 600 falls to 500; and the unknown style 9 falls back to the first
    // one, Zigzag.
    facing->stepoverPercentage = 0.005;
    facing->acrossOverlap = 600;
    facing->style = 9;
    {
        cam::CamOperationDialog dialog(op, &canvas);
        EXPECT_DOUBLE_EQ(number(dialog, "Stepover distance:")->value(), 1.0);
        EXPECT_EQ(combo(dialog, "Cutting method:")->currentText(), "Zigzag");
        showPage(dialog, "Adjustments");
        EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Across overlap:")->value(), 500.0);
        generate(dialog);
        ASSERT_TRUE(requests.empty());
        EXPECT_DOUBLE_EQ(facing->stepoverPercentage, 0.01);
        EXPECT_DOUBLE_EQ(facing->acrossOverlap, 500.0);
        EXPECT_EQ(facing->style, 0);
    }

    // The accepted dialog above marked the operation dirty, so the flag is cleared before checking
    // that a refusal leaves it alone.
    op->isDirty = false;
    const double feed = op->feedHeight, retract = op->retractHeight;
    cam::CamOperationDialog dialog(op, &canvas);
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    dialog.show();
    // Retract 25 below feed 30 breaks the order. Facing does use the feed plane, so unlike on the
    // drill page it takes part in the check.
    heights(dialog, NAN, 25, 30, NAN, NAN);
    generate(dialog);
    expectRefusal("Unsafe Z planes: require Clearance >= Retract >= Feed Plane >= Top of Stock. Check resolved "
                  "absolute Z values.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(generated.count(), 0);
    EXPECT_FALSE(op->isDirty);
    EXPECT_DOUBLE_EQ(op->feedHeight, feed);
    EXPECT_DOUBLE_EQ(op->retractHeight, retract);
}

// Checks the defaults first and then the rows that depend on the style: the pass angle belongs to
// Zig-Zag alone, and the two trochoidal rows to Dynamic Motion alone.
TEST_F(MillPagesTest, PocketOpensWithItsDefaultsAndStyleRows)
{
    cam::CamOperationDialog dialog(makeOperation(OperationType::Pocket), &canvas);
    QComboBox* style = combo(dialog, "Cutting Method / Style:");
    EXPECT_EQ(style->currentText(), "Concentric (Parallel Spiral)");
    QDoubleSpinBox* stepover = number(dialog, "Stepover Percentage:");
    EXPECT_DOUBLE_EQ(stepover->value(), 60.0);
    EXPECT_EQ(stepover->toolTip(), "True Spiral limits the effective stepover to 45% of tool diameter to preserve "
                                   "coverage around narrow branches.");
    QComboBox* direction = combo(dialog, "Cut Direction:");
    EXPECT_EQ(direction->currentText(), "Climb");
    EXPECT_EQ(direction->toolTip(), "Zig-Zag raster strokes alternate directions. This setting controls its "
                                    "perimeter pass and the direction of Spiral and Dynamic loops.");
    EXPECT_DOUBLE_EQ(number(dialog, "Stock to leave on walls:")->value(), 0.2);
    EXPECT_DOUBLE_EQ(number(dialog, "Stock to leave on floors:")->value(), 0.0);
    bool heading = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        heading = heading || label->text() == "<b>Wall Finish Pass</b>";
    EXPECT_TRUE(heading);
    EXPECT_FALSE(check(dialog, "Enable Wall Finish Pass")->isChecked());
    EXPECT_DOUBLE_EQ(number(dialog, "Finish Allowance / Stepover:")->value(), 0.2);
    EXPECT_EQ(cut<QSpinBox>(dialog, "Number of Finish Passes:")->value(), 1);
    EXPECT_TRUE(check(dialog, "Finish at Final Depth Only")->isChecked());
    EXPECT_TRUE(check(dialog, "Use Lead In / Lead Out for Finish")->isChecked());
    QDoubleSpinBox* lead = number(dialog, "Finish Lead Arc Radius:");
    EXPECT_DOUBLE_EQ(lead->value(), 50.0);
    EXPECT_EQ(lead->suffix(), " % (Tool Dia)");
    EXPECT_EQ(combo(dialog, "Finish Compensation Method:")->currentText(), "Wear (G41/G42)");

    QDoubleSpinBox* angle = number(dialog, "Pass Angle:");
    QDoubleSpinBox* step = number(dialog, "Trochoidal Step (%):");
    QDoubleSpinBox* width = number(dialog, "Trochoidal Width (%):");
    struct Case {
        const char* style;
        bool angle, trochoidal;
    };
    // The Zig-Zag and Dynamic cases are each followed by a style that hides their rows again, so
    // both showing and hiding are covered.
    const Case cases[] = {{"Concentric (Parallel Spiral)", false, false},
                          {"Zig-Zag (Parallel Linear)", true, false},
                          {"Dynamic Motion (High-Speed Trochoidal)", false, true},
                          {"True Spiral (Continuous)", false, false}};
    for (const Case& c : cases) {
        choose(style, c.style);
        EXPECT_EQ(rowShown(angle), c.angle) << c.style;
        EXPECT_EQ(rowShown(step), c.trochoidal) << c.style;
        EXPECT_EQ(rowShown(width), c.trochoidal) << c.style;
    }
}

// Sets a Zig-Zag pocket, checks that it is stored and shown again, then tests the generated moves
// against the inset walls and looks for the first two rows.
TEST_F(MillPagesTest, PocketRoughingRoundTripZigZagsInsideTheWalls)
{
    auto op = withCutter(OperationType::Pocket, 60, 40);
    op->isDirty = false;
    auto pocket = std::static_pointer_cast<cam::PocketOperation>(op);
    cam::CamOperationDialog dialog(op, &canvas);
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    QComboBox* style = combo(dialog, "Cutting Method / Style:");
    choose(style, "Zig-Zag (Parallel Linear)");
    number(dialog, "Pass Angle:")->setValue(90);
    number(dialog, "Stepover Percentage:")->setValue(50);
    number(dialog, "Stock to leave on walls:")->setValue(0.5);
    // Leaving Zig-Zag hides the pass angle. Coming back must still offer the 90 entered before,
    // which the stored passAngle proves below.
    choose(style, "Concentric (Parallel Spiral)");
    choose(style, "Zig-Zag (Parallel Linear)");
    heights(dialog, 20, 10, 5, 0, -2);
    generate(dialog);

    ASSERT_TRUE(requests.empty());
    EXPECT_EQ(generated.count(), 1);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(pocket->style, 1);
    EXPECT_DOUBLE_EQ(pocket->passAngle, 90);
    // Kept as a percentage here, not as the fraction that facing uses.
    EXPECT_DOUBLE_EQ(pocket->stepoverPercentage, 50);
    EXPECT_DOUBLE_EQ(pocket->stockToLeaveWalls, 0.5);
    cam::CamOperationDialog reopened(op, &canvas);
    EXPECT_EQ(combo(reopened, "Cutting Method / Style:")->currentText(), "Zig-Zag (Parallel Linear)");
    EXPECT_DOUBLE_EQ(number(reopened, "Pass Angle:")->value(), 90);

    cam::PocketGenerator::generate(pocket, canvas.document->getDocumentTool(op->toolId));
    std::vector<cam::ToolpathMove> feeds;
    for (const cam::ToolpathMove& move : op->toolpath) {
        // Only feed moves at the final depth of -2 are of interest. Plunges, rapids and moves on
        // other levels would break up the pairs compared below.
        if (move.rapid || move.isPlunge || std::abs(move.position.z + 2) > 1e-6)
            continue;
        // The tool centre stays one radius plus the wall stock from each wall: 5 + 0.5 = 5.5. In
        // the 60 by 40 pocket that limits X to 54.5 and Y to 34.5.
        EXPECT_GE(move.position.x, 5.5 - 1e-6);
        EXPECT_LE(move.position.x, 54.5 + 1e-6);
        EXPECT_GE(move.position.y, 5.5 - 1e-6);
        EXPECT_LE(move.position.y, 34.5 + 1e-6);
        feeds.push_back(move);
    }
    // The rows run along Y: the first from (52, 5.5) up, the next at 47 down.
    bool first = false, second = false;
    // A move stores only its end point, so a row is recognised from two neighbours in feeds. The
    // step from 52 to 47 is 50 % of the 10 mm cutter, and 52 lies half a step inside the limit of
    // 54.5.
    for (std::size_t i = 1; i < feeds.size(); ++i) {
        const cam::MovePoint& a = feeds[i - 1].position;
        const cam::MovePoint& b = feeds[i].position;
        first = first || (std::abs(a.x - 52) < 1e-6 && std::abs(b.x - 52) < 1e-6 && std::abs(a.y - 5.5) < 1e-6 &&
                          std::abs(b.y - 34.5) < 1e-6);
        second = second || (std::abs(a.x - 47) < 1e-6 && std::abs(b.x - 47) < 1e-6 &&
                            std::abs(a.y - 34.5) < 1e-6 && std::abs(b.y - 5.5) < 1e-6);
    }
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

// Stores two finish passes, counts their lead arcs and compensation marks under both compensation
// methods, and then sends the operation through its project record into a new dialog.
TEST_F(MillPagesTest, PocketWallFinishRoundTripSurvivesTheProjectRecord)
{
    auto op = withCutter(OperationType::Pocket, 60, 40);
    auto pocket = std::static_pointer_cast<cam::PocketOperation>(op);
    cam::CamOperationDialog dialog(op, &canvas);
    number(dialog, "Stock to leave on walls:")->setValue(0.2);
    check(dialog, "Enable Wall Finish Pass")->setChecked(true);
    number(dialog, "Finish Allowance / Stepover:")->setValue(0.3);
    cut<QSpinBox>(dialog, "Number of Finish Passes:")->setValue(2);
    number(dialog, "Finish Lead Arc Radius:")->setValue(30);
    choose(combo(dialog, "Finish Compensation Method:"), "Computer (Pre-offset)");
    heights(dialog, 20, 10, 5, 0, -2);
    generate(dialog);

    ASSERT_TRUE(requests.empty());
    EXPECT_TRUE(pocket->finishWalls);
    EXPECT_DOUBLE_EQ(pocket->finishWallAllowance, 0.3);
    EXPECT_EQ(pocket->finishWallPasses, 2);
    EXPECT_TRUE(pocket->finishAtFinalDepthOnly);
    EXPECT_TRUE(pocket->finishUseLeadInOut);
    // The page has a single radius row, and accepting the dialog writes it to both the lead-in and
    // the lead-out.
    EXPECT_DOUBLE_EQ(pocket->finishLeadInRadiusPercent, 30);
    EXPECT_DOUBLE_EQ(pocket->finishLeadOutRadiusPercent, 30);
    EXPECT_EQ(pocket->finishCompensation, 0);

    const std::shared_ptr<cam::Tool> cutter = canvas.document->getDocumentTool(op->toolId);
    // Runs the same pocket with Computer as 0 and Wear as 1. The flag is set directly on the
    // operation, so the other finish settings stay as the dialog stored them.
    for (int compensation : {0, 1}) {
        pocket->finishCompensation = compensation;
        cam::PocketGenerator::generate(pocket, cutter);
        // Finish loops: arcs of radius 3 (30 % of 10) enter and leave them.
        double minX = 1e9;
        int leadArcs = 0, starts = 0, ends = 0;
        for (const cam::ToolpathMove& move : op->toolpath) {
            // A lead arc is recognised by its radius alone, within 0.01 of 3.
            if (move.isArc && std::hypot(move.position.x - move.center.x, move.position.y - move.center.y) > 2.99 &&
                std::hypot(move.position.x - move.center.x, move.position.y - move.center.y) < 3.01)
                ++leadArcs;
            // Arcs are left out so that the smallest X comes from the straight cuts along the wall
            // and not from a lead.
            if (!move.rapid && !move.isArc)
                minX = std::min(minX, move.position.x);
            // The flags are bools and add 1 for each move that switches compensation on or off.
            starts += move.compStart;
            ends += move.compEnd;
        }
        // Two finish passes, each with one arc in and one out, give four. The number does not
        // depend on the compensation method.
        EXPECT_EQ(leadArcs, 4) << compensation;
        // Under Wear each of the two passes switches the cutter compensation on and off once.
        // Under Computer the offset is already in the coordinates, so no move carries a mark.
        EXPECT_EQ(starts, compensation == 1 ? 2 : 0);
        EXPECT_EQ(ends, compensation == 1 ? 2 : 0);
        if (compensation == 0) {
            // The stock left on the walls remains after finishing: the cutter radius 5 plus 0.2
            // puts the outermost centre line at 5.2.
            EXPECT_NEAR(minX, 5.2, 1e-6);
        }
    }

    // The loop ends with 1. Setting 0 again makes the record carry Computer, the method the new
    // dialog is expected to show.
    pocket->finishCompensation = 0;
    const QJsonObject record = core::writeOperationRecord(*op);
    QSet<QString> usedIds;
    const std::shared_ptr<cam::Operation> read = core::readOperationRecord(record, core::OperationReadContext(), usedIds);
    // Fatal, because the dialog opened next works on the object that was read, not on the
    // original.
    ASSERT_NE(read, nullptr);
    cam::CamOperationDialog reread(read, &canvas);
    EXPECT_TRUE(check(reread, "Enable Wall Finish Pass")->isChecked());
    EXPECT_DOUBLE_EQ(number(reread, "Finish Allowance / Stepover:")->value(), 0.3);
    EXPECT_EQ(cut<QSpinBox>(reread, "Number of Finish Passes:")->value(), 2);
    EXPECT_DOUBLE_EQ(number(reread, "Finish Lead Arc Radius:")->value(), 30);
    EXPECT_EQ(combo(reread, "Finish Compensation Method:")->currentText(), "Computer (Pre-offset)");
}

// Covers a stored stepover below the minimum along with a refused and then an accepted dialog, to
// show when the corrected value reaches the operation.
TEST_F(MillPagesTest, PocketClampsTheStepoverAndRefusesADepthAboveTheStock)
{
    auto op = withCutter(OperationType::Pocket, 60, 40);
    auto pocket = std::static_pointer_cast<cam::PocketOperation>(op);
    pocket->stepoverPercentage = 0.5;
    cam::CamOperationDialog dialog(op, &canvas);
    EXPECT_DOUBLE_EQ(number(dialog, "Stepover Percentage:")->value(), 1.0);
    op->isDirty = false;
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    dialog.show();
    // The depth of 1 lies above the top of stock at 0.5, while the upper planes are in order, so
    // only the depth rule can refuse.
    heights(dialog, 20, 10, 5, 0.5, 1);
    generate(dialog);
    expectRefusal("Absolute final Depth must not exceed Top of Stock. Choose a relative reference explicitly when "
                  "needed.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(generated.count(), 0);
    EXPECT_FALSE(op->isDirty);
    // The field already shows 1, but the refused dialog must not write it, so the stored 0.5 is
    // still there.
    EXPECT_DOUBLE_EQ(pocket->stepoverPercentage, 0.5);

    // Drops the earlier refusal, which would otherwise fail the empty check after the second
    // attempt.
    requests.clear();
    // NAN skips a plane, so 20, 10 and 5 stay from the first attempt and only the top and the
    // depth are corrected.
    heights(dialog, NAN, NAN, NAN, 0, -2);
    generate(dialog);
    ASSERT_TRUE(requests.empty());
    EXPECT_DOUBLE_EQ(pocket->stepoverPercentage, 1.0);
}

// The allowance of 0.5 lifts the floor from -5 to -4.5, and the levels must be divided over that
// reduced depth. Cutting to -5 first and lifting the last level alone would give other numbers.
TEST_F(MillPagesTest, FloorAllowanceEndsEveryLevelAboveTheFloor)
{
    struct Case {
        OperationType type;
        bool depthCuts;
        std::vector<double> levels;
    };
    // With a maximum step of 2, the pocket splits 4.5 into three equal steps of 1.5, as two steps
    // would be 2.25 each. The contour takes full steps of 2 and leaves the remaining 0.5 for the
    // last. Without depth cuts there is one level at the floor.
    const Case cases[] = {{OperationType::Pocket, true, {-1.5, -3.0, -4.5}},
                          {OperationType::Pocket, false, {-4.5}},
                          {OperationType::Contour, true, {-2.0, -4.0, -4.5}}};
    for (const Case& c : cases) {
        auto op = withCutter(c.type, 60, 40);
        cam::CamOperationDialog dialog(op, &canvas);
        if (c.type == OperationType::Pocket)
            choose(combo(dialog, "Cutting Method / Style:"), "Zig-Zag (Parallel Linear)");
        number(dialog, "Stock to leave on floors:")->setValue(0.5);
        heights(dialog, 20, 10, 5, 0, -5);
        check(dialog, "Enable Depth Cuts")->setChecked(c.depthCuts);
        // Also set when depth cuts are off, where it must not add any levels.
        field<QDoubleSpinBox>(dialog, "Max Rough Step:")->setValue(2);
        generate(dialog);
        ASSERT_TRUE(requests.empty());

        const std::shared_ptr<cam::Tool> cutter = canvas.document->getDocumentTool(op->toolId);
        if (c.type == OperationType::Pocket)
            cam::PocketGenerator::generate(std::static_pointer_cast<cam::PocketOperation>(op), cutter);
        else
            cam::ContourGenerator::generate(std::static_pointer_cast<cam::ContourOperation>(op), cutter);
        std::vector<double> cutLevels;
        for (double z : feedLevels(op->toolpath)) {
            // Feeds above the stock top, such as an approach, are not cutting levels and would
            // spoil the count.
            if (z < 0.0)
                cutLevels.push_back(z);
        }
        ASSERT_EQ(cutLevels.size(), c.levels.size()) << static_cast<int>(c.type);
        for (std::size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_NEAR(cutLevels[i], c.levels[i], 1e-9) << static_cast<int>(c.type) << " level " << i;
        // This covers rapids and plunges too, so no move of any kind may go below the raised
        // floor.
        for (const cam::ToolpathMove& move : op->toolpath)
            EXPECT_GE(move.position.z, -4.5 - 1e-9);
    }
}

TEST_F(MillPagesTest, EveryFacingOptionReachesTheGenerator)
{
    auto op = withCutter(OperationType::Facing, 40, 20);
    const Edit base = [](cam::CamOperationDialog& d) {
        // The base uses One way so that choosing Zigzag in the first option is a real change.
        choose(combo(d, "Cutting method:"), "One way");
        heights(d, 20, 10, 5, 0, -1);
    };
    // Builds an edit for a row on the Adjustments page, which is opened first. Label and value are
    // captured by copy because the edit runs after this helper has returned.
    auto percent = [](const char* label, double value) {
        return [label, value](cam::CamOperationDialog& d) {
            showPage(d, "Adjustments");
            field<QDoubleSpinBox>(d, label)->setValue(value);
        };
    };
    const std::vector<Option> options{
        {"method", [](cam::CamOperationDialog& d) { choose(combo(d, "Cutting method:"), "Zigzag"); }},
        {"angle", [](cam::CamOperationDialog& d) { number(d, "Roughing angle:")->setValue(90); }},
        {"stepover", [](cam::CamOperationDialog& d) { number(d, "Stepover distance:")->setValue(40); }},
        {"floors", [](cam::CamOperationDialog& d) { number(d, "Stock to leave on floors:")->setValue(0.5); }},
        {"across", percent("Across overlap:", 10)},
        {"along", percent("Along overlap:", 10)},
        {"approach", percent("Approach distance:", 200)},
        {"exit", percent("Exit distance:", 200)}};
    const std::shared_ptr<cam::Tool> cutter = canvas.document->getDocumentTool(op->toolId);
    expectEveryOptionChangesThePath(op, base, options, [&](const std::shared_ptr<cam::Operation>& done) {
        cam::FacingGenerator::generate(std::static_pointer_cast<cam::FacingOperation>(done), cutter, cam::Stock());
    });
}

// Needs three bases, because some rows act only under a certain style or with the finish pass on.
// An option tried without its condition would leave the path as it was.
TEST_F(MillPagesTest, EveryPocketOptionReachesTheGenerator)
{
    auto op = withCutter(OperationType::Pocket, 60, 40);
    const Edit base = [](cam::CamOperationDialog& d) { heights(d, 20, 10, 5, 0, -2); };
    auto style = [](const char* text) {
        return [text](cam::CamOperationDialog& d) { choose(combo(d, "Cutting Method / Style:"), text); };
    };
    auto value = [](const char* label, double v) {
        return [label, v](cam::CamOperationDialog& d) { number(d, label)->setValue(v); };
    };
    const std::vector<Option> options{
        {"style", style("True Spiral (Continuous)")},
        {"pass angle",
         [](cam::CamOperationDialog& d) {
             // The pass angle has no effect on the default concentric style, so the edit switches
             // to Zig-Zag before it sets the angle.
             choose(combo(d, "Cutting Method / Style:"), "Zig-Zag (Parallel Linear)");
             number(d, "Pass Angle:")->setValue(90);
         }},
        {"stepover", value("Stepover Percentage:", 30)},
        {"direction", [](cam::CamOperationDialog& d) { choose(combo(d, "Cut Direction:"), "Conventional"); }},
        {"walls", value("Stock to leave on walls:", 1)},
        {"floors", value("Stock to leave on floors:", 0.5)},
        {"finish on", [](cam::CamOperationDialog& d) { check(d, "Enable Wall Finish Pass")->setChecked(true); }}};
    const std::shared_ptr<cam::Tool> cutter = canvas.document->getDocumentTool(op->toolId);
    auto run = [&](const std::shared_ptr<cam::Operation>& done) {
        cam::PocketGenerator::generate(std::static_pointer_cast<cam::PocketOperation>(done), cutter);
    };
    expectEveryOptionChangesThePath(op, base, options, run);

    // Trochoidal settings under Dynamic Motion.
    const Edit dynamic = [](cam::CamOperationDialog& d) {
        heights(d, 20, 10, 5, 0, -2);
        choose(combo(d, "Cutting Method / Style:"), "Dynamic Motion (High-Speed Trochoidal)");
    };
    expectEveryOptionChangesThePath(op, dynamic,
                                    {{"trochoidal step", value("Trochoidal Step (%):", 30)},
                                     {"trochoidal width", value("Trochoidal Width (%):", 80)}},
                                    run);

    // Wall finish rows, with the finish pass on.
    const Edit finishing = [](cam::CamOperationDialog& d) {
        heights(d, 20, 10, 5, 0, -4);
        // Finishing at the final depth only can differ from finishing on each level just when
        // there are several levels, hence the depth cuts together with the deeper floor of -4.
        check(d, "Enable Depth Cuts")->setChecked(true);
        check(d, "Enable Wall Finish Pass")->setChecked(true);
    };
    expectEveryOptionChangesThePath(
        op, finishing,
        {{"allowance", value("Finish Allowance / Stepover:", 0.1)},
         {"passes", [](cam::CamOperationDialog& d) { cut<QSpinBox>(d, "Number of Finish Passes:")->setValue(2); }},
         {"final depth only",
          [](cam::CamOperationDialog& d) { check(d, "Finish at Final Depth Only")->setChecked(false); }},
         {"leads", [](cam::CamOperationDialog& d) { check(d, "Use Lead In / Lead Out for Finish")->setChecked(false); }},
         {"lead radius", value("Finish Lead Arc Radius:", 20)},
         {"compensation",
          [](cam::CamOperationDialog& d) { choose(combo(d, "Finish Compensation Method:"), "Computer (Pre-offset)"); }}},
        run);
}

// Engraving has a shorter page list and rows of its own. The lookup returns null for a label that
// is absent, which is used here to prove that the cut direction row is gone.
TEST_F(MillPagesTest, EngravingOpensWithItsNoteAndOwnRows)
{
    cam::CamOperationDialog dialog(makeOperation(OperationType::Engraving), &canvas);
    EXPECT_EQ(pageNames(dialog),
              (QStringList{"Toolpath Type", "Tool", "Cut Parameters", "Depth Parameters"}));
    EXPECT_EQ(combo(dialog, "Cut direction:"), nullptr);
    bool note = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        note = note || label->text() == "Fixed depth / On geometry\nTool centre follows each selected stroke.\n"
                                        "Compensation is OFF. Every stroke retracts to clearance.\nOutline fonts "
                                        "trace both outlines; this mode does not fill letters or V-carve.";
    EXPECT_TRUE(note);
    QCheckBox* optimize = check(dialog, "Reduce travel between strokes (keep each chain direction)");
    ASSERT_NE(optimize, nullptr);
    EXPECT_EQ(optimize->objectName(), "engravingOptimizeTravel");
    EXPECT_FALSE(optimize->isChecked());
    QDoubleSpinBox* tolerance = number(dialog, "Curve tolerance:");
    ASSERT_NE(tolerance, nullptr);
    EXPECT_EQ(tolerance->objectName(), "engravingCurveTolerance");
    // Comparing the text covers the four decimals and the unit as well as the value. Fewer
    // decimals could not show small tolerances.
    EXPECT_EQ(tolerance->text(), "0.0100 mm");
}

// Selects three strokes in an order that wastes travel, accepts the dialog, and reads the cutting
// order from the plunges with the optimisation on and off.
TEST_F(MillPagesTest, EngravingRoundTripOrdersTheStrokes)
{
    auto op = makeOperation(OperationType::Engraving);
    const std::shared_ptr<cam::Tool> cutter = addProjectTool(ToolType::EngravingTool, 1, "Engraver");
    cutter->feedRate = 500;
    cutter->plungeRate = 200;
    cutter->spindleSpeed = 10000;
    op->toolId = cutter->id;
    // The strokes run from 0 to 10, from 50 to 60 and from 12 to 20, added in that order. The
    // third gets a length of 8 where the others have 10.
    for (double x : {0.0, 50.0, 12.0}) {
        geom::GeometryChain chain;
        chain.elements.push_back(
            geom::ChainElement{geom::Line(geom::Point(x, 0, 0), geom::Point(x + (x == 12.0 ? 8 : 10), 0, 0)), false});
        op->chains.push_back(chain);
    }
    auto engraving = std::static_pointer_cast<cam::EngravingOperation>(op);
    cam::CamOperationDialog dialog(op, &canvas);
    check(dialog, "Reduce travel between strokes (keep each chain direction)")->setChecked(true);
    number(dialog, "Curve tolerance:")->setValue(0.05);
    heights(dialog, 20, 10, 5, 0, -0.2);
    generate(dialog);
    ASSERT_TRUE(requests.empty());
    EXPECT_TRUE(engraving->optimizeTravel);
    EXPECT_DOUBLE_EQ(engraving->curveTolerance, 0.05);
    // The page has no rows for these. Accepting the dialog still has to leave compensation off and
    // leads disabled, since the tool centre follows the stroke itself.
    EXPECT_EQ(engraving->compensation, 0);
    EXPECT_EQ(engraving->compMethod, 2);
    EXPECT_FALSE(engraving->useLeadInOut);

    for (bool optimize : {true, false}) {
        engraving->optimizeTravel = optimize;
        cam::EngravingGenerator::generate(engraving, cutter);
        std::vector<double> plungeX;
        for (const cam::ToolpathMove& move : op->toolpath) {
            // Each stroke starts with its own plunge, so the plunge positions give the order in
            // which the strokes are cut.
            if (move.isPlunge)
                plungeX.push_back(move.position.x);
        }
        // From the end of the first stroke at 10, the one starting at 12 is 2 away and the one at
        // 50 is 40 away, so the optimised order is 0, 12, 50. Without it the order of selection
        // stays.
        EXPECT_EQ(plungeX, optimize ? (std::vector<double>{0, 12, 50}) : (std::vector<double>{0, 50, 12}));
    }
}

// Uses a tolerance above the limit of 0.1 and no tool, so the first dialog shows the corrected
// value but refuses. A second one, opened after a tool was added, stores it.
TEST_F(MillPagesTest, EngravingClampsTheToleranceAndNeedsACutter)
{
    auto op = makeOperation(OperationType::Engraving);
    geom::GeometryChain chain;
    chain.elements.push_back(geom::ChainElement{geom::Circle(geom::Point(0, 0, 0), 10, geom::Point(0, 0, 1), geom::Point(1, 0, 0)), false});
    chain.isClosed = true;
    op->chains.push_back(chain);
    auto engraving = std::static_pointer_cast<cam::EngravingOperation>(op);
    engraving->curveTolerance = 0.5;
    op->isDirty = false;
    cam::CamOperationDialog refusing(op, &canvas);
    EXPECT_EQ(number(refusing, "Curve tolerance:")->text(), "0.1000 mm");
    QSignalSpy generated(&refusing, &cam::CamOperationDialog::generateToolpathRequested);
    refusing.show();
    generate(refusing);
    expectRefusal("Select a cutter.");
    EXPECT_TRUE(refusing.isVisible());
    EXPECT_EQ(generated.count(), 0);
    EXPECT_FALSE(op->isDirty);
    EXPECT_DOUBLE_EQ(engraving->curveTolerance, 0.5);

    requests.clear();
    op->toolId = addProjectTool(ToolType::EngravingTool, 1, "Engraver")->id;
    // A new dialog is opened because the tool was assigned to the operation after the first one
    // had read it.
    cam::CamOperationDialog dialog(op, &canvas);
    heights(dialog, 20, 10, 5, 0, -0.2);
    generate(dialog);
    ASSERT_TRUE(requests.empty());
    EXPECT_DOUBLE_EQ(engraving->curveTolerance, 0.1);
    const std::shared_ptr<cam::Tool> cutter = canvas.document->getDocumentTool(op->toolId);
    // The generator is run at the largest tolerance and at a tenth of it, to show that the setting
    // controls how finely the circle is divided.
    for (double tolerance : {0.1, 0.01}) {
        engraving->curveTolerance = tolerance;
        cam::EngravingGenerator::generate(engraving, cutter);
        int feeds = 0;
        for (const cam::ToolpathMove& move : op->toolpath)
            feeds += !move.rapid && !move.isPlunge;
        // A chord over 1/n of a circle of radius 10 deviates by 10 * (1 - cos(pi / n)). For 0.1
        // this needs n of at least pi / acos(0.99) = 22.2, so 23 moves; for 0.01 it is pi /
        // acos(0.999) = 70.2, so 71.
        EXPECT_EQ(feeds, tolerance > 0.05 ? 23 : 71);
    }
}

} // namespace

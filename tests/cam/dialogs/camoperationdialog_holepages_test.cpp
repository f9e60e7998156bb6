// The drilling and thread milling cut parameters, and the table refresh that
// brings heights and diameters a canvas tool stored.
#include "pagetesting.h"

#include <QSignalSpy>
#include <QSpinBox>

#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/threadgenerator.h"
#include "post/postfactory.h"
#include "ui/calculatorspinbox.h"

using namespace dialogtest;
using cam::OperationType;
using cam::ToolType;

namespace {

// Drives the drill and thread pages of the operation dialog through their row labels and checks
// what comes out. A round trip builds an operation, opens a dialog on it, edits rows and calls
// generate, then reads back the fields the dialog wrote or hands the operation to DrillGenerator
// or ThreadGenerator and measures the toolpath. Dialog, generator and test share one operation
// through its pointer unless it is cloned first. An empty requests list after generate counts as
// acceptance, while a refusal has to leave its message there and the operation unchanged.
class HolePagesTest : public PageTest {
protected:
    // The diameter is set after the tool was added, through the shared pointer. Tests that fetch
    // the tool again by id rely on that change being visible there: the tip length in the peck
    // test only comes out for a diameter of 6.
    std::shared_ptr<cam::Tool> cutter(ToolType type, double diameter)
    {
        std::shared_ptr<cam::Tool> tool = addProjectTool(type, 1);
        tool->diameter = diameter;
        return tool;
    }
};

// One dialog walks through the six cycles twice, first with the tip box clear and then ticked, so
// a row that fails to come back after being hidden by an earlier cycle is caught as well.
TEST_F(HolePagesTest, DrillCycleRowsFollowTheCycleAndTheTipBox)
{
    cam::CamOperationDialog dialog(makeOperation(OperationType::Drill), &canvas);
    QComboBox* cycle = combo(dialog, "Cycle Type:");
    QWidget* peck = number(dialog, "Peck Depth:");
    QWidget* dwell = number(dialog, "Dwell Time:");
    QWidget* pitch = number(dialog, "Thread Pitch (Tapping):");
    QWidget* feedMode = combo(dialog, "Tapping Feed Mode:");
    QWidget* angle = number(dialog, "Drill Tip Angle:");
    QWidget* breakthrough = number(dialog, "Breakthrough Amount:");
    QCheckBox* tip = check(dialog, "Calculate Tip Length Compensation");
    QLabel* heading = nullptr;
    // The heading is a bare label without an input field, so it is found by its exact rich text,
    // tags included. A changed caption ends the test at the null check below instead of crashing
    // in the loop.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == "<b>Drill Tip Length Compensation & Breakthrough</b>")
            heading = label;
    }
    ASSERT_NE(heading, nullptr);
    // Expected visibility per cycle. The tapping flag covers both the pitch and the feed mode row,
    // and tipBlock covers the heading and the check box, which show whether or not the box is
    // ticked.
    struct Case {
        const char* cycle;
        bool peck, dwell, tapping, tipBlock;
    };
    const Case cases[] = {{"G81 - Standard Drilling", false, false, false, true},
                          {"G82 - Counter Bore / Dwell", false, true, false, true},
                          {"G83 - Deep Hole Peck Drilling", true, false, false, true},
                          {"G73 - High-Speed Chip Break", true, false, false, true},
                          {"G84 - Right Hand Rigid Tapping", true, false, true, false},
                          {"G85 - Boring (Feed In / Feed Out)", false, false, false, false}};
    // The second round starts while G85, the last case, still hides the tip box. Ticking it there
    // must take effect once G81 brings the block back.
    for (bool checked : {false, true}) {
        tip->setChecked(checked);
        for (const Case& c : cases) {
            choose(cycle, c.cycle);
            SCOPED_TRACE(std::string(c.cycle) + (checked ? " checked" : ""));
            EXPECT_EQ(rowShown(peck), c.peck);
            EXPECT_EQ(rowShown(dwell), c.dwell);
            EXPECT_EQ(rowShown(pitch), c.tapping);
            EXPECT_EQ(rowShown(feedMode), c.tapping);
            // The dialog is not shown in this test, so isVisible would be false for its children.
            // isHidden reports only an explicit hide, which is what the page does to its rows.
            EXPECT_EQ(!heading->isHidden(), c.tipBlock);
            EXPECT_EQ(!tip->isHidden(), c.tipBlock);
            // The angle and breakthrough rows need both conditions. With G84 and a ticked box the
            // result is false && true, so the rows stay hidden although the box is still checked.
            EXPECT_EQ(rowShown(angle), c.tipBlock && checked);
            EXPECT_EQ(rowShown(breakthrough), c.tipBlock && checked);
        }
    }
}

// Writes a G83 setup through the dialog, reopens it to see the stored values again, then generates
// twice and compares the peck depths with and without the tip compensation.
TEST_F(HolePagesTest, DrillRoundTripPecksToTheCompensatedDepth)
{
    auto op = makeOperation(OperationType::Drill);
    op->toolId = cutter(ToolType::Drill, 6)->id;
    auto drill = std::static_pointer_cast<cam::DrillOperation>(op);
    drill->holePoints = {geom::Point(10, 10, 0)};
    // A stored angle of 0 is not shown as it is: the page opens with 118, and accepting the dialog
    // writes that 118 back to the operation.
    drill->tipAngle = 0;
    op->isDirty = false;
    // Kept for comparison after generate. The feed plane is passed as NAN below, so accepting a
    // drill operation must leave the stored feed height alone.
    const double feed = op->feedHeight;
    cam::CamOperationDialog dialog(op, &canvas);
    // The spy has to exist before generate is called, as it records only signals emitted after it
    // was connected.
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    EXPECT_DOUBLE_EQ(number(dialog, "Drill Tip Angle:")->value(), 118);
    choose(combo(dialog, "Cycle Type:"), "G83 - Deep Hole Peck Drilling");
    number(dialog, "Peck Depth:")->setValue(3);
    choose(combo(dialog, "Retract Reference:"), "G99 - Return to R Retract Plane");
    choose(combo(dialog, "Hole Sorting:"), "X-Axis Zigzag");
    check(dialog, "Calculate Tip Length Compensation")->setChecked(true);
    number(dialog, "Breakthrough Amount:")->setValue(1);
    heights(dialog, 10, 2, NAN, 0, -12);
    generate(dialog);

    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(requests.empty()) << requests.front().text.toStdString();
    EXPECT_EQ(generated.count(), 1);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(drill->cycleType, 2);
    EXPECT_DOUBLE_EQ(drill->peckAmount, 3);
    EXPECT_FALSE(drill->useClearanceReturn);
    EXPECT_EQ(drill->sortMethod, 1);
    EXPECT_TRUE(drill->useTipComp);
    EXPECT_DOUBLE_EQ(drill->tipAngle, 118);
    EXPECT_DOUBLE_EQ(drill->breakthrough, 1);
    EXPECT_DOUBLE_EQ(op->feedHeight, feed);
    cam::CamOperationDialog reopened(op, &canvas);
    EXPECT_EQ(combo(reopened, "Cycle Type:")->currentText(), "G83 - Deep Hole Peck Drilling");
    EXPECT_TRUE(check(reopened, "Calculate Tip Length Compensation")->isChecked());

    const std::shared_ptr<cam::Tool> tool = canvas.document->getDocumentTool(op->toolId);
    // Only the compensation flag is switched, directly on the operation. The tip angle of 118 and
    // the breakthrough of 1 stay from the dialog, so the two runs differ by the tip length alone.
    for (bool compensated : {true, false}) {
        drill->useTipComp = compensated;
        cam::DrillGenerator::generate(drill, tool);
        std::vector<double> bottoms;
        for (const cam::ToolpathMove& move : op->toolpath) {
            // Keeps the feed moves that end below the top of stock at the hole's X. Rapids and
            // moves at or above zero do not count as drilled depth.
            if (!move.rapid && move.position.z < 0.0 && std::abs(move.position.x - 10) < 1e-9)
                bottoms.push_back(move.position.z);
        }
        std::vector<double> pecks;
        // A peck cycle may feed to a depth it has already reached. Only a new deepest Z is kept,
        // which leaves one entry per peck in falling order.
        for (double z : bottoms) {
            if (pecks.empty() || z < pecks.back() - 1e-9)
                pecks.push_back(z);
        }
        // Pecks of 3 start at the retract plane: 2 - 3 = -1, then -4, -7, -10 and -13. The
        // breakthrough counts in both runs, so without compensation the floor is -12 - 1 = -13.
        // With it, the tip of a 6 mm drill at 118 degrees adds 3 / tan(59) = 1.803, so a shorter
        // last peck ends at about -14.803 instead of -16.
        const std::vector<double> expected =
            compensated ? std::vector<double>{-1, -4, -7, -10, -13, -12 - 3 / std::tan(59 * M_PI / 180) - 1}
                        : std::vector<double>{-1, -4, -7, -10, -13};
        // Must be fatal, because the loop below indexes pecks by the expected size.
        ASSERT_EQ(pecks.size(), expected.size()) << compensated;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(pecks[i], expected[i], 1e-4) << compensated << " peck " << i;
    }
}

TEST_F(HolePagesTest, EveryDrillOptionReachesTheGenerator)
{
    auto op = makeOperation(OperationType::Drill);
    op->toolId = cutter(ToolType::Drill, 6)->id;
    auto drill = std::static_pointer_cast<cam::DrillOperation>(op);
    // The X values come as 0, 30, 10, 20, so drilling in the selected order differs from a sort
    // along X. Holes already in line would hide the effect of the sorting option.
    drill->holePoints = {geom::Point(0, 0, 0), geom::Point(30, 5, 0), geom::Point(10, 20, 0), geom::Point(20, 0, 0)};
    // G83 is the common starting point because the peck depth matters there. Switching to G81 then
    // changes the path as well, since the pecks disappear.
    const Edit base = [](cam::CamOperationDialog& d) {
        choose(combo(d, "Cycle Type:"), "G83 - Deep Hole Peck Drilling");
        heights(d, 10, 2, NAN, 0, -12);
    };
    // Wraps an edit so that the tip box is ticked first, since the angle counts only under
    // compensation. The edit is captured by value because the returned lambda outlives the
    // parameter, and the check lets tip({}) tick the box and do nothing more.
    auto tip = [](const Edit& edit) {
        return [edit](cam::CamOperationDialog& d) {
            check(d, "Calculate Tip Length Compensation")->setChecked(true);
            if (edit)
                edit(d);
        };
    };
    const std::vector<Option> options{
        {"cycle", [](cam::CamOperationDialog& d) { choose(combo(d, "Cycle Type:"), "G81 - Standard Drilling"); }},
        {"peck", [](cam::CamOperationDialog& d) { number(d, "Peck Depth:")->setValue(5); }},
        {"retract",
         [](cam::CamOperationDialog& d) { choose(combo(d, "Retract Reference:"), "G99 - Return to R Retract Plane"); }},
        {"sorting", [](cam::CamOperationDialog& d) { choose(combo(d, "Hole Sorting:"), "As Selected (Manual Order)"); }},
        {"tip compensation", tip({})},
        {"tip angle", tip([](cam::CamOperationDialog& d) { number(d, "Drill Tip Angle:")->setValue(90); })},
        {"breakthrough", [](cam::CamOperationDialog& d) { number(d, "Breakthrough Amount:")->setValue(2); }}};
    const std::shared_ptr<cam::Tool> tool = canvas.document->getDocumentTool(op->toolId);
    expectEveryOptionChangesThePath(op, base, options, [&](const std::shared_ptr<cam::Operation>& done) {
        cam::DrillGenerator::generate(std::static_pointer_cast<cam::DrillOperation>(done), tool);
    });
}

// These settings are checked in the posted Fanuc text instead of the toolpath. Each case is posted
// twice with the same cycle, once untouched and once edited, so a difference can come only from
// that one row.
TEST_F(HolePagesTest, DrillDwellAndTappingSettingsReachThePostedWords)
{
    auto op = makeOperation(OperationType::Drill);
    op->toolId = cutter(ToolType::Drill, 6)->id;
    std::static_pointer_cast<cam::DrillOperation>(op)->holePoints = {geom::Point(5, 5, 0)};
    const std::shared_ptr<cam::Tool> tool = canvas.document->getDocumentTool(op->toolId);
    auto posted = [&](const char* cycle, const Edit& edit) {
        // Every post works on its own clone. Otherwise an edit accepted in one run would be the
        // starting value of the next, and both texts could become equal.
        const std::shared_ptr<cam::Operation> done = op->clone();
        cam::CamOperationDialog dialog(done, &canvas);
        choose(combo(dialog, "Cycle Type:"), cycle);
        heights(dialog, 10, 2, NAN, 0, -12);
        if (edit)
            edit(dialog);
        requests.clear();
        generate(dialog);
        // Not an ASSERT, because the fatal gtest macros need a function returning void and this
        // lambda returns the posted text.
        EXPECT_TRUE(requests.empty());
        cam::DrillGenerator::generate(std::static_pointer_cast<cam::DrillOperation>(done), tool);
        return cam::PostProcessorFactory::create(cam::MachineDialect::Fanuc, cam::PostConfig())->formatOperation(done);
    };
    struct Case {
        const char* name;
        const char* cycle;
        Edit edit;
    };
    const Case cases[] = {
        {"dwell", "G82 - Counter Bore / Dwell", [](cam::CamOperationDialog& d) { number(d, "Dwell Time:")->setValue(2.5); }},
        {"tapping pitch", "G84 - Right Hand Rigid Tapping",
         [](cam::CamOperationDialog& d) { number(d, "Thread Pitch (Tapping):")->setValue(1.25); }},
        {"tapping feed mode", "G84 - Right Hand Rigid Tapping",
         [](cam::CamOperationDialog& d) {
             choose(combo(d, "Tapping Feed Mode:"), "Feed per Revolution (G95: F = Pitch)");
         }},
        {"tapping peck", "G84 - Right Hand Rigid Tapping",
         [](cam::CamOperationDialog& d) { number(d, "Peck Depth:")->setValue(4); }}};
    for (const Case& c : cases)
        EXPECT_NE(posted(c.cycle, {}), posted(c.cycle, c.edit)) << c.name;
}

// Each option is applied on top of a base edit, and the resulting operation goes through
// ThreadGenerator. An option only acts if the base makes room for it, which is why the stock
// allowance gets a base of its own.
TEST_F(HolePagesTest, EveryThreadOptionReachesTheGenerator)
{
    const std::shared_ptr<cam::Tool> tool = cutter(ToolType::ThreadMill, 6);
    auto op = makeOperation(OperationType::Thread);
    op->toolId = tool->id;
    std::static_pointer_cast<cam::ThreadOperation>(op)->holeCenters = {geom::Point(0, 0, 0)};
    const Edit base = [](cam::CamOperationDialog& d) { heights(d, 20, 10, 5, 0, -6); };
    // These three helpers build edits that run later, so label and value are captured by copy. The
    // char pointers stay valid because they point at string literals.
    auto pick = [](const char* label, const char* text) {
        return [label, text](cam::CamOperationDialog& d) { choose(combo(d, label), text); };
    };
    auto value = [](const char* label, double v) {
        return [label, v](cam::CamOperationDialog& d) { number(d, label)->setValue(v); };
    };
    // The pass counts are integer rows and therefore QSpinBox, which the number helper for decimal
    // rows does not serve.
    auto count = [](const char* label, int v) {
        return [label, v](cam::CamOperationDialog& d) { cut<QSpinBox>(d, label)->setValue(v); };
    };
    const std::vector<Option> options{
        {"type", pick("Thread Type:", "External Thread (OD)")},
        {"style", pick("Thread Style:", "Custom Taper")},
        {"taper",
         [](cam::CamOperationDialog& d) {
             // The style must come first: the taper field is enabled only for the custom style,
             // and choosing a style can overwrite the angle.
             choose(combo(d, "Thread Style:"), "Custom Taper");
             number(d, "Taper Angle:")->setValue(5);
         }},
        {"hand", pick("Hand of Thread:", "Left Hand (LH)")},
        {"direction", pick("Axial Direction:", "Top to Bottom")},
        {"compensation type", pick("Compensation Type:", "Computer")},
        {"diameter", value("Major / Nominal Diameter:", 12)},
        {"pitch", value("Thread Pitch:", 1)},
        {"passes", count("Radial Roughing Passes:", 3)},
        {"spring passes", count("Spring Passes (Clean-up):", 1)}};
    auto run = [&](const std::shared_ptr<cam::Operation>& done) {
        cam::ThreadGenerator::generate(std::static_pointer_cast<cam::ThreadOperation>(done), tool);
    };
    expectEveryOptionChangesThePath(op, base, options, run);
    // The allowance spreads the radial passes.
    const Edit roughing = [](cam::CamOperationDialog& d) {
        heights(d, 20, 10, 5, 0, -6);
        cut<QSpinBox>(d, "Radial Roughing Passes:")->setValue(3);
    };
    expectEveryOptionChangesThePath(op, roughing, {{"radial stock", value("Radial Stock Allowance:", 0.5)}}, run);

    // "Off (G40)" is kept; another side follows the helix direction.
    const std::shared_ptr<cam::Operation> off = op->clone();
    cam::CamOperationDialog dialog(off, &canvas);
    choose(combo(dialog, "Compensation Direction:"), "Off (G40)");
    heights(dialog, 20, 10, 5, 0, -6);
    generate(dialog);
    run(off);
    // Read after both the dialog and the generator have handled the clone, so neither of them may
    // replace the chosen 0 by a side.
    EXPECT_EQ(std::static_pointer_cast<cam::ThreadOperation>(off)->compensation, 0);
}

// A retract of 60 over a clearance of 50 breaks the required order. The refusal must come before
// anything is written: the dialog stays open, no signal is sent, and the stored 50 and 25 remain.
TEST_F(HolePagesTest, DrillRefusesARetractAboveTheClearance)
{
    auto op = makeOperation(OperationType::Drill);
    op->toolId = cutter(ToolType::Drill, 6)->id;
    op->clearanceHeight = 50;
    op->retractHeight = 25;
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &canvas);
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    // Shown here so that the later isVisible check means the dialog stayed open; a dialog that was
    // not shown would be invisible anyway.
    dialog.show();
    heights(dialog, 50, 60, NAN, NAN, NAN);
    generate(dialog);
    expectRefusal("Unsafe drilling/tapping Z planes: require Clearance >= Retract (R plane) >= Top of Stock. Feed "
                  "Plane is not used by canned cycles.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(generated.count(), 0);
    EXPECT_FALSE(op->isDirty);
    EXPECT_DOUBLE_EQ(op->clearanceHeight, 50);
    EXPECT_DOUBLE_EQ(op->retractHeight, 25);
}

// Checks the opening values first, then how the taper field follows the style, and last that the
// pick button only emits its signal without closing the dialog or marking the operation dirty.
TEST_F(HolePagesTest, ThreadOpensWithItsDefaultsAndTheTaperRule)
{
    auto op = makeOperation(OperationType::Thread);
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &canvas);
    EXPECT_EQ(combo(dialog, "Thread Type:")->currentText(), "Internal Thread (ID)");
    QComboBox* style = combo(dialog, "Thread Style:");
    EXPECT_EQ(style->currentText(), "Straight / Parallel (M / UN)");
    QDoubleSpinBox* taper = number(dialog, "Taper Angle:");
    // The stored angle is displayed on opening even though the straight style does not let it be
    // edited.
    EXPECT_DOUBLE_EQ(taper->value(), 1.7899);
    EXPECT_FALSE(taper->isEnabled());
    EXPECT_EQ(taper->suffix(), QString(" ") + QChar(0x00B0));
    EXPECT_EQ(combo(dialog, "Hand of Thread:")->currentText(), "Right Hand (RH)");
    EXPECT_EQ(combo(dialog, "Cutting Method:")->currentText(), "Climb Milling (Recommended)");
    EXPECT_EQ(combo(dialog, "Axial Direction:")->currentText(), "Bottom to Top (Recommended)");
    EXPECT_EQ(combo(dialog, "Compensation Type:")->currentText(), "Wear (Recommended for CNC)");
    EXPECT_EQ(combo(dialog, "Compensation Direction:")->currentText(), "Left (G41) - Climb");
    EXPECT_DOUBLE_EQ(number(dialog, "Major / Nominal Diameter:")->value(), 10);
    EXPECT_DOUBLE_EQ(number(dialog, "Thread Pitch:")->value(), 1.5);
    EXPECT_EQ(cut<QSpinBox>(dialog, "Radial Roughing Passes:")->value(), 1);
    EXPECT_DOUBLE_EQ(number(dialog, "Radial Stock Allowance:")->value(), 0);
    EXPECT_EQ(cut<QSpinBox>(dialog, "Spring Passes (Clean-up):")->value(), 0);

    const QString npt = QString("NPT Pipe Taper (1:16, 60") + QChar(0x00B0) + ")";
    choose(style, npt);
    // A taper of 1:16 on the diameter is 1:32 on each side, and atan(1/32) is 1.7899 degrees. The
    // pipe style sets this angle and keeps the field locked.
    EXPECT_DOUBLE_EQ(taper->value(), 1.7899);
    EXPECT_FALSE(taper->isEnabled());
    choose(style, "Custom Taper");
    EXPECT_TRUE(taper->isEnabled());
    taper->setValue(3.5);
    choose(style, "Straight / Parallel (M / UN)");
    // Going back to straight clears the custom 3.5 to 0, unlike opening the dialog, which leaves
    // the stored angle on display.
    EXPECT_DOUBLE_EQ(taper->value(), 0);
    EXPECT_FALSE(taper->isEnabled());
    EXPECT_GE(style->findText(QString("BSPT Pipe Taper (1:16, 55") + QChar(0x00B0) + ")"), 0);

    // The diameter's pick asks the thread tool for its holes, nothing else.
    QSignalSpy holes(&dialog, &cam::CamOperationDialog::manageHolesRequested);
    dialog.show();
    QPushButton* pick = nullptr;
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->toolTip() == "Pick diameter interactively from circle, arc, or hole on canvas")
            pick = candidate;
    }
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->text(), QString::fromUcs4(U"\U0001F3AF") + " Pick");
    EXPECT_EQ(pick->cursor().shape(), Qt::PointingHandCursor);
    pick->click();
    EXPECT_EQ(holes.count(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(op->isDirty);
}

// For an internal right-hand thread climb pairs with bottom to top. Changing either the type or
// the hand swaps the pairing, and changing both restores it. Two cases change the method and two
// the axial direction, so the rule is exercised from both sides.
TEST_F(HolePagesTest, ThreadDirectionRulePairsMethodAndDirection)
{
    struct Case {
        const char* type;
        const char* hand;
        const char* changed;
        const char* to;
        const char* other;
        const char* otherExpected;
    };
    const Case cases[] = {
        {"Internal Thread (ID)", "Right Hand (RH)", "Cutting Method:", "Conventional Milling", "Axial Direction:",
         "Top to Bottom"},
        {"External Thread (OD)", "Right Hand (RH)", "Cutting Method:", "Climb Milling (Recommended)",
         "Axial Direction:", "Top to Bottom"},
        {"Internal Thread (ID)", "Left Hand (LH)", "Axial Direction:", "Top to Bottom", "Cutting Method:",
         "Climb Milling (Recommended)"},
        {"External Thread (OD)", "Left Hand (LH)", "Axial Direction:", "Top to Bottom", "Cutting Method:",
         "Conventional Milling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.hand + " " + c.to);
        cam::CamOperationDialog dialog(makeOperation(OperationType::Thread), &canvas);
        choose(combo(dialog, "Thread Type:"), c.type);
        choose(combo(dialog, "Hand of Thread:"), c.hand);
        QComboBox* changed = combo(dialog, c.changed);
        // Switch away and back so the chosen item is a change.
        choose(changed, changed->itemText(changed->findText(c.to) == 0 ? 1 : 0));
        choose(changed, c.to);
        EXPECT_EQ(combo(dialog, c.other)->currentText(), c.otherExpected);
        const bool climb = combo(dialog, "Cutting Method:")->currentData().toBool();
        // The compensation side follows the cutting method even when only the axial direction was
        // changed, because that change moves the method first.
        EXPECT_EQ(combo(dialog, "Compensation Direction:")->currentText(),
                  climb ? "Left (G41) - Climb" : "Right (G42) - Conventional");
    }

    // A stored direction that does not pair keeps the direction and shows
    // the method paired with it; the stored compensation stays.
    auto op = makeOperation(OperationType::Thread);
    auto thread = std::static_pointer_cast<cam::ThreadOperation>(op);
    thread->bottomToTop = false;
    thread->compensation = 0;
    // A stored pass count of 0 opens as 1, the smallest value the page offers for it.
    thread->numberOfPasses = 0;
    thread->threadStyle = 3;
    thread->taperAngle = 2.5;
    cam::CamOperationDialog dialog(op, &canvas);
    EXPECT_EQ(combo(dialog, "Axial Direction:")->currentText(), "Top to Bottom");
    EXPECT_EQ(combo(dialog, "Cutting Method:")->currentText(), "Conventional Milling");
    EXPECT_EQ(combo(dialog, "Compensation Direction:")->currentText(), "Off (G40)");
    EXPECT_EQ(cut<QSpinBox>(dialog, "Radial Roughing Passes:")->value(), 1);
    EXPECT_DOUBLE_EQ(number(dialog, "Taper Angle:")->value(), 2.5);
    EXPECT_TRUE(number(dialog, "Taper Angle:")->isEnabled());
}

// Accepts a conventional setup, checks the stored fields, then measures the helix for that setup
// and for the constructor defaults, which run the other way.
TEST_F(HolePagesTest, ThreadRoundTripMillsTheHelixTheSettingsAsk)
{
    const std::shared_ptr<cam::Tool> tool = cutter(ToolType::ThreadMill, 6);
    std::static_pointer_cast<cam::ThreadMill>(tool)->pitch = 1.5;
    auto op = makeOperation(OperationType::Thread);
    op->toolId = tool->id;
    auto thread = std::static_pointer_cast<cam::ThreadOperation>(op);
    thread->holeCenters = {geom::Point(0, 0, 0)};
    thread->numberOfPasses = 0;
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &canvas);
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    choose(combo(dialog, "Cutting Method:"), "Conventional Milling");
    EXPECT_EQ(combo(dialog, "Axial Direction:")->currentText(), "Top to Bottom");
    EXPECT_EQ(combo(dialog, "Compensation Direction:")->currentText(), "Right (G42) - Conventional");
    heights(dialog, 20, 10, 5, 0, -6);
    generate(dialog);

    ASSERT_TRUE(requests.empty()) << requests.front().text.toStdString();
    EXPECT_EQ(generated.count(), 1);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(thread->threadType, 0);
    EXPECT_TRUE(thread->rightHand);
    EXPECT_FALSE(thread->climbMilling);
    EXPECT_FALSE(thread->bottomToTop);
    EXPECT_EQ(thread->compMethod, 1);
    EXPECT_EQ(thread->compensation, 2);
    EXPECT_DOUBLE_EQ(thread->threadDiameter, 10);
    EXPECT_DOUBLE_EQ(thread->pitch, 1.5);
    EXPECT_EQ(thread->numberOfPasses, 1);

    // Conventional top to bottom: clockwise arcs going down; the generator
    // keeps the right-hand compensation.
    struct Expect {
        bool clockwise;
        double firstZ, lastZ;
        int compensation;
    };
    // Both helices cover the same span. Sixteen arcs of 1.5 / 4 = 0.375 make four turns and 6 mm:
    // downwards from 0.375 the first arc ends at 0 and the last at -5.625; upwards from -5.625
    // they end at -5.25 and 0.375.
    const Expect expectations[] = {{true, 0, -5.625, 2}, {false, -5.25, 0.375, 1}};
    for (const Expect& e : expectations) {
        if (!e.clockwise) {
            // A newly built operation supplies the climb, bottom to top and left compensation
            // defaults. The three are reset together because they have to agree with each other.
            const cam::ThreadOperation fresh;
            thread->climbMilling = fresh.climbMilling;
            thread->bottomToTop = fresh.bottomToTop;
            thread->compensation = fresh.compensation;
        }
        cam::ThreadGenerator::generate(thread, tool);
        std::vector<cam::ToolpathMove> arcs;
        double startZ = NAN;
        for (std::size_t i = 0; i < op->toolpath.size(); ++i) {
            const cam::ToolpathMove& move = op->toolpath[i];
            // Lead arcs have centres of their own.
            if (!move.isArc || std::hypot(move.center.x, move.center.y) > 1e-9)
                continue;
            // The height where the helix begins is the end point of the move before its first arc.
            // If that is not found, startZ stays NAN and the comparison below fails.
            if (arcs.empty() && i > 0)
                startZ = op->toolpath[i - 1].position.z;
            arcs.push_back(op->toolpath[i]);
        }
        ASSERT_EQ(arcs.size(), 16u) << e.clockwise;
        // Each turn moves one pitch over four arcs.
        EXPECT_NEAR(startZ, e.firstZ + (e.clockwise ? 0.375 : -0.375), 1e-6) << e.clockwise;
        EXPECT_NEAR(arcs.front().position.z, e.firstZ, 1e-6) << e.clockwise;
        for (const cam::ToolpathMove& arc : arcs) {
            EXPECT_EQ(arc.isCW, e.clockwise);
            // The tool centre runs at the thread radius less the cutter radius: 10 / 2 - 6 / 2 =
            // 2.
            EXPECT_NEAR(std::hypot(arc.position.x - arc.center.x, arc.position.y - arc.center.y), 2, 1e-6);
            EXPECT_NEAR(arc.center.x, 0, 1e-9);
            EXPECT_NEAR(arc.center.y, 0, 1e-9);
        }
        EXPECT_NEAR(arcs.back().position.z, e.lastZ, 1e-6) << e.clockwise;
        EXPECT_EQ(thread->compensation, e.compensation);
    }
}

} // namespace

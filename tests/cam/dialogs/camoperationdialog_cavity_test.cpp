// The Cavity Mill rows of the Cut Parameters page and its machining boundary.
#include "dialogfixture.h"
#include "pagehelpers.h"
#include "pagetesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QSignalSpy>

#include <set>

#include "../generation3d/cavitytesting.h"
#include "cam/generation3d/cavitymillgenerator.h"

using namespace dialogtest;
using cam::OperationType;

namespace {

// Counts the calls that clear the preview, so a test can tell that clearing the boundary also
// removes its drawing from the canvas.
class BoundaryCanvas : public TestCanvas {
public:
    void clearDraftingPreview() override { ++previewClears; }
    int previewClears = 0;
};

class CavitySectionTest : public PageTest {
protected:

    // Brings up the Cut Parameters page before each lookup, so a test may visit other pages in
    // between without having to switch back itself.
    template <typename Field>
    static Field* cut(cam::CamOperationDialog& dialog, const QString& label)
    {
        showPage(dialog, "Cut Parameters");
        return field<Field>(dialog, label);
    }

    // The order is X minimum, X maximum, Y minimum, Y maximum. The tests pair these labels by
    // index with {-40, 40, -40, 40}, so both lists must change together.
    static constexpr const char* kWindow[] = {"Boundary X minimum:", "Boundary X maximum:", "Boundary Y minimum:",
                                              "Boundary Y maximum:"};

    // The round trip's settings typed into a dialog on the cavity block, with
    // the entry choice; Generate writes them into the returned operation.
    std::shared_ptr<cam::CavityMillOperation> writtenByDialog(bool helix, bool fallback)
    {
        // The part is a block 40 wide in X and Y and 20 high, with its top at Z 0.
        auto op = cavity_test::cavityOp(cavity_test::box(-20, -20, -20, 20, 20, 0));
        cam::CamOperationDialog dialog(op, &canvas);
        dialog.updateFromOperation();
        cut<QDoubleSpinBox>(dialog, "Stepover Percentage:")->setValue(40);
        // Index 1 is "Conventional", which ends up as climbMilling false.
        cut<QComboBox>(dialog, "Cut Direction:")->setCurrentIndex(1);
        cut<QDoubleSpinBox>(dialog, "Stock to leave on walls:")->setValue(1);
        cut<QDoubleSpinBox>(dialog, "Stock to leave on floors:")->setValue(0.5);
        // Index 1 is the strict choice, which ends up as strictSelectedArea true.
        cut<QComboBox>(dialog, "Selected surface boundary:")->setCurrentIndex(1);
        // Ticked before the four limits are typed, because their rows are hidden until then.
        check(dialog, "Use legacy XY rectangle")->setChecked(true);
        const double window[] = {-40, 40, -40, 40};
        for (int i = 0; i < 4; ++i)
            cut<QDoubleSpinBox>(dialog, kWindow[i])->setValue(window[i]);
        heights(dialog, NAN, NAN, NAN, 0, -10);
        check(dialog, "Enable Helical Entry Ramp")->setChecked(helix);
        check(dialog, "Fallback to Linear Zig-Zag Ramp if Helix cannot fit")->setChecked(fallback);
        // Chooses the tool for the operation, so the calling test must have added one to the
        // project first.
        table(dialog, 6)->selectRow(0);
        generate(dialog);
        // The dialog shares this operation and has written into it by now, so the result stays
        // valid after the dialog is destroyed.
        return op;
    }

    // Cutter, stock and the other arguments are fixed, so two paths made here can differ only
    // through the settings of their operations. The cutter is passed in directly and has diameter
    // 10, like the project tool.
    static void generateCavity(const std::shared_ptr<cam::CavityMillOperation>& op)
    {
        cam::CavityMillGenerator::generate(op, cavity_test::endMill(10), cavity_test::bossStock(), nullptr, {}, {},
                                           3.0, TopoDS_Shape(), nullptr);
    }

    // The chain is closed by its flag alone. Its lines lie end to end along X, so a count of 2
    // gives 0 to 1 and 1 to 2, and never return to the start. That is enough for tests of the
    // status text and buttons, but not for generating a path.
    static geom::GeometryChain closedChain(int count)
    {
        geom::GeometryChain chain;
        chain.isClosed = true;
        for (int i = 0; i < count; ++i)
            chain.elements.emplace_back().entity = geom::Line(geom::Point(i, 0, 0), geom::Point(i + 1, 0, 0));
        return chain;
    }
};

} // namespace

TEST_F(CavitySectionTest, NewOperationAndLegacyRectangleRows)
{
    auto op = makeOperation(OperationType::CavityMill);
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.updateFromOperation();
    EXPECT_EQ(cut<QComboBox>(dialog, "Cutting Method / Style:")->currentText(), "Concentric (Follow Periphery)");
    EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(dialog, "Stepover Percentage:")->value(), 65);
    EXPECT_EQ(cut<QComboBox>(dialog, "Cut Direction:")->currentText(), "Climb");
    EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(dialog, "Stock to leave on walls:")->value(), 0.5);
    EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(dialog, "Stock to leave on floors:")->value(), 0.2);
    // Stock on floors may be negative, down to -10, so the field must not stop at zero.
    EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(dialog, "Stock to leave on floors:")->minimum(), -10);
    QDoubleSpinBox* margin = cut<QDoubleSpinBox>(dialog, "Stock XY Margin:");
    EXPECT_DOUBLE_EQ(margin->value(), 2);
    // The margin is shown with its value but cannot be edited in a new operation.
    EXPECT_FALSE(margin->isEnabled());
    EXPECT_EQ(cut<QComboBox>(dialog, "Selected surface boundary:")->currentText(),
              "Selected surfaces - allow cutter overhang at open edges");
    EXPECT_FALSE(check(dialog, "Limit cutting to a selected closed 2D chain")->isChecked());
    EXPECT_EQ(labelStarting(dialog, "No boundary")->text(), "No boundary chain selected");
    EXPECT_FALSE(button(dialog, "Clear selected boundary")->isEnabled());
    QCheckBox* legacy = check(dialog, "Use legacy XY rectangle");
    EXPECT_FALSE(legacy->isChecked());
    // The limits belong to the legacy rectangle and stay hidden while its box is clear.
    for (const char* label : kWindow)
        EXPECT_FALSE(rowShown(cut<QDoubleSpinBox>(dialog, label))) << label;
    legacy->setChecked(true);
    for (const char* label : kWindow) {
        EXPECT_TRUE(rowShown(cut<QDoubleSpinBox>(dialog, label))) << label;
        EXPECT_TRUE(cut<QDoubleSpinBox>(dialog, label)->isEnabled()) << label;
    }
    // Clearing the box must hide the rows again, so the switch is tested in both directions.
    legacy->setChecked(false);
    for (const char* label : kWindow)
        EXPECT_FALSE(rowShown(cut<QDoubleSpinBox>(dialog, label))) << label;
}

TEST_F(CavitySectionTest, RoundTripCutsInsideTheLegacyRectangle)
{
    auto tool = addProjectTool(cam::ToolType::EndMill, 1, "D10");
    tool->diameter = 10;
    auto op = cavity_test::cavityOp(cavity_test::box(-20, -20, -20, 20, 20, 0));
    // These three values are set beforehand and not touched in the dialog, to show that Generate
    // leaves them alone. The 7 differs from the cutter's 10 on purpose of the check: an
    // overwritten value would be noticed.
    op->useStockBoundingBox = false;
    op->generatedToolDiameter = 7;
    op->targetSolidIndex = 3;
    {
        cam::CamOperationDialog dialog(op, &canvas);
        dialog.updateFromOperation();
        // Connected before the click, since a spy records only signals sent after it was made.
        QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
        cut<QDoubleSpinBox>(dialog, "Stepover Percentage:")->setValue(40);
        cut<QComboBox>(dialog, "Cut Direction:")->setCurrentIndex(1);
        cut<QDoubleSpinBox>(dialog, "Stock to leave on walls:")->setValue(1);
        cut<QDoubleSpinBox>(dialog, "Stock to leave on floors:")->setValue(0.5);
        cut<QComboBox>(dialog, "Selected surface boundary:")->setCurrentIndex(1);
        check(dialog, "Use legacy XY rectangle")->setChecked(true);
        const double window[] = {-40, 40, -40, 40};
        for (int i = 0; i < 4; ++i)
            cut<QDoubleSpinBox>(dialog, kWindow[i])->setValue(window[i]);
        showPage(dialog, "Depth Parameters");
        field<QDoubleSpinBox>(dialog, "Top of Stock:")->setValue(0);
        field<QDoubleSpinBox>(dialog, "Depth:")->setValue(-10);
        table(dialog, 6)->selectRow(0);
        button(dialog, "Generate Toolpath")->click();
        // A recorded request means the dialog asked or complained instead of generating; its text
        // is printed to tell why.
        ASSERT_TRUE(requests.empty()) << requests.front().text.toStdString();
        EXPECT_EQ(generated.count(), 1);
    }
    // Read after the dialog is gone, so these checks see what was stored in the operation and not
    // what the fields still show.
    EXPECT_TRUE(op->isDirty);
    EXPECT_DOUBLE_EQ(op->stepoverPercentage, 40);
    EXPECT_FALSE(op->climbMilling);
    EXPECT_DOUBLE_EQ(op->stockToLeaveWalls, 1);
    EXPECT_DOUBLE_EQ(op->stockToLeaveFloors, 0.5);
    EXPECT_TRUE(op->strictSelectedArea);
    EXPECT_TRUE(op->useMachiningWindow);
    EXPECT_EQ((std::vector<double>{op->windowXMin, op->windowXMax, op->windowYMin, op->windowYMax}),
              (std::vector<double>{-40, 40, -40, 40}));
    EXPECT_DOUBLE_EQ(op->depth, -10);
    EXPECT_FALSE(op->useContainmentBoundary);
    EXPECT_FALSE(op->useStockBoundingBox);
    EXPECT_DOUBLE_EQ(op->generatedToolDiameter, 7);
    EXPECT_EQ(op->targetSolidIndex, 3);
    {
        // A second dialog on the same operation proves the other direction: stored values must
        // come back as the same choices.
        cam::CamOperationDialog reopened(op, &canvas);
        reopened.updateFromOperation();
        EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(reopened, "Stepover Percentage:")->value(), 40);
        EXPECT_EQ(cut<QComboBox>(reopened, "Cut Direction:")->currentText(), "Conventional");
        EXPECT_TRUE(check(reopened, "Use legacy XY rectangle")->isChecked());
    }

    cam::CavityMillGenerator::generate(op, cavity_test::endMill(10), cavity_test::bossStock(), nullptr, {}, {}, 3.0,
                                       TopoDS_Shape(), nullptr);
    ASSERT_EQ(op->errorMessage, "");
    // A set drops repeated heights and sorts them, leaving each cutting level once, deepest first.
    std::set<double> levels;
    for (const cam::ToolpathMove& m : op->toolpath) {
        // Moves that are not plain feeds are left out, so that entries and travel do not add
        // heights of their own to the levels.
        if (!cavity_test::plainFeed(m))
            continue;
        levels.insert(m.position.z);
        // The rectangle limits the cutter's edge, not its centre: 40 less the radius 5 leaves 35
        // for the centre. The 1e-6 allows for rounding.
        EXPECT_LE(std::abs(m.position.x), 35 + 1e-6);
        EXPECT_LE(std::abs(m.position.y), 35 + 1e-6);
    }
    // From the top at 0 down to the depth of -10 in steps of 2, which makes five levels, the last
    // exactly at the depth.
    EXPECT_EQ(levels, (std::set<double>{-10, -8, -6, -4, -2}));
}

TEST_F(CavitySectionTest, BoundaryStatusAndClear)
{
    BoundaryCanvas boundaryCanvas;
    auto op = std::static_pointer_cast<cam::CavityMillOperation>(makeOperation(OperationType::CavityMill));
    op->machiningBoundary = closedChain(2);
    // Set together with a closed chain to show which one wins: the dialog then ticks the chain and
    // leaves the legacy rectangle clear.
    op->useMachiningWindow = true;
    // Cleared so that the dirty flag checked further down has to come from the dialog.
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &boundaryCanvas);
    dialog.updateFromOperation();
    EXPECT_TRUE(check(dialog, "Limit cutting to a selected closed 2D chain")->isChecked());
    EXPECT_FALSE(check(dialog, "Use legacy XY rectangle")->isChecked());
    EXPECT_EQ(labelStarting(dialog, "1 closed")->text(), "1 closed boundary chain selected (2 drawing entities)");
    EXPECT_TRUE(button(dialog, "Clear selected boundary")->isEnabled());

    // The dialog has to be visible first, or "hidden at the signal" would be true without it
    // having done anything.
    dialog.show();
    bool hiddenAtSignal = false;
    // Visibility is read while the signal is being sent: the dialog must be out of the way before
    // whoever handles the signal starts the picking.
    QObject::connect(&dialog, &cam::CamOperationDialog::pickMachiningBoundaryRequested, &dialog,
                     [&] { hiddenAtSignal = !dialog.isVisible(); });
    showPage(dialog, "Cut Parameters");
    button(dialog, "Select boundary chain...")->click();
    EXPECT_TRUE(hiddenAtSignal);

    button(dialog, "Clear selected boundary")->click();
    // Clearing acts on the operation at once: the chain is emptied, its use switched off, the
    // operation marked dirty and the preview removed.
    EXPECT_TRUE(op->machiningBoundary.elements.empty());
    EXPECT_FALSE(op->useMachiningBoundary);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(boundaryCanvas.previewClears, 1);
    EXPECT_EQ(labelStarting(dialog, "No boundary")->text(), "No boundary chain selected");
    EXPECT_FALSE(button(dialog, "Clear selected boundary")->isEnabled());
    // Rejecting the dialog does not bring the cleared chain back.
    dialog.reject();
    EXPECT_TRUE(op->machiningBoundary.elements.empty());

    // An open chain is no boundary.
    op->machiningBoundary = closedChain(3);
    op->machiningBoundary.isClosed = false;
    // The chain was changed behind the dialog's back, so the dialog must be told to read it again
    // before its box and button can follow.
    dialog.refreshMachiningBoundarySelection();
    EXPECT_FALSE(check(dialog, "Limit cutting to a selected closed 2D chain")->isChecked());
    EXPECT_FALSE(button(dialog, "Clear selected boundary")->isEnabled());
}

TEST_F(CavitySectionTest, EntryChoicesReachTheGeneratorAsCodeSetValuesDo)
{
    auto tool = addProjectTool(cam::ToolType::EndMill, 1, "D10");
    tool->diameter = 10;

    auto written = writtenByDialog(true, true);
    ASSERT_TRUE(requests.empty()) << requests.front().text.toStdString();
    // The same settings assigned in code. The two entry flags are not set here, so equal paths
    // also show that ticking both boxes matches the entry settings cavityOp starts with.
    auto coded = cavity_test::cavityOp(cavity_test::box(-20, -20, -20, 20, 20, 0));
    coded->toolId = tool->id;
    coded->stepoverPercentage = 40;
    coded->climbMilling = false;
    coded->stockToLeaveWalls = 1;
    coded->stockToLeaveFloors = 0.5;
    coded->strictSelectedArea = true;
    coded->useMachiningWindow = true;
    coded->windowXMin = coded->windowYMin = -40;
    coded->windowXMax = coded->windowYMax = 40;
    coded->depth = -10;
    generateCavity(written);
    generateCavity(coded);
    ASSERT_EQ(written->errorMessage, "");
    // Without this, two empty paths would compare as equal and the test would prove nothing.
    ASSERT_FALSE(written->toolpath.empty());
    EXPECT_TRUE(samePath(written->toolpath, coded->toolpath));

    // Without helix and fallback no level can be entered; the helix alone
    // is enough on this block.
    auto noEntry = writtenByDialog(false, false);
    EXPECT_FALSE(noEntry->useHelixEntry);
    EXPECT_FALSE(noEntry->useRampFallback);
    generateCavity(noEntry);
    // The message names Z -2, the first level below the top, and the path stays empty: one level
    // that cannot be entered discards the whole result.
    EXPECT_EQ(noEntry->errorMessage,
              "A contour at Z=-2.000000 has no verified helical entry (linear fallback is disabled). Review cutter "
              "size, entry point and boundary. No partial path was retained.");
    EXPECT_TRUE(noEntry->toolpath.empty());
    // With the fallback still off, success here shows that the helix fits and that the failure
    // above came from having neither entry.
    auto helixOnly = writtenByDialog(true, false);
    generateCavity(helixOnly);
    EXPECT_EQ(helixOnly->errorMessage, "");
    EXPECT_FALSE(helixOnly->toolpath.empty());
}

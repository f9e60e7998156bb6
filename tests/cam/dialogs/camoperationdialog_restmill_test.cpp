// The Rest Mill rows of the Cut Parameters page.
#include "dialogfixture.h"
#include "pagehelpers.h"
#include "pagetesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QSignalSpy>

#include "../generation3d/cavitytesting.h"
#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/generation3d/restmillgenerator.h"

using namespace dialogtest;
using cam::OperationType;

namespace {

// Checks the rest-mill rows of the operation dialog in two stages. The first fixture finds widgets
// by their row labels and compares them with the fields of one operation shared with the dialog,
// covering defaults, storing, clamping and reloading. The second fixture roughs a pocket with a
// larger tool, has the dialog fill in a rest operation, replays the stock and runs the generator,
// so the stored values are judged by the toolpath or error message they lead to. Typed values such
// as the stepover stay in the dialog until Generate Toolpath is clicked.
class RestMillSectionTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The default locale is process-wide and is picked up by widgets created later, so it has
        // to be set before a test builds its dialog. It fixes the decimal point whatever the
        // machine's own locale is.
        QLocale::setDefault(QLocale::c());
    }

    // Brings the page to the front before each lookup, so a test may visit another page and still
    // call this. Rows that are not spin boxes must name their widget type, as the QComboBox calls
    // do.
    template <typename Field = QDoubleSpinBox>
    static Field* cut(cam::CamOperationDialog& dialog, const QString& label)
    {
        showPage(dialog, "Cut Parameters");
        return field<Field>(dialog, label);
    }

    // The cast is unchecked and relies on makeOperation building a RestMillOperation for this
    // type.
    static std::shared_ptr<cam::RestMillOperation> restOp()
    {
        return std::static_pointer_cast<cam::RestMillOperation>(makeOperation(OperationType::RestMill));
    }

    static constexpr const char* kReferences[] = {"Previous Tool Diameter:", "Previous Corner Radius:",
                                                  "Previous Stock on Walls:", "Previous Stock on Floors:"};
    // Minimum before maximum, X before Y: the round trip pairs these by index with -30, 30, -20,
    // 20, so reordering the labels would swap the bounds.
    static constexpr const char* kWindow[] = {"Boundary X minimum:", "Boundary X maximum:", "Boundary Y minimum:",
                                              "Boundary Y maximum:"};
};

} // namespace

TEST_F(RestMillSectionTest, NewOperationShowsGreyedReferencesAndClampedStepover)
{
    auto op = restOp();
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.updateFromOperation();
    // Paired by index with kReferences: diameter 20, then zero for the radius and both stocks.
    const double references[] = {20, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        QDoubleSpinBox* reference = cut(dialog, kReferences[i]);
        EXPECT_DOUBLE_EQ(reference->value(), references[i]) << kReferences[i];
        EXPECT_FALSE(reference->isEnabled()) << kReferences[i];
    }
    EXPECT_EQ(cut<QComboBox>(dialog, "Cutting Method / Style:")->currentText(), "Concentric (IPW residual stock)");
    EXPECT_DOUBLE_EQ(cut(dialog, "Stepover Percentage:")->value(), 40);
    EXPECT_EQ(cut<QComboBox>(dialog, "Cut Direction:")->currentText(), "Climb");
    EXPECT_DOUBLE_EQ(cut(dialog, "Fixture / check clearance:")->value(), 3);
    EXPECT_DOUBLE_EQ(cut(dialog, "Fixture / check clearance:")->maximum(), 100);
    EXPECT_FALSE(check(dialog, "Use legacy XY rectangle")->isChecked());
    for (const char* label : kWindow)
        EXPECT_FALSE(rowShown(cut(dialog, label))) << label;
    // Ticking the box is all it takes to reveal the four bounds; no reload is needed in between.
    check(dialog, "Use legacy XY rectangle")->setChecked(true);
    for (const char* label : kWindow)
        EXPECT_TRUE(rowShown(cut(dialog, label)) && cut(dialog, label)->isEnabled()) << label;
    EXPECT_NE(labelStarting(dialog, "IPW is rebuilt in operation order"), nullptr);
}

TEST_F(RestMillSectionTest, RoundTripStoresTheRestCut)
{
    auto op = restOp();
    {
        // The inner block destroys this dialog before the checks below, so they read what the
        // operation itself kept.
        cam::CamOperationDialog dialog(op, &canvas);
        // The spy has to be connected before the click, since it counts only signals emitted after
        // its construction.
        QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
        cut(dialog, "Stepover Percentage:")->setValue(25);
        auto* direction = cut<QComboBox>(dialog, "Cut Direction:");
        direction->setCurrentIndex(direction->findText("Conventional"));
        cut(dialog, "Stock to leave on walls:")->setValue(0.1);
        cut(dialog, "Stock to leave on floors:")->setValue(0.05);
        cut(dialog, "Fixture / check clearance:")->setValue(5);
        check(dialog, "Use legacy XY rectangle")->setChecked(true);
        const double window[] = {-30, 30, -20, 20};
        for (int i = 0; i < 4; ++i)
            cut(dialog, kWindow[i])->setValue(window[i]);
        button(dialog, "Generate Toolpath")->click();
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(generated.count(), 1);
    }
    EXPECT_TRUE(op->isDirty);
    EXPECT_DOUBLE_EQ(op->stepoverPercentage, 25);
    EXPECT_FALSE(op->climbMilling);
    EXPECT_DOUBLE_EQ(op->stockToLeaveWalls, 0.1);
    EXPECT_DOUBLE_EQ(op->stockToLeaveFloors, 0.05);
    EXPECT_DOUBLE_EQ(op->fixtureClearance, 5);
    EXPECT_TRUE(op->useMachiningWindow);
    EXPECT_EQ((std::vector<double>{op->windowXMin, op->windowXMax, op->windowYMin, op->windowYMax}),
              (std::vector<double>{-30, 30, -20, 20}));
    // Nothing typed into these greyed rows, so storing must hand back the same defaults and not
    // blank them.
    EXPECT_EQ((std::vector<double>{op->referenceToolDiameter, op->referenceCornerRadius,
                                   op->referenceStockToLeaveWalls, op->referenceStockToLeaveFloors}),
              (std::vector<double>{20, 0, 0, 0}));
    EXPECT_EQ(op->style, 0);

    // No updateFromOperation call here: the constructor alone has to load the stored values.
    cam::CamOperationDialog reopened(op, &canvas);
    EXPECT_DOUBLE_EQ(cut(reopened, "Stepover Percentage:")->value(), 25);
    EXPECT_EQ(cut<QComboBox>(reopened, "Cut Direction:")->currentText(), "Conventional");
    EXPECT_DOUBLE_EQ(cut(reopened, "Fixture / check clearance:")->value(), 5);
    EXPECT_TRUE(rowShown(cut(reopened, "Boundary X minimum:")));
}

TEST_F(RestMillSectionTest, OutOfRangeValuesLoadAndStoreClamped)
{
    auto op = restOp();
    // The bad values go in before the dialog exists, so loading is what clamps them: 5 rises to 10
    // and -0.5 to 0, while style 2 falls back to the single style at index 0.
    op->stepoverPercentage = 5;
    op->stockToLeaveFloors = -0.5;
    op->style = 2;
    op->referenceToolDiameter = 300;
    cam::CamOperationDialog dialog(op, &canvas);
    EXPECT_DOUBLE_EQ(cut(dialog, "Stepover Percentage:")->value(), 10);
    EXPECT_DOUBLE_EQ(cut(dialog, "Stock to leave on floors:")->value(), 0);
    EXPECT_EQ(cut<QComboBox>(dialog, "Cutting Method / Style:")->currentText(), "Concentric (IPW residual stock)");
    button(dialog, "Generate Toolpath")->click();
    EXPECT_TRUE(requests.empty());
    EXPECT_DOUBLE_EQ(op->stepoverPercentage, 10);
    EXPECT_DOUBLE_EQ(op->stockToLeaveFloors, 0);
    EXPECT_EQ(op->style, 0);
    // The reference row is greyed, yet storing still writes it, so 300 comes back as the row's
    // limit of 200.
    EXPECT_DOUBLE_EQ(op->referenceToolDiameter, 200);
}

// The canvas tool's reload takes the stored values back, except the legacy
// rectangle, which only a closed boundary unchecks.
TEST_F(RestMillSectionTest, ReloadTakesStoredValuesAndTheBoundary)
{
    auto op = restOp();
    cam::CamOperationDialog dialog(op, &canvas);
    cut(dialog, "Stepover Percentage:")->setValue(15);
    check(dialog, "Use legacy XY rectangle")->setChecked(true);
    // Written straight to the operation while the dialog is open, so the widgets are stale until
    // the reload.
    op->fixtureClearance = 7;
    op->maxRoughingStepDown = 1.5;
    dialog.updateFromOperation();
    // The typed 15 was never stored, so the reload replaces it with the operation's 40.
    EXPECT_DOUBLE_EQ(cut(dialog, "Stepover Percentage:")->value(), 40);
    EXPECT_DOUBLE_EQ(cut(dialog, "Fixture / check clearance:")->value(), 7);
    showPage(dialog, "Depth Parameters");
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Max Rough Step:")->value(), 1.5);
    EXPECT_TRUE(check(dialog, "Use legacy XY rectangle")->isChecked());

    op->machiningBoundary.isClosed = true;
    // One segment from (0, 0) to (5, 0) forms no loop by itself; the dialog goes by the isClosed
    // flag and counts this as one chain with one entity.
    op->machiningBoundary.elements.push_back({geom::Line(geom::Point(0, 0, 0), geom::Point(5, 0, 0)), false});
    op->useMachiningBoundary = true;
    dialog.updateFromOperation();
    EXPECT_TRUE(check(dialog, "Limit cutting to a selected closed 2D chain")->isChecked());
    EXPECT_FALSE(check(dialog, "Use legacy XY rectangle")->isChecked());
    EXPECT_FALSE(rowShown(cut(dialog, "Boundary X minimum:")));
    EXPECT_EQ(labelStarting(dialog, "1 closed")->text(), "1 closed boundary chain selected (1 drawing entities)");
}

namespace {

// The rest-mill fixture: a block with a centred 60 x 40 x 10 pocket, roughed
// by a D10 cavity mill to -9.8; the rest cut uses a D4 end mill.
class RestMillRunTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        using namespace cavity_test;
        // The pocket floor lies at Z -10 and its vertical corners are sharp. A D10 cutter cannot
        // reach closer than a 5 mm radius there, while a D4 gets down to 2 mm, which leaves
        // material for the rest cut.
        part = cavity_test::cut(box(-50, -50, -20, 50, 50, 0), box(-30, -20, -10, 30, 20, 0));
        big = addProjectTool(cam::ToolType::EndMill, 1, "D10");
        big->diameter = 10;
        small = addProjectTool(cam::ToolType::EndMill, 2, "D4");
        small->diameter = 4;
        cam::ToolLibrary::instance().registerActiveTool(big);
        cam::ToolLibrary::instance().registerActiveTool(small);
        auto cavity = cavityOp(part);
        // Stops 0.2 above the pocket floor at -10.
        cavity->depth = -9.8;
        cavity->toolId = big->id;
        cam::CavityMillGenerator::generate(cavity, big, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // failed roughing cut.
        ASSERT_EQ(cavity->errorMessage, "");
        cavity->isDirty = false;
        roughing = cavity;
    }

    // The tool is left unset: either the dialog's tool table or the test itself must supply it.
    std::shared_ptr<cam::RestMillOperation> restOnPart() const
    {
        auto rest = std::static_pointer_cast<cam::RestMillOperation>(makeOperation(OperationType::RestMill));
        rest->targetShape = part;
        return rest;
    }

    // The round trip typed into a dialog, then `edit`, then Generate.
    std::shared_ptr<cam::RestMillOperation> writtenByDialog(const std::function<void(cam::CamOperationDialog&)>& edit)
    {
        auto rest = restOnPart();
        cam::CamOperationDialog dialog(rest, &canvas);
        number(dialog, "Stepover Percentage:")->setValue(25);
        choose(combo(dialog, "Cut Direction:"), "Conventional");
        number(dialog, "Stock to leave on walls:")->setValue(0.1);
        number(dialog, "Stock to leave on floors:")->setValue(0.05);
        number(dialog, "Fixture / check clearance:")->setValue(5);
        check(dialog, "Use legacy XY rectangle")->setChecked(true);
        // The last two numbers match the topOfStock of 0 and depth of -9.8 that the code-set twin
        // uses.
        heights(dialog, NAN, NAN, NAN, 0, -9.8);
        // Looks the tool up by the name in column 1, so the row order does not matter. Without a
        // match the selection stays as it was, which the toolId check in the first test would
        // show.
        for (int row = 0; row < table(dialog, 6)->rowCount(); ++row) {
            if (table(dialog, 6)->item(row, 1)->text() == "D4")
                table(dialog, 6)->selectRow(row);
        }
        // Runs after the common values so that it can override them; passing {} gives an empty
        // function, which is skipped.
        if (edit)
            edit(dialog);
        // Drops whatever was recorded while typing, so the check below covers the Generate click
        // alone.
        requests.clear();
        generate(dialog);
        EXPECT_TRUE(requests.empty()) << (requests.empty() ? "" : requests[0].text.toStdString());
        return rest;
    }

    // As the toolpath worker runs it: the workpiece replayed, then the cut
    // with the operation's fixture clearance.
    void run(const std::shared_ptr<cam::RestMillOperation>& rest)
    {
        // A fresh engine for each run keeps one cut from altering the stock of the next.
        cam::IPWEngine ipw;
        std::string error;
        // The roughing comes first in the list because the rest cut depends on what it left. A
        // failure here returns from run only, not from the calling test.
        ASSERT_TRUE(cam::RestMillGenerator::rebuildInputStock(ipw, stock, TopoDS_Shape(), {roughing, rest},
                                                              rest.get(), error, {}))
            << error;
        // The D4 is passed directly whatever toolId says, so the dialog's tool choice needs its
        // own check. Results come back in the operation's errorMessage and toolpath.
        cam::RestMillGenerator::generate(rest, small, TopoDS_Shape(), stock, ipw, {}, rest->fixtureClearance,
                                         TopoDS_Shape(), {});
    }

    cam::Stock stock = cavity_test::bossStock();
    TopoDS_Shape part;
    std::shared_ptr<cam::Tool> big, small;
    std::shared_ptr<cam::Operation> roughing;
};

} // namespace

TEST_F(RestMillRunTest, DialogValuesReachTheGeneratorAsCodeSetValuesDo)
{
    auto written = writtenByDialog({});
    EXPECT_EQ(written->toolId, small->id);
    // The code-set twin never assigns this step, so a dialog that changed it would make the two
    // paths differ.
    EXPECT_DOUBLE_EQ(written->maxRoughingStepDown, 1);
    run(written);
    ASSERT_EQ(written->errorMessage, "");
    // Two empty paths could compare as equal, so the comparison needs a real cut first.
    ASSERT_FALSE(written->toolpath.empty());

    auto coded = restOnPart();
    coded->toolId = small->id;
    coded->stepoverPercentage = 25;
    coded->climbMilling = false;
    coded->stockToLeaveWalls = 0.1;
    coded->stockToLeaveFloors = 0.05;
    coded->fixtureClearance = 5;
    // Neither operation sets the bounds, so both run with the window switched on at its default
    // limits.
    coded->useMachiningWindow = true;
    coded->topOfStock = 0;
    coded->depth = -9.8;
    run(coded);
    EXPECT_TRUE(samePath(written->toolpath, coded->toolpath));
}

TEST_F(RestMillRunTest, EntryFieldsReachTheGeneratorsChecks)
{
    auto steep = writtenByDialog([](cam::CamOperationDialog& dialog) {
        showPage(dialog, "Entry (Helix)");
        // The dialog accepts 45 and stores it; the generator's limit is strict, so exactly 45 is
        // already refused.
        field<QDoubleSpinBox>(dialog, "Ramp Angle:")->setValue(45);
    });
    run(steep);
    EXPECT_EQ(steep->errorMessage, "Use positive helix pitch/radius and entry ramp angles below 45 degrees.");
    EXPECT_TRUE(steep->toolpath.empty());

    auto noHelix = writtenByDialog(
        [](cam::CamOperationDialog& dialog) { check(dialog, "Enable Helical Entry Ramp")->setChecked(false); });
    run(noHelix);
    // With the top at 0 and a step of 1, the first level is Z -1, which is where the missing entry
    // is reported.
    EXPECT_EQ(noHelix->errorMessage, "A contour at Z=-1.000000 has no verified helical or linear-ramp entry. Review "
                                     "cutter size, entry point and boundary. No partial path was retained.");
    EXPECT_TRUE(noHelix->toolpath.empty());
}

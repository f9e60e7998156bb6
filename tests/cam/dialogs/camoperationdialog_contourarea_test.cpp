// The Contour Area pages: the named controls, their enable rule, the surface
// table, reload, write-back and refusals.
#include "pagehelpers.h"
#include "pagetesting.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <gp_Ax2.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <QSignalSpy>
#include <QTableWidget>

#include "cam/generation3d/contourareasignature.h"

using namespace dialogtest;
using cam::OperationType;

namespace {

// Finds the page's controls by object name instead of label text, so wording can change freely
// while the names must stay. Two helpers, one typing values into the dialog and one setting them
// in code, let the tests compare both routes.
class ContourAreaPageTest : public PageTest {
protected:
    static std::shared_ptr<cam::ContourAreaOperation> newOperation()
    {
        return std::static_pointer_cast<cam::ContourAreaOperation>(makeOperation(OperationType::ContourArea));
    }

    template <typename Widget>
    static Widget* named(QWidget& dialog, const char* name)
    {
        // findChild matches the type as well as the name. A control that changes its class is
        // therefore not found, and the callers that use the pointer directly would dereference
        // null.
        return dialog.findChild<Widget*>(QString::fromLatin1(name));
    }

    static QDoubleSpinBox* spin(QWidget& dialog, const char* name) { return named<QDoubleSpinBox>(dialog, name); }
    static QComboBox* box(QWidget& dialog, const char* name) { return named<QComboBox>(dialog, name); }
    static QCheckBox* flag(QWidget& dialog, const char* name) { return named<QCheckBox>(dialog, name); }

    static QTableWidget* surfaces(QWidget& dialog) { return named<QTableWidget>(dialog, "areaGeometryTable"); }

    static QString summary(QWidget& dialog) { return named<QLabel>(dialog, "areaGeometrySummary")->text(); }

    static QStringList rowTexts(QTableWidget* table, int row)
    {
        QStringList texts;
        // QTableWidget::item returns null for a cell without an item, so the row must exist and be
        // filled in every column. The tests assert the row count before they call this.
        for (int c = 0; c < table->columnCount(); ++c)
            texts << table->item(row, c)->text();
        return texts;
    }

    // A project ball mill "Ball 6": D6, flute 25, overall 50, shank 6.
    std::shared_ptr<cam::Tool> addBall()
    {
        // The tests here add the ball before they build the dialog, so its tool list needs no
        // refresh. Being the project's one tool, it is also the first row that chooseCutter
        // selects.
        auto ball = addProjectTool(cam::ToolType::BallMill, 1, "Ball 6");
        ball->diameter = 6;
        ball->fluteLength = 25;
        ball->overallLength = 50;
        ball->shankDiameter = 6;
        return ball;
    }

    // Chooses the first row of the tool table, as a click does.
    static void chooseCutter(cam::CamOperationDialog& dialog) { table(dialog, 6)->selectRow(0); }

    static geom::GeometryChain square(bool closed)
    {
        geom::GeometryChain chain;
        for (const geom::Entity& entity : rectangle(20, 20))
            chain.elements.push_back({entity, false});
        // Just the flag differs: the four lines form the same 20 x 20 loop either way.
        // square(false) thus gives a boundary that is refused for its flag, not for a gap.
        chain.isClosed = closed;
        return chain;
    }

    // The round trip's values, typed into the dialog.
    static void typeRoundTripValues(cam::CamOperationDialog& dialog)
    {
        // Method 0 with pattern 0 disables the steep step, overlap, order, inward and climb
        // controls. Setting them from code still works, and the round trip expects their values to
        // be stored all the same.
        box(dialog, "areaMethod")->setCurrentIndex(0);
        box(dialog, "areaPattern")->setCurrentIndex(0);
        // In these three boxes index 1 stands for false: steep not first, periphery not inward,
        // not climb. setRoundTripValues holds the matching flags.
        box(dialog, "areaOrder")->setCurrentIndex(1);
        box(dialog, "areaInward")->setCurrentIndex(1);
        box(dialog, "areaClimb")->setCurrentIndex(1);
        const std::pair<const char*, double> values[] = {
            {"areaSteepStepdown", 1},  {"areaOverlap", 3},         {"areaStepover", 0.8},
            {"areaAngle", 45},         {"areaMinSlope", 5},        {"areaMaxSlope", 60},
            {"areaTolerance", 0.005},  {"areaAllowance", 0.1},     {"areaCheckClearance", 0.5},
            {"areaHolderOffset", 30},  {"areaHolderDiameter", 20}, {"areaHolderLength", 40},
            {"areaMaxLink", 4},        {"areaEntryLead", 0}};
        // A spin box clamps silently, so each value in the table must lie within its field's
        // range. An excessive one would be stored differently from what setRoundTripValues sets,
        // and the signatures would part.
        for (const auto& [name, value] : values)
            spin(dialog, name)->setValue(value);
        flag(dialog, "areaZigzag")->setChecked(false);
        flag(dialog, "areaCheckHolder")->setChecked(true);
        flag(dialog, "areaKeepToolDown")->setChecked(false);
        flag(dialog, "areaAlternateSteep")->setChecked(false);
    }

    // The same values set in code.
    static void setRoundTripValues(cam::ContourAreaOperation& op)
    {
        // Must be kept in step with typeRoundTripValues. A value changed in one of them alone
        // makes the round trip fail, even when the dialog is right.
        op.areaMethod = 0;
        op.areaShallowPattern = 0;
        op.areaSteepFirst = false;
        op.areaPeripheryInward = false;
        op.climbMilling = false;
        op.areaSteepStepdown = 1;
        op.areaOverlapAngle = 3;
        op.stepover = 0.8;
        op.cuttingAngle = 45;
        op.minShallowAngle = 5;
        op.maxShallowAngle = 60;
        op.tolerance = 0.005;
        op.stockToLeave = 0.1;
        op.checkClearance = 0.5;
        op.zigzag = false;
        op.areaCheckHolder = true;
        op.areaHolderTipOffset = 30;
        op.areaHolderDiameter = 20;
        op.areaHolderLength = 40;
        op.areaKeepToolDown = false;
        op.areaAlternateSteepPasses = false;
        op.areaMaxLinkDistance = 4;
        op.areaEntryLeadLength = 0;
    }
};

TEST_F(ContourAreaPageTest, EnableRuleFollowsMethodAndPattern)
{
    // m, pattern; then enabled: pattern, stepover, min slope, steep step,
    // overlap, order, inward, climb, angle, zigzag.
    struct Case {
        int method, pattern;
        bool enabled[10];
    };
    // The two rows for method 1 are alike because the pattern has no effect there. Overlap and
    // order need method 2, inward needs pattern 1, and angle and zigzag need pattern 0. Climb is
    // off just for method 0 with pattern 0.
    const Case cases[] = {
        {0, 0, {true, true, true, false, false, false, false, false, true, true}},
        {0, 1, {true, true, true, false, false, false, true, true, false, false}},
        {1, 0, {false, false, false, true, false, false, false, true, false, false}},
        {1, 1, {false, false, false, true, false, false, false, true, false, false}},
        {2, 0, {true, true, true, true, true, true, false, true, true, true}},
        {2, 1, {true, true, true, true, true, true, true, true, false, false}},
    };
    // Same order as the enabled array of each case, since the loop pairs them by index. A new
    // control needs an entry in both, and a larger count in the loop.
    const char* names[] = {"areaPattern", "areaStepover", "areaMinSlope", "areaSteepStepdown", "areaOverlap",
                           "areaOrder",   "areaInward",   "areaClimb",    "areaAngle",         "areaZigzag"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << "/" << c.pattern);
        auto op = newOperation();
        op->areaMethod = c.method;
        op->areaShallowPattern = c.pattern;
        // The operation is set before the dialog is built, so these cases check the rule as it is
        // applied on loading.
        cam::CamOperationDialog dialog(op, nullptr);
        for (int i = 0; i < 10; ++i) {
            // Looked up as plain QWidget, because the names cover combo boxes, spin boxes and a
            // check box.
            QWidget* widget = named<QWidget>(dialog, names[i]);
            ASSERT_NE(widget, nullptr) << names[i];
            EXPECT_EQ(widget->isEnabled(), c.enabled[i]) << names[i];
        }
        for (const char* always : {"areaMaxSlope", "areaTolerance", "areaAllowance", "areaCheckClearance"})
            EXPECT_TRUE(spin(dialog, always)->isEnabled()) << always;
    }
    // The rule also runs when the user changes the combos.
    cam::CamOperationDialog dialog(newOperation(), nullptr);
    box(dialog, "areaMethod")->setCurrentIndex(1);
    EXPECT_FALSE(box(dialog, "areaPattern")->isEnabled());
    EXPECT_FALSE(spin(dialog, "areaStepover")->isEnabled());
    box(dialog, "areaMethod")->setCurrentIndex(0);
    // Back at method 0 with pattern 0, the first row of the table: the angle is available again
    // and climb is not.
    box(dialog, "areaPattern")->setCurrentIndex(0);
    EXPECT_TRUE(spin(dialog, "areaAngle")->isEnabled());
    EXPECT_FALSE(box(dialog, "areaClimb")->isEnabled());
}

TEST_F(ContourAreaPageTest, FullSolidRowCountsTheBoxEdgesAndDeleteClearsTheSelection)
{
    auto op = newOperation();
    op->targetShape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    // Cleared so that a true flag after the click can come from nothing but the deletion.
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &canvas);
    QTableWidget* table = surfaces(dialog);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    // Six faces with four edges each give 24. The box has 12 edges, and each is counted once for
    // either face that it bounds.
    EXPECT_EQ(rowTexts(table, 0), (QStringList{"Full Solid", "Machining surface", "24 boundary edges",
                                               "Climb / Parallel 0.00 deg"}));
    EXPECT_EQ(summary(dialog), "Selection: Full Solid");

    QSignalSpy modified(&dialog, &cam::CamOperationDialog::chainModified);
    button(dialog, "Delete Chain")->click();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(summary(dialog), "Selected machining surfaces: 0");
    // With the whole solid as target no faces are listed, so an empty face list cannot tell
    // "everything" from "nothing". This flag records that the user removed the selection.
    EXPECT_TRUE(op->areaSelectionCleared);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ContourAreaPageTest, HiddenDialogReloadsKeepMethodPatternAndNoCutter)
{
    // A suitable cutter is in the project, yet loading must not choose it. The empty toolId
    // checked below depends on this tool being there.
    addBall();
    auto op = newOperation();
    op->areaMethod = 1;
    op->areaShallowPattern = 0;
    op->areaSteepStepdown = 12; // above the field's range
    op->maxShallowAngle = 90;
    cam::CamOperationDialog dialog(op, nullptr);
    // Reloaded twice, since a reload that altered the operation or the combos could show up only
    // in the next one.
    dialog.updateFromOperation();
    dialog.updateFromOperation();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(box(dialog, "areaMethod")->currentIndex(), 1);
    EXPECT_EQ(box(dialog, "areaPattern")->currentIndex(), 0);
    EXPECT_EQ(op->areaMethod, 1);
    EXPECT_EQ(op->areaShallowPattern, 0);
    EXPECT_TRUE(op->toolId.isEmpty());
    // The clamping happens in the fields: 12 is shown as 10 and 90 as 89.
    EXPECT_DOUBLE_EQ(spin(dialog, "areaSteepStepdown")->value(), 10);
    EXPECT_DOUBLE_EQ(spin(dialog, "areaMaxSlope")->value(), 89);

    // The holder fields follow the holder check, also through a reload.
    const char* holder[] = {"areaHolderOffset", "areaHolderDiameter", "areaHolderLength"};
    for (const char* name : holder)
        EXPECT_FALSE(spin(dialog, name)->isEnabled()) << name;
    flag(dialog, "areaCheckHolder")->setChecked(true);
    for (const char* name : holder)
        EXPECT_TRUE(spin(dialog, name)->isEnabled()) << name;
    // The tick was never generated into the operation, whose flag is still off. The reload
    // therefore clears it, and the holder fields must be disabled with it.
    dialog.updateFromOperation();
    for (const char* name : holder)
        EXPECT_FALSE(spin(dialog, name)->isEnabled()) << name;
}

TEST_F(ContourAreaPageTest, ChosenCutterFillsTheSummaryAndClampedValuesAreStored)
{
    addBall();
    auto op = newOperation();
    op->areaSteepStepdown = 12;
    op->maxShallowAngle = 90;
    cam::CamOperationDialog dialog(op, &canvas);
    auto* details = named<QLabel>(dialog, "areaCutterDetails");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->text(), "Select a Ball End Mill from the active tool list.");
    // Selecting the row must update the details at once, without Generate or a page change.
    chooseCutter(dialog);
    EXPECT_EQ(details->text(), "Ball 6 | Diameter: 6 mm | Flute length: 25 mm\n"
                               "Overall length: 50 mm | Shank diameter: 6 mm\n"
                               "Cutter geometry comes from the selected tool. Edit it in Tool Manager.");
    dialog.show();
    generate(dialog);
    EXPECT_TRUE(requests.empty()) << (requests.empty() ? "" : requests[0].text.toStdString());
    // The operation held 12 and 90 until now. Generate writes what the fields show, so the clamped
    // values replace them.
    EXPECT_DOUBLE_EQ(op->areaSteepStepdown, 10);
    EXPECT_DOUBLE_EQ(op->maxShallowAngle, 89);
}

TEST_F(ContourAreaPageTest, RoundTripStoresEveryFieldAsCodeWould)
{
    const auto ball = addBall();
    auto op = newOperation();
    op->targetShape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    op->isDirty = false;
    // Cloned before the dialog exists, so both operations start out equal and differ later just by
    // the route their values take.
    auto expected = std::static_pointer_cast<cam::ContourAreaOperation>(op->clone());
    {
        // The inner block destroys the dialog before the comparison, so what is checked below has
        // to be in the operation itself.
        cam::CamOperationDialog dialog(op, &canvas);
        dialog.show();
        chooseCutter(dialog);
        typeRoundTripValues(dialog);
        QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
        generate(dialog);
        EXPECT_TRUE(requests.empty()) << (requests.empty() ? "" : requests[0].text.toStdString());
        EXPECT_EQ(generated.count(), 1);
    }
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(op->toolId, ball->id);
    setRoundTripValues(*expected);
    expected->toolId = ball->id;
    // A few direct checks before the signatures: a signature mismatch says that something differs
    // but not which field.
    EXPECT_EQ(op->areaMethod, 0);
    EXPECT_FALSE(op->climbMilling);
    EXPECT_DOUBLE_EQ(op->stepover, 0.8);
    EXPECT_DOUBLE_EQ(op->areaHolderLength, 40);
    EXPECT_EQ(cam::contourAreaSignature(*op, *ball), cam::contourAreaSignature(*expected, *ball));

    // A new dialog shows what was stored.
    cam::CamOperationDialog again(op, &canvas);
    again.updateFromOperation();
    // Taken before the second Generate. Equal signatures afterwards show that loading and writing
    // back without an edit changes nothing the signature covers.
    auto reread = std::static_pointer_cast<cam::ContourAreaOperation>(op->clone());
    again.show();
    generate(again);
    EXPECT_TRUE(requests.empty()) << (requests.empty() ? "" : requests[0].text.toStdString());
    EXPECT_EQ(cam::contourAreaSignature(*op, *ball), cam::contourAreaSignature(*reread, *ball));
    EXPECT_EQ(box(again, "areaInward")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(spin(again, "areaEntryLead")->value(), 0);
    // The round trip stored areaKeepToolDown as false. The maximum link distance is disabled,
    // though its value was written.
    EXPECT_FALSE(spin(again, "areaMaxLink")->isEnabled());
}

TEST_F(ContourAreaPageTest, RefusalsStoreNothing)
{
    const auto ball = addBall();
    using Edit = std::function<void(cam::CamOperationDialog&, cam::ContourAreaOperation&)>;
    struct Case {
        const char* text;
        Edit edit;
    };
    const Case cases[] = {
        {"Select a Ball End Mill explicitly on the Tool page before generating Contour Area.",
         [](cam::CamOperationDialog&, cam::ContourAreaOperation&) {}},
        {"Select a Ball End Mill explicitly on the Tool page before generating Contour Area.",
         [](cam::CamOperationDialog& dialog, cam::ContourAreaOperation&) {
             chooseCutter(dialog);
             // Choosing and then clearing must count as no cutter, the same as in the first case,
             // so the earlier choice may not linger.
             table(dialog, 6)->clearSelection();
         }},
        {"Minimum slope must not exceed maximum slope.",
         [](cam::CamOperationDialog& dialog, cam::ContourAreaOperation&) {
             chooseCutter(dialog);
             // 31 against 30 is the smallest whole step past the limit. Equal slopes are accepted,
             // as the end of this test shows.
             spin(dialog, "areaMinSlope")->setValue(31);
             spin(dialog, "areaMaxSlope")->setValue(30);
         }},
        {"Select a closed machining boundary first.",
         [](cam::CamOperationDialog& dialog, cam::ContourAreaOperation& op) {
             chooseCutter(dialog);
             // Set on the operation after the dialog was opened, so the check has to look at the
             // operation's present boundary and not at one read when the dialog was loaded.
             op.machiningBoundary = square(false);
             check(dialog, "Use selected closed XY boundary (tool centres)")->setChecked(true);
         }},
        {"Enter the measured holder dimensions before generating Contour Area.",
         [](cam::CamOperationDialog& dialog, cam::ContourAreaOperation&) {
             chooseCutter(dialog);
             flag(dialog, "areaCheckHolder")->setChecked(true);
             spin(dialog, "areaHolderOffset")->setValue(30);
             // The length is left out on purpose: two of the three holder dimensions are not
             // enough.
             spin(dialog, "areaHolderDiameter")->setValue(20);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The requests pile up in the fixture, so each case must start from an empty list.
        requests.clear();
        auto op = newOperation();
        cam::CamOperationDialog dialog(op, &canvas);
        dialog.show();
        // Runs before the dirty flag is cleared and the copy is made, because an edit may change
        // the operation itself, as the boundary case does.
        c.edit(dialog, *op);
        // A valid change that must not get through: the operation has to keep its 0.5, which rules
        // out storing some fields before a later check refuses.
        spin(dialog, "areaStepover")->setValue(0.8);
        op->isDirty = false;
        const auto before = op->clone();
        QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
        generate(dialog);
        expectRefusal(c.text);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(generated.count(), 0);
        EXPECT_FALSE(op->isDirty);
        EXPECT_DOUBLE_EQ(op->stepover, 0.5);
        EXPECT_EQ(cam::contourAreaSignature(*op, *ball),
                  cam::contourAreaSignature(static_cast<const cam::ContourAreaOperation&>(*before), *ball));
    }

    // Equal slopes pass.
    requests.clear();
    auto op = newOperation();
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    chooseCutter(dialog);
    spin(dialog, "areaMinSlope")->setValue(30);
    spin(dialog, "areaMaxSlope")->setValue(30);
    generate(dialog);
    EXPECT_TRUE(requests.empty());
    EXPECT_DOUBLE_EQ(op->minShallowAngle, 30);
}

TEST_F(ContourAreaPageTest, BoundaryRowShowsTheChainAndAsksTheCanvas)
{
    auto op = newOperation();
    // Set before the dialog opens, so the box and the chain count must come from the stored
    // operation. The four entities are the sides of the square.
    op->machiningBoundary = square(true);
    op->useMachiningBoundary = true;
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    EXPECT_TRUE(check(dialog, "Use selected closed XY boundary (tool centres)")->isChecked());
    EXPECT_NE(labelStarting(dialog, "1 closed boundary chain selected (4 drawing entities)"), nullptr);

    QSignalSpy display(&dialog, &cam::CamOperationDialog::displayGeometryRequested);
    button(dialog, "Display")->click();
    EXPECT_EQ(display.count(), 1);
    EXPECT_TRUE(dialog.isVisible());

    // Recorded while the signal is being delivered, since a check after the click could not tell
    // whether the dialog was hidden before or after the canvas was asked.
    bool hiddenFirst = false;
    QObject::connect(&dialog, &cam::CamOperationDialog::pickMachiningBoundaryRequested, &dialog,
            [&] { hiddenFirst = !dialog.isVisible(); });
    button(dialog, "Select boundary chain...")->click();
    EXPECT_TRUE(hiddenFirst);

    // Stored choice wins on reload; clearing writes at once.
    op->useMachiningBoundary = false;
    dialog.updateFromOperation();
    EXPECT_FALSE(check(dialog, "Use selected closed XY boundary (tool centres)")->isChecked());
    op->isDirty = false;
    button(dialog, "Clear boundary")->click();
    // Read directly after the click, with no Generate in between: clearing does not wait for the
    // other fields to be written.
    EXPECT_TRUE(op->machiningBoundary.elements.empty());
    EXPECT_TRUE(op->isDirty);
    EXPECT_NE(labelStarting(dialog, "No boundary chain selected"), nullptr);
    EXPECT_FALSE(button(dialog, "Clear boundary")->isEnabled());
}

TEST_F(ContourAreaPageTest, FaceRowsReverseAndDeleteSurfaces)
{
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 0, 0), gp_Dir(0, 0, 1)), 3, 5).Shape();
    auto op = newOperation();
    op->targetShape = block;
    op->selectedFaces.push_back(TopoDS::Face(TopExp_Explorer(block, TopAbs_FACE).Current()));
    for (TopExp_Explorer ex(cylinder, TopAbs_FACE); ex.More(); ex.Next()) {
        // Takes the curved side alone, as the cylinder's two end faces are planes. Together with
        // the block's first face that makes two selected surfaces.
        if (BRepAdaptor_Surface(TopoDS::Face(ex.Current())).GetType() == GeomAbs_Cylinder)
            op->selectedFaces.push_back(TopoDS::Face(ex.Current()));
    }
    // One reference for each selected face, in the same order. Deleting a row has to remove the
    // same position from both lists.
    op->selectedFaceIndices = {{0, 0}, {0, 1}};
    op->cuttingAngle = 30;
    cam::CamOperationDialog dialog(op, &canvas);
    QTableWidget* table = surfaces(dialog);
    ASSERT_EQ(table->rowCount(), 2);
    // The side of a cylinder: its two circles, the seam not counted.
    EXPECT_EQ(rowTexts(table, 0), (QStringList{"Chain 1", "Machining surface", "4 boundary edges",
                                               "Climb / Parallel 30.00 deg"}));
    EXPECT_EQ(rowTexts(table, 1)[2], "2 boundary edges");
    EXPECT_EQ(summary(dialog), "Selected machining surfaces: 2");

    op->isDirty = false;
    button(dialog, "Reverse Direction")->click();
    // Reversing adds a half turn, 30 + 180 = 210, and also flips climb to conventional. Fields,
    // table text and operation must all show the new state.
    EXPECT_DOUBLE_EQ(op->cuttingAngle, 210);
    EXPECT_FALSE(op->climbMilling);
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(box(dialog, "areaClimb")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(spin(dialog, "areaAngle")->value(), 210);
    EXPECT_EQ(rowTexts(table, 1)[3], "Conventional / Parallel 210.00 deg");
    // The typed angle is what turns.
    spin(dialog, "areaAngle")->setValue(270);
    // The operation still holds 210 while the field shows 270. Turning the typed value gives 450,
    // which wraps to 90; the stored one would have given 30.
    button(dialog, "Reverse Direction")->click();
    EXPECT_DOUBLE_EQ(op->cuttingAngle, 90);
    EXPECT_TRUE(op->climbMilling);

    table->selectRow(1);
    button(dialog, "Delete Chain")->click();
    ASSERT_EQ(op->selectedFaces.size(), 1u);
    // Row 1 was the cylinder, so the block's reference must be the one left.
    EXPECT_EQ(op->selectedFaceIndices, (std::vector<cam::FaceReference>{{0, 0}}));
    EXPECT_EQ(table->rowCount(), 1);
    // One surface remains, so the selection is smaller but not cleared. The flag is for a
    // selection that has been emptied.
    EXPECT_FALSE(op->areaSelectionCleared);
    EXPECT_TRUE(requests.empty());

    // Incomplete references are refused and leave the operation as it was.
    op->selectedFaceIndices = {{0, 0}, {0, 4}};
    // Two references now stand against one face, so a row can no longer be matched to its
    // reference. The deletion must stop before it touches either list.
    op->isDirty = false;
    button(dialog, "Delete Chain")->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Delete Chain");
    EXPECT_EQ(requests[0].text, "Surface references are incomplete; reselect geometry.");
    EXPECT_EQ(op->selectedFaces.size(), 1u);
    EXPECT_FALSE(op->isDirty);
    EXPECT_EQ(table->rowCount(), 1);
}

} // namespace

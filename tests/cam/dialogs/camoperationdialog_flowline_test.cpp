// The Flowline rows of the Cut Parameters page and the "Surface Flow" page.
#include "dialogfixture.h"
#include "pagehelpers.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QSignalSpy>

#include <cmath>

#include "cam/generation3d/flowlinegenerator.h"

using namespace dialogtest;
using cam::OperationType;

namespace {

// Built from the code point, so the comparison does not depend on the encoding of the source file.
const QString kDegree = QString(QChar(0x00B0));

// One cutting stroke along a row: its Y and the X it starts and ends at.
struct Row {
    // The height is the one at the end of the stroke.
    double y, fromX, toX, z;
};

// Reduces a toolpath to its cutting strokes along X. A move stores only its end position, so the
// start of a stroke is read from the move before it. That is why the scan begins at index 1; an
// empty path or one with a single move gives no rows.
std::vector<Row> rows(const cam::Toolpath& path)
{
    std::vector<Row> result;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const cam::ToolpathMove& m = path[i];
        const geom::Point& from = path[i - 1].position;
        // Drops rapids and plunges, then moves that change Y, such as a step to the next row, and
        // finally moves that leave X alone, such as a pure Z move. What remains is feed motion
        // along one row.
        if (m.rapid || m.isPlunge || std::abs(from.y - m.position.y) > 1e-9 ||
            std::abs(from.x - m.position.x) < 1e-9)
            continue;
        result.push_back({m.position.y, from.x, m.position.x, m.position.z});
    }
    return result;
}

// Shared helpers for the Flowline tests: a known planar face, a matching cutter, and lookups that
// find a widget through the text of its label.
class FlowlinePageTest : public DialogTest {
protected:
    void SetUp() override
    {
        // The C locale is set after the base setup and before a test builds its dialog, so numbers
        // in the labels are written with a dot, as in "45.0".
        DialogTest::SetUp();
        QLocale::setDefault(QLocale::c());
    }

    // The planar 50 x 30 face at Z 5 as the only selected face.
    static std::shared_ptr<cam::FlowlineOperation> planarOperation()
    {
        // The cast is unchecked, so the number 7 must go on producing a Flowline operation. Each
        // call returns a fresh operation, which lets a test compare against untouched defaults.
        auto op = std::static_pointer_cast<cam::FlowlineOperation>(core::createOperation(7));
        op->selectedFaces = {BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 5), gp_Dir(0, 0, 1)), 0, 50, 0, 30)};
        return op;
    }

    // This tool is handed straight to the generator and is not added to the project, so a dialog
    // opened in the same test does not depend on it.
    static std::shared_ptr<cam::Tool> flat10()
    {
        auto tool = std::make_shared<cam::EndMill>();
        tool->diameter = 10;
        tool->fluteLength = 30;
        tool->overallLength = 60;
        tool->shankDiameter = 10;
        return tool;
    }

    // Switches the dialog to the Cut Parameters page before the lookup and leaves it there. A test
    // that works on another page has to show that page again after calling this.
    template <typename Field>
    static Field* cut(cam::CamOperationDialog& dialog, const QString& label)
    {
        showPage(dialog, "Cut Parameters");
        return field<Field>(dialog, label);
    }

    // The value label beside the row name `name` of the Surface Flow page.
    static QLabel* switchValue(QWidget& dialog, const QString& name)
    {
        // Finds the name label by its exact text and then looks at the labels that share its
        // parent. The row must hold exactly two direct child labels, with the name created before
        // the value, since children are listed in creation order. Anything else yields null.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() != name)
                continue;
            const auto labels = label->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            return labels.size() == 2 ? labels[1] : nullptr;
        }
        return nullptr;
    }

    // Goes from the value label up to the row and takes the first push button beneath it. The row
    // must exist, because the value label is dereferenced without a check.
    static QPushButton* flipButton(QWidget& dialog, const QString& name)
    {
        return switchValue(dialog, name)->parentWidget()->findChild<QPushButton*>();
    }

    // Compares the whole text, and also finds labels that are not visible at the moment.
    static bool hasLabel(QWidget& dialog, const QString& text)
    {
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() == text)
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(FlowlinePageTest, NewOperationShowsItsRowsAndSurface)
{
    auto op = planarOperation();
    cam::CamOperationDialog dialog(op, &canvas);
    // The dialog's constructor has already converted the selected face, so the chain is there
    // before a page is opened.
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_EQ(op->chains[0].elements.size(), 16u);

    EXPECT_EQ(cut<QLabel>(dialog, "Surface Incline:")->text(), "Face Incline: 45.0" + kDegree);
    EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(dialog, "Surface Stepover (CAD):")->value(), 0.5);
    EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(dialog, "CAD Path Chord Tolerance:")->value(), 0.01);
    EXPECT_EQ(cut<QComboBox>(dialog, "Cutting Style:")->currentText(), "One-Way (retract between trimmed passes)");
    EXPECT_EQ(cut<QComboBox>(dialog, "Pass Direction:")->currentText(), "Forward");
    EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(dialog, "Stock to Leave (Finish):")->value(), 0);
    const struct {
        const char* label;
        double value;
    } overruns[] = {{"Start Tangent Overrun:", 2}, {"End Tangent Overrun:", 2}, {"Closed Seam Overlap:", 15}};
    // The boxes are locked for a trimmed face but still show the operation's values: 2, 2 and 15.
    for (const auto& row : overruns) {
        QDoubleSpinBox* box = cut<QDoubleSpinBox>(dialog, row.label);
        EXPECT_DOUBLE_EQ(box->value(), row.value) << row.label;
        EXPECT_FALSE(box->isEnabled()) << row.label;
        EXPECT_EQ(box->toolTip(), "Disabled for trimmed CAD faces: paths stop at the selected face boundary and "
                                  "retract between spans.");
    }
    // The common cut direction is not shown for this type.
    int climbCombos = 0;
    // findText() gives -1 when a combo has no such entry. The test never calls show(), so
    // isVisible() would not help here, while isHidden() reports a combo that was hidden in its own
    // right.
    for (QComboBox* combo : dialog.findChildren<QComboBox*>())
        climbCombos += combo->findText("Climb") >= 0 && !combo->isHidden();
    EXPECT_EQ(climbCombos, 0);

    EXPECT_TRUE(hasLabel(dialog, symbol({0x1F4D0}) + " Planar Chamfer / Sloped Wall Surface"));
    EXPECT_TRUE(hasLabel(dialog, "Incline Angle: 45.0" + kDegree + " | Normal: [0.00, 0.00, 1.00]"));
    EXPECT_EQ(switchValue(dialog, "Tool Offset Side:")->text(),
              symbol({0x1F7E2}) + " Normal Offset (Air Side / Standard)");
    EXPECT_EQ(switchValue(dialog, "Cutting Direction:")->text(),
              symbol({0x27A1, 0xFE0F}) + " Along Surface (Longitudinal / Rings)");
    EXPECT_EQ(switchValue(dialog, "Step Sequence:")->text(),
              symbol({0x1F53D}) + " Top to Bottom (Z-High " + QChar(0x2192) + " Z-Low)");
    EXPECT_EQ(switchValue(dialog, "Start Corner / Side:")->text(),
              symbol({0x1F170, 0xFE0F}) + " Side A (Standard Entry / CCW)");
    EXPECT_EQ(flipButton(dialog, "Step Sequence:")->text(), symbol({0x1F504}) + " Flip");

    // A cone without faces overlaps its seam instead of overrunning.
    auto cone = std::static_pointer_cast<cam::FlowlineOperation>(core::createOperation(7));
    // The flag alone selects the cone behaviour, as this operation has no selected faces to
    // examine.
    cone->isConicalSurface = true;
    cam::CamOperationDialog coneDialog(cone, &canvas);
    for (const char* label : {"Start Tangent Overrun:", "End Tangent Overrun:"}) {
        QDoubleSpinBox* box = cut<QDoubleSpinBox>(coneDialog, label);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->toolTip(), "Bypassed for closed 360" + kDegree +
                                      " surfaces (Closed Seam Overlap is used instead)");
    }
    // The reverse of the planar case: the seam overlap is open for editing and the two overruns
    // are locked.
    EXPECT_TRUE(cut<QDoubleSpinBox>(coneDialog, "Closed Seam Overlap:")->isEnabled());
    EXPECT_TRUE(hasLabel(coneDialog, symbol({0x1F3AF}) + " Conical / Revolved 3D Surface Detected"));
}

TEST_F(FlowlinePageTest, RoundTripGeneratesZigZagRows)
{
    auto op = planarOperation();
    // Differs from the default of 2 and has a locked box on the page, so the check below shows
    // that Generate keeps a stored value the user could not edit.
    op->startExtension = 3;
    {
        cam::CamOperationDialog dialog(op, &canvas);
        QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
        cut<QDoubleSpinBox>(dialog, "Surface Stepover (CAD):")->setValue(5);
        cut<QDoubleSpinBox>(dialog, "CAD Path Chord Tolerance:")->setValue(0.02);
        QComboBox* style = cut<QComboBox>(dialog, "Cutting Style:");
        // The entry is chosen by its wording rather than its position. The stored cuttingStyle
        // checked below is its index, 1.
        style->setCurrentIndex(style->findText("Zig-Zag Milling (Faster / Bi-directional)"));
        cut<QComboBox>(dialog, "Pass Direction:")->setCurrentIndex(1);
        cut<QDoubleSpinBox>(dialog, "Stock to Leave (Finish):")->setValue(0.5);
        button(dialog, "Generate Toolpath")->click();
        // No message was raised even though the operation has no tool selected, and the signal was
        // sent once.
        ASSERT_TRUE(requests.empty());
        EXPECT_EQ(generated.count(), 1);
    }
    EXPECT_TRUE(op->isDirty);
    // The stepover typed on the page is stored in stepDown, and the "Reverse" pass direction is
    // stored as climbMilling being false.
    EXPECT_DOUBLE_EQ(op->stepDown, 5);
    EXPECT_DOUBLE_EQ(op->chordTolerance, 0.02);
    EXPECT_EQ(op->cuttingStyle, 1);
    EXPECT_FALSE(op->climbMilling);
    EXPECT_DOUBLE_EQ(op->stockToLeave, 0.5);
    EXPECT_DOUBLE_EQ(op->startExtension, 3);
    EXPECT_DOUBLE_EQ(op->endExtension, 2);
    EXPECT_DOUBLE_EQ(op->seamOverlapAngle, 15);
    {
        cam::CamOperationDialog reopened(op, &canvas);
        EXPECT_DOUBLE_EQ(cut<QDoubleSpinBox>(reopened, "Surface Stepover (CAD):")->value(), 5);
        EXPECT_EQ(cut<QComboBox>(reopened, "Pass Direction:")->currentText(), "Reverse");
    }

    cam::FlowlineGenerator::generate(op, flat10());
    ASSERT_EQ(op->errorMessage, "");
    // rows() keeps seven of these 35 moves. The rest are the opening move, rapids, plunges, and
    // moves that change Y or leave X alone.
    EXPECT_EQ(op->toolpath.size(), 35u);
    const std::vector<Row> strokes = rows(op->toolpath);
    // A 30 wide face at a stepover of 5 has 30 / 5 = 6 gaps and therefore 7 rows, at Y 0, 5, 10
    // and so on up to 30, both edges included.
    ASSERT_EQ(strokes.size(), 7u);
    for (std::size_t k = 0; k < strokes.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(strokes[k].y, 5.0 * k, 1e-9);
        // The face lies at Z 5 and the stock to leave is 0.5, so the flat tool's tip runs at 5.5.
        EXPECT_NEAR(strokes[k].z, 5.5, 1e-9);
        // Reverse makes row 0 run from X 50 to X 0, and zig-zag turns each following row round, so
        // odd rows run from 0 to 50. The strokes end exactly on the face edges although
        // startExtension is 3, because a trimmed face gets no overrun.
        EXPECT_NEAR(strokes[k].fromX, k % 2 ? 0 : 50, 1e-9);
        EXPECT_NEAR(strokes[k].toX, k % 2 ? 50 : 0, 1e-9);
    }

    // The same values set in code give the same moves.
    auto coded = planarOperation();
    // endExtension and seamOverlapAngle are not set here, since the round trip left them at their
    // defaults of 2 and 15.
    coded->startExtension = 3;
    coded->stepDown = 5;
    coded->chordTolerance = 0.02;
    coded->cuttingStyle = 1;
    coded->climbMilling = false;
    coded->stockToLeave = 0.5;
    coded->toolId = op->toolId;
    cam::FlowlineGenerator::generate(coded, flat10());
    ASSERT_EQ(coded->toolpath.size(), op->toolpath.size());
    for (std::size_t i = 0; i < op->toolpath.size(); ++i) {
        const cam::ToolpathMove& a = op->toolpath[i];
        const cam::ToolpathMove& b = coded->toolpath[i];
        // Compared with == and no tolerance: equal inputs must take the generator through the same
        // arithmetic, so the smallest difference means that the dialog stored another value.
        EXPECT_TRUE(a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
                    a.rapid == b.rapid)
            << i;
    }
}

// A flip is stored at once and survives Cancel, so the old toolpath must
// count as stale.
TEST_F(FlowlinePageTest, FlipsStoreAtOnceAndMarkTheOperationDirty)
{
    auto op = planarOperation();
    // Cleared first, so that a true value further down can only come from the flip.
    op->isDirty = false;
    {
        cam::CamOperationDialog dialog(op, &canvas);
        flipButton(dialog, "Step Sequence:")->click();
        EXPECT_EQ(op->flowStepDir, 1);
        EXPECT_TRUE(op->isDirty);
        EXPECT_EQ(switchValue(dialog, "Step Sequence:")->text(),
                  symbol({0x1F53C}) + " Bottom to Top (Z-Low " + QChar(0x2192) + " Z-High)");
        button(dialog, "Cancel")->click();
    }
    EXPECT_EQ(op->flowStepDir, 1);

    struct Case {
        const char* name;
        int stepDir;
        double firstY, secondY;
    };
    // The face is level, so Z cannot show the step order and Y is used in its place. With the
    // default stepover of 0.5 the unflipped rows begin at Y 0 and 0.5, while the flipped sequence
    // begins at the far edge with 30 and then 29.5.
    const Case cases[] = {
        {"unflipped", 0, 0, 0.5},
        {"bottom to top", 1, 30, 29.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op->flowStepDir = c.stepDir;
        cam::FlowlineGenerator::generate(op, flat10());
        ASSERT_EQ(op->errorMessage, "");
        const std::vector<Row> strokes = rows(op->toolpath);
        // Stops the test before strokes[0] and strokes[1] are read from a list that is too short.
        ASSERT_GE(strokes.size(), 2u);
        EXPECT_NEAR(strokes[0].y, c.firstY, 1e-9);
        EXPECT_NEAR(strokes[1].y, c.secondY, 1e-9);
    }

    // Offset to the other side of the normal leaves the tool under the face.
    op->flowStepDir = 0;
    {
        cam::CamOperationDialog dialog(op, &canvas);
        flipButton(dialog, "Tool Offset Side:")->click();
    }
    EXPECT_EQ(op->flowOffset, 1);
    cam::FlowlineGenerator::generate(op, flat10());
    // Flipping the offset side turns the upward face's normal down. The generator reports this
    // through errorMessage, so a caller has to read that field after generate().
    EXPECT_EQ(op->errorMessage, "Downward-facing surface is not accessible to 3-axis finishing.");
}

TEST_F(FlowlinePageTest, AutomaticTipDepthLocksTheLimitsUntilUnchecked)
{
    auto op = planarOperation();
    {
        cam::CamOperationDialog dialog(op, &canvas);
        showPage(dialog, "Depth Parameters");
        QCheckBox* automatic = check(dialog, "Automatic full-face tip depth");
        EXPECT_TRUE(automatic->isChecked());
        EXPECT_TRUE(automatic->isEnabled());
        EXPECT_FALSE(field<QDoubleSpinBox>(dialog, "Depth:")->isEnabled());
        EXPECT_FALSE(field<QDoubleSpinBox>(dialog, "Top of Stock:")->isEnabled());
        // Unchecking frees both limits at once on the page. The operation itself takes the new
        // setting when Generate is clicked.
        automatic->setChecked(false);
        EXPECT_TRUE(field<QDoubleSpinBox>(dialog, "Depth:")->isEnabled());
        EXPECT_TRUE(field<QDoubleSpinBox>(dialog, "Top of Stock:")->isEnabled());
        button(dialog, "Generate Toolpath")->click();
        ASSERT_TRUE(requests.empty());
    }
    EXPECT_FALSE(op->autoFitPlanarDepth);

    // A null face leaves nothing to fit: the box is off and the limits free.
    op->autoFitPlanarDepth = true;
    // The valid planar face is still in the list, so a single null face among the selection is
    // enough to switch automatic fitting off.
    op->selectedFaces.push_back(TopoDS_Face());
    cam::CamOperationDialog dialog(op, &canvas);
    showPage(dialog, "Depth Parameters");
    EXPECT_FALSE(check(dialog, "Automatic full-face tip depth")->isEnabled());
    EXPECT_TRUE(field<QDoubleSpinBox>(dialog, "Depth:")->isEnabled());
}

TEST_F(FlowlinePageTest, FitTipLimitsUsesTheTypedStockOrExplains)
{
    const QString title = "Flowline depth fitting";
    {
        // This operation has faces but no tool, so the missing tool is the one thing left to
        // complain about.
        cam::CamOperationDialog dialog(planarOperation(), &canvas);
        showPage(dialog, "Depth Parameters");
        button(dialog, "Fit tip Z limits to selected faces")->click();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, title);
        EXPECT_EQ(requests[0].text, "Select a tool first.");
    }
    // Requests pile up across dialogs, and the next block expects none.
    requests.clear();

    auto tool = addProjectTool(cam::ToolType::EndMill, 1, "D10");
    tool->diameter = 10;
    auto op = planarOperation();
    op->toolId = tool->id;
    // Both limits start away from the expected 5.5, so the fitted values cannot be mistaken for
    // the stored ones.
    op->depth = -1;
    op->topOfStock = 0;
    {
        cam::CamOperationDialog dialog(op, &canvas);
        // The value is only typed, not stored. The fit has to read it from the field, as the
        // operation still holds its old stock.
        cut<QDoubleSpinBox>(dialog, "Stock to Leave (Finish):")->setValue(0.5);
        // The lookup above left the dialog on the Cut Parameters page.
        showPage(dialog, "Depth Parameters");
        button(dialog, "Fit tip Z limits to selected faces")->click();
        EXPECT_TRUE(requests.empty());
        // Face height 5 plus typed stock 0.5 gives 5.5. The face is level, so its lowest and
        // highest tip positions coincide and both limits get the same value.
        EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Depth:")->value(), 5.5);
        EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Top of Stock:")->value(), 5.5);
    }
    // Fitting fills the fields only; Cancel stores nothing.
    EXPECT_DOUBLE_EQ(op->depth, -1);
    EXPECT_DOUBLE_EQ(op->stockToLeave, planarOperation()->stockToLeave);

    // The tool is still assigned, so this time the missing faces cause the message.
    op->selectedFaces.clear();
    cam::CamOperationDialog dialog(op, &canvas);
    showPage(dialog, "Depth Parameters");
    button(dialog, "Fit tip Z limits to selected faces")->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, title);
    EXPECT_EQ(requests[0].text, "Select CAD faces before fitting depth.");
}

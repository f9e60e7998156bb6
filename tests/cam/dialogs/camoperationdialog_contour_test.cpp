// The contour family's cut parameters, chamfer summary and the Lead In/Out
// and Multi Passes pages.
#include "pagetesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QSpinBox>

#include "cam/generation2d/contourgenerator.h"
#include "ui/calculatorspinbox.h"

using namespace dialogtest;
using cam::OperationType;
using cam::ToolType;

namespace {

// Expected word for word in two places, the summary label and the refusal after Generate, so one
// constant holds both to the same wording.
const char* const kCompensationOff =
    "2D Chamfer requires Left or Right edge compensation; a centered tool cannot honor chamfer width/tip "
    "clearance.";

// Adds a finder for the chamfer summary label to PageTest. The other fields are looked up by their
// visible label text, so renaming a label in the dialog turns the matching lookup here into a null
// pointer.
class ContourSectionTest : public PageTest {
protected:
    // The only word-wrapped label of the Cut Parameters page.
    static QLabel* summary(cam::CamOperationDialog& dialog)
    {
        // The page is picked by position: Cut Parameters must stay at index 2, and the first
        // QStackedWidget found must be the one holding the pages. QStackedWidget::widget returns
        // null for an index out of range.
        QWidget* page = dialog.findChild<QStackedWidget*>()->widget(2);
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // The label's text changes with the settings, so word wrap identifies it. If the page
            // gained another wrapped label, the order of the children would decide which one is
            // returned.
            if (label->wordWrap())
                return label;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(ContourSectionTest, NewContourOpensWithItsDefaults)
{
    auto op = makeOperation(OperationType::Contour);
    cam::CamOperationDialog dialog(op, &canvas);
    EXPECT_EQ(combo(dialog, "Compensation direction:")->currentText(), "Left");
    EXPECT_EQ(combo(dialog, "Compensation type:")->currentText(), "Computer");
    EXPECT_EQ(combo(dialog, "Contour type:")->currentText(), "2D");
    EXPECT_EQ(combo(dialog, "Cutting Method:")->currentText(), "One Way (Standard Retract)");
    EXPECT_EQ(combo(dialog, "Cut direction:")->currentText(), "Climb");
    EXPECT_FALSE(check(dialog, "Keep Tool Down (Direct Z Stepdown)")->isChecked());
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Stock to leave on walls:")->value(), 0.0);
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Stock to leave on floors:")->value(), 0.0);
    // Both chamfer rows exist for a plain 2D contour and are merely hidden, because changing the
    // contour type in the open dialog can bring them up.
    EXPECT_FALSE(rowShown(field<QDoubleSpinBox>(dialog, "Chamfer width:")));
    EXPECT_FALSE(rowShown(field<QDoubleSpinBox>(dialog, "Chamfer depth offset:")));
    ASSERT_NE(summary(dialog), nullptr);
    // isHidden reads the label's own hidden flag, so it works although this dialog is never shown.
    // isVisible would be false here in either case.
    EXPECT_TRUE(summary(dialog)->isHidden());
    // Null, not hidden: a plain contour's dialog has no such field at all. These two belong to the
    // 3D and the taper contour.
    EXPECT_EQ(field<QComboBox>(dialog, "3D Mode:"), nullptr);
    EXPECT_EQ(field<QDoubleSpinBox>(dialog, "Taper Wall Angle:"), nullptr);

    showPage(dialog, "Lead In/Out");
    EXPECT_TRUE(check(dialog, "Use Lead In/Out")->isChecked());
    const QStringList leads{"Lead In Line (Length %):", "Lead In Arc (Radius %):", "Lead In Arc (Sweep):",
                            "Lead Out Line (Length %):", "Lead Out Arc (Radius %):", "Lead Out Arc (Sweep):"};
    // Matched to the labels in leads by index: line, arc radius and sweep for the lead in, then
    // the same for the lead out. A new entry must go into this array, the label list and wireLeads
    // together.
    const double contourLeads[] = {100, 100, 90, 100, 100, 90};
    for (int i = 0; i < leads.size(); ++i)
        EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, leads[i])->value(), contourLeads[i]) << i;
    showPage(dialog, "Multi Passes");
    EXPECT_FALSE(check(dialog, "Enable Multi Passes")->isChecked());
    EXPECT_EQ(field<QSpinBox>(dialog, "Rough Passes:")->value(), 1);
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Rough Spacing:")->value(), 2.0);
    EXPECT_EQ(field<QSpinBox>(dialog, "Finish Passes:")->value(), 1);
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Finish Spacing:")->value(), 0.5);
    // Finish passes may go down to zero while at least one rough pass must remain, so the two
    // minimums differ although both fields start at 1.
    EXPECT_EQ(field<QSpinBox>(dialog, "Finish Passes:")->minimum(), 0);
    EXPECT_EQ(field<QSpinBox>(dialog, "Rough Passes:")->minimum(), 1);

    // The 3D contour has its own lead defaults and both chamfer rows.
    auto wire = makeOperation(OperationType::Contour3D);
    cam::CamOperationDialog wireDialog(wire, &canvas);
    QComboBox* mode = combo(wireDialog, "3D Mode:");
    EXPECT_EQ(mode->currentText(), "3D Chamfer");
    QDoubleSpinBox* width = field<QDoubleSpinBox>(wireDialog, "Chamfer width:");
    QDoubleSpinBox* bottom = field<QDoubleSpinBox>(wireDialog, "Bottom offset:");
    EXPECT_TRUE(rowShown(width));
    EXPECT_TRUE(rowShown(bottom));
    // Switching to the trace and back shows that the rows follow the mode while the dialog is
    // open, not just the mode it was opened with.
    choose(mode, "3D Wireframe Trace");
    EXPECT_FALSE(rowShown(width));
    EXPECT_FALSE(rowShown(bottom));
    choose(mode, "3D Chamfer");
    EXPECT_TRUE(rowShown(width));
    showPage(wireDialog, "Lead In/Out");
    EXPECT_FALSE(check(wireDialog, "Use Lead In/Out")->isChecked());
    // Lengths and radii start at zero for the wire contour, but the sweeps keep 90 degrees, the
    // same as for the 2D contour.
    const double wireLeads[] = {0, 0, 90, 0, 0, 90};
    for (int i = 0; i < leads.size(); ++i)
        EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(wireDialog, leads[i])->value(), wireLeads[i]) << i;
}

TEST_F(ContourSectionTest, ChamferSummaryFollowsTheChosenTypeCompensationAndCutter)
{
    auto op = makeOperation(OperationType::Contour);
    // One segment run out and back, so the chain closes on itself. Its Z of 10 matters most: the
    // summary measures the chamfer from that edge height.
    op->geometry = {geom::Line(geom::Point(0, 0, 10), geom::Point(20, 0, 10)),
                    geom::Line(geom::Point(20, 0, 10), geom::Point(0, 0, 10))};
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    QComboBox* type = combo(dialog, "Contour type:");
    choose(type, "2D Chamfer");
    // For this type the width is not an input. It follows from the depth and the cutter, and is
    // reported in the summary text instead.
    EXPECT_FALSE(rowShown(field<QDoubleSpinBox>(dialog, "Chamfer width:")));
    EXPECT_TRUE(rowShown(field<QDoubleSpinBox>(dialog, "Chamfer depth offset:")));
    EXPECT_FALSE(summary(dialog)->isHidden());
    EXPECT_EQ(summary(dialog)->text(), "Select a cutter.");

    // A chamfer mill chosen on the Tool page shows on returning.
    auto chamferMill = std::static_pointer_cast<cam::ChamferMill>(addProjectTool(ToolType::ChamferMill, 1, "Chamfer"));
    // A pointed 90 degree cone widens by tan(45) = 1 mm per side for each millimetre of height. So
    // the edge at 10 and the lower edge at 8 give width 2, and the tip 1 mm below the lower edge
    // gives an XY offset of 1.
    chamferMill->diameter = 12.0;
    chamferMill->includedAngle = 90.0;
    chamferMill->tipDiameter = 0.0;
    // The tool was added and edited after the dialog was built, so the list has to be refreshed
    // before the row can be selected.
    dialog.refreshLocalToolList();
    showPage(dialog, "Tool");
    table(dialog, 6)->selectRow(0);
    showPage(dialog, "Depth Parameters");
    auto* depth = dynamic_cast<cam::ZReferenceSpinBox*>(field<QDoubleSpinBox>(dialog, "Depth:"));
    depth->setValue(8.0);
    // Edge at Z10, lower edge at 8, offset 1: tip at 7, width 2 for 90 degrees.
    EXPECT_EQ(summary(dialog)->text(), "Chamfer tip Z: 7.000 mm | Width: 2.000 mm | XY edge offset: 1.000 mm");

    // "Off" is judged as chosen, before anything is stored.
    choose(combo(dialog, "Compensation direction:"), "Off");
    EXPECT_EQ(summary(dialog)->text(), kCompensationOff);
    generate(dialog);
    // ASSERT rather than EXPECT, since the next lines index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Invalid machining parameters");
    EXPECT_EQ(requests[0].text, kCompensationOff);
    EXPECT_TRUE(dialog.isVisible());
    // The dialog shows 2D Chamfer, which is stored as 2. A method still at 0 proves that the
    // refusal came before anything was written.
    EXPECT_EQ(std::static_pointer_cast<cam::ContourOperation>(op)->method, 0);

    // Right compensation passes; the chamfer depth sits above Top of Stock
    // and is judged by the chamfer check alone.
    choose(combo(dialog, "Compensation direction:"), "Right");
    // Goes with Right on purpose. Right with Climb would raise the cut direction question and add
    // a second request, which the count below would catch.
    choose(combo(dialog, "Cut direction:"), "Conventional");
    EXPECT_TRUE(summary(dialog)->text().startsWith("Chamfer tip Z: 7.000 mm"));
    generate(dialog);
    // Still the one request from the refused attempt, so this attempt passed without a message.
    EXPECT_EQ(requests.size(), 1u);
    const auto contour = std::static_pointer_cast<cam::ContourOperation>(op);
    EXPECT_EQ(contour->method, 2);
    EXPECT_EQ(contour->compensation, 2);
    EXPECT_DOUBLE_EQ(contour->depth, 8.0);

    // Other types hide the summary again.
    choose(combo(dialog, "Contour type:"), "Ramp");
    EXPECT_TRUE(summary(dialog)->isHidden());
    EXPECT_FALSE(rowShown(field<QDoubleSpinBox>(dialog, "Chamfer depth offset:")));
}

TEST_F(ContourSectionTest, GenerateWritesTheSectionAndPages)
{
    auto op = makeOperation(OperationType::Contour);
    op->toolId = addProjectTool(ToolType::EndMill, 1)->id;
    auto contour = std::static_pointer_cast<cam::ContourOperation>(op);
    // Both stored values lie outside their fields' ranges: 400 is above the sweep's maximum of
    // 360, and 0 is below the spacing's minimum of 0.01. The fields clamp them on loading, and
    // Generate then writes the clamped values although the test never edits those two fields.
    contour->leadInArcSweep = 400.0;
    contour->roughSpacing = 0.0;
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    choose(combo(dialog, "Compensation direction:"), "Right");
    choose(combo(dialog, "Compensation type:"), "Wear");
    choose(combo(dialog, "Cutting Method:"), "Zigzag (Bidirectional / Reverse)");
    choose(combo(dialog, "Cut direction:"), "Conventional");
    check(dialog, "Keep Tool Down (Direct Z Stepdown)")->setChecked(true);
    field<QDoubleSpinBox>(dialog, "Stock to leave on walls:")->setValue(0.3);
    // A negative value must survive: the floor allowance may leave the cut below the nominal
    // floor.
    field<QDoubleSpinBox>(dialog, "Stock to leave on floors:")->setValue(-0.2);
    showPage(dialog, "Lead In/Out");
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Lead In Arc (Sweep):")->value(), 360.0);
    // The leads are switched off before the lead out length is typed. The 250 is still expected in
    // the operation, so turning leads off must not discard their values.
    check(dialog, "Use Lead In/Out")->setChecked(false);
    field<QDoubleSpinBox>(dialog, "Lead Out Line (Length %):")->setValue(250.0);
    showPage(dialog, "Multi Passes");
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(dialog, "Rough Spacing:")->value(), 0.01);
    check(dialog, "Enable Multi Passes")->setChecked(true);
    field<QSpinBox>(dialog, "Rough Passes:")->setValue(3);
    field<QSpinBox>(dialog, "Finish Passes:")->setValue(0);
    generate(dialog);

    ASSERT_TRUE(requests.empty());
    // The combos are stored as numbers: Right is 2, Wear is 1 and Zigzag is 1. Reordering or
    // renumbering the items would change what saved operations mean.
    EXPECT_EQ(contour->compensation, 2);
    EXPECT_EQ(contour->compMethod, 1);
    EXPECT_EQ(contour->cuttingMethod, 1);
    EXPECT_FALSE(contour->climbMilling);
    EXPECT_TRUE(contour->keepToolDown);
    EXPECT_DOUBLE_EQ(contour->stockToLeaveWalls, 0.3);
    EXPECT_DOUBLE_EQ(contour->stockToLeaveFloors, -0.2);
    EXPECT_FALSE(contour->useLeadInOut);
    EXPECT_DOUBLE_EQ(contour->leadInArcSweep, 360.0);
    EXPECT_DOUBLE_EQ(contour->leadOutLineLength, 250.0);
    EXPECT_TRUE(contour->useMultiPasses);
    EXPECT_EQ(contour->roughPasses, 3);
    EXPECT_DOUBLE_EQ(contour->roughSpacing, 0.01);
    EXPECT_EQ(contour->contourFinishPasses, 0);
}

TEST_F(ContourSectionTest, StoredValuesNoItemCarriesLeaveTheCombosEmpty)
{
    auto op = makeOperation(OperationType::Contour);
    op->toolId = addProjectTool(ToolType::EndMill, 1)->id;
    auto contour = std::static_pointer_cast<cam::ContourOperation>(op);
    // No combo item carries 7, so the lookup finds nothing and each box is left at index -1
    // instead of quietly showing its first item.
    contour->compensation = 7;
    contour->compMethod = 7;
    contour->method = 7;
    contour->cuttingMethod = 7;
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    for (const char* label : {"Compensation direction:", "Compensation type:", "Contour type:", "Cutting Method:"})
        EXPECT_EQ(combo(dialog, label)->currentIndex(), -1) << label;
    generate(dialog);
    ASSERT_TRUE(requests.empty());
    // An empty combo is written as 0, so the unknown 7 does not survive Generate. For the
    // compensation this differs from a new operation's default, Left, which is stored as 1.
    EXPECT_EQ(contour->compensation, 0);
    EXPECT_EQ(contour->compMethod, 0);
    EXPECT_EQ(contour->method, 0);
    EXPECT_EQ(contour->cuttingMethod, 0);
}

TEST_F(ContourSectionTest, TaperContourHasItsWallRowsAndNoContourType)
{
    auto op = makeOperation(OperationType::TaperContour);
    op->toolId = addProjectTool(ToolType::EndMill, 1)->id;
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    showPage(dialog, "Cut Parameters");
    auto* angle = field<QDoubleSpinBox>(dialog, "Taper Wall Angle:");
    ASSERT_NE(angle, nullptr);
    EXPECT_DOUBLE_EQ(angle->value(), 5.0);
    EXPECT_DOUBLE_EQ(angle->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(angle->maximum(), 89.0);
    QComboBox* wall = combo(dialog, "Wall Orientation:");
    EXPECT_EQ(wall->currentText(), "External Boss");
    // The taper contour shares the compensation and cut direction fields with the plain contour
    // but has no type to choose, so this field is absent and not just hidden.
    EXPECT_EQ(field<QComboBox>(dialog, "Contour type:"), nullptr);
    angle->setValue(12.0);
    choose(wall, "Internal Pocket Wall");
    // Right and Conventional agree with each other, so no conflict question interrupts Generate
    // and the list of requests stays empty.
    choose(combo(dialog, "Compensation direction:"), "Right");
    choose(combo(dialog, "Cut direction:"), "Conventional");
    generate(dialog);
    ASSERT_TRUE(requests.empty());
    const auto taper = std::static_pointer_cast<cam::TaperContourOperation>(op);
    EXPECT_DOUBLE_EQ(taper->taperAngle, 12.0);
    EXPECT_FALSE(taper->isExternalWall);
    EXPECT_EQ(taper->compensation, 2);
}

TEST_F(ContourSectionTest, OtherTypesHaveNeitherPageNorSection)
{
    for (OperationType type : {OperationType::Engraving, OperationType::Pocket, OperationType::Facing}) {
        cam::CamOperationDialog dialog(makeOperation(type), nullptr);
        // The lookups return null when nothing matches, and null is the expected result here, so
        // nothing is dereferenced and EXPECT is enough.
        EXPECT_EQ(check(dialog, "Use Lead In/Out"), nullptr);
        EXPECT_EQ(check(dialog, "Enable Multi Passes"), nullptr);
        EXPECT_EQ(combo(dialog, "Compensation direction:"), nullptr);
    }
}

namespace {

// Whether the cut of a contour toolpath is climb milling with a clockwise
// spindle (the material on the cutter's right): read from the loop at the
// final depth, its turning sense and whether it runs outside the 60 x 40
// rectangle or inside it.
bool cutsClimb(const cam::Toolpath& path, double depth)
{
    // Sums the cross products of successive points, which gives twice the signed area: positive
    // for a counter-clockwise loop. Through (0,0), (60,0), (60,40), (0,40) and back, the terms are
    // 0, 2400, 2400 and 0, so 4800.
    double area = 0.0;
    double minX = 1e9, maxX = -1e9;
    const cam::ToolpathMove* previous = nullptr;
    for (const cam::ToolpathMove& move : path) {
        // Rapids and moves at other heights are left out, so passes above the final depth add
        // neither area nor width.
        const bool atDepth = !move.rapid && std::abs(move.position.z - depth) < 1e-6;
        if (atDepth && previous)
            area += previous->position.x * move.position.y - move.position.x * previous->position.y;
        if (atDepth) {
            minX = std::min(minX, move.position.x);
            maxX = std::max(maxX, move.position.x);
        }
        // Reset to null when a move leaves the depth, so no term joins two separate stretches of
        // cutting.
        previous = atDepth ? &move : nullptr;
    }
    // The rectangle is 60 wide. An outside path is wider by the cutter's offset on both sides and
    // an inside path narrower, so the width alone tells them apart.
    const bool outside = maxX - minX > 60.0;
    const bool clockwise = area < 0.0;
    // Clockwise around the outside, or counter-clockwise around the inside, keeps the material on
    // the right. Going up along the left edge of the part from outside, for example, the part lies
    // to the right.
    return outside == clockwise;
}

} // namespace

// Left keeps the material on the cutter's right (climb with M03), Right on
// its left (conventional), whichever way the chain runs. A cut direction that
// disagrees is shown on the page and asked about before generating; the four
// combinations on an outside and an inside contour.
TEST_F(ContourSectionTest, CutDirectionThatDisagreesWithTheSideIsShownBeforeGenerating)
{
    const std::vector<geom::Entity> counterClockwise = rectangle(60, 40);
    std::vector<geom::Entity> clockwise;
    // Reversing the chain takes both steps, walking the lines backwards and swapping the ends of
    // each. With one step alone, the end of a line would no longer meet the start of the next.
    for (auto it = counterClockwise.rbegin(); it != counterClockwise.rend(); ++it) {
        geom::Line line = std::get<geom::Line>(*it);
        std::swap(line.start, line.end);
        clockwise.push_back(line);
    }
    const auto chainOf = [](const std::vector<geom::Entity>& entities) {
        geom::GeometryChain chain;
        for (const geom::Entity& e : entities)
            chain.elements.push_back({e, false});
        chain.isClosed = true;
        return chain;
    };
    const std::shared_ptr<cam::Tool> cutter = addProjectTool(ToolType::EndMill, 1);
    const struct {
        const char* side;
        const char* direction;
        bool conflict;
    } combinations[] = {{"Left", "Climb", false},
                        {"Right", "Conventional", false},
                        {"Right", "Climb", true},
                        {"Left", "Conventional", true}};
    for (const bool clockwiseChain : {true, false}) {
        for (const auto& c : combinations) {
            // Left on a clockwise chain and Right on a counter-clockwise one
            // cut outside; the others inside.
            const bool outside = clockwiseChain == (std::string(c.side) == "Left");
            // Names the combination in each failure message, as the same checks run for eight
            // cases: two chain directions by four pairs of settings.
            SCOPED_TRACE(std::string(outside ? "outside " : "inside ") + c.side + " " + c.direction);
            auto op = makeOperation(OperationType::Contour);
            auto contour = std::static_pointer_cast<cam::ContourOperation>(op);
            contour->chains = {chainOf(clockwiseChain ? clockwise : counterClockwise)};
            contour->toolId = cutter->id;
            // Lead moves at the cutting depth would add to the area and the width that cutsClimb
            // measures, and could turn its verdict.
            contour->useLeadInOut = false;
            contour->depth = -3.0;
            cam::CamOperationDialog dialog(op, &canvas);
            dialog.show();
            choose(combo(dialog, "Compensation direction:"), c.side);
            choose(combo(dialog, "Cut direction:"), c.direction);
            auto* note = dialog.findChild<QLabel*>("cutSideConflict");
            ASSERT_NE(note, nullptr);
            // isVisible requires the dialog and the page around the note to be visible too, which
            // is why the dialog is shown first.
            EXPECT_EQ(note->isVisible(), c.conflict) << note->text().toStdString();

            // Declined: nothing is written, the dialog stays.
            requests.clear();
            // Matters for the conflicting pairs alone. The agreeing pairs raise no question, so
            // their first Generate already succeeds.
            nextAnswer = QMessageBox::No;
            generate(dialog);
            if (c.conflict) {
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_EQ(requests[0].title, "Cut Direction Conflict");
                EXPECT_EQ(requests[0].kind, ui::Prompter::Kind::Question);
                EXPECT_TRUE(requests[0].text.startsWith(note->text()));
                EXPECT_NE(dialog.result(), QDialog::Accepted);
                // A new contour starts with Left, stored as 1. For the pair Right and Climb, a 2
                // here would mean that the declined choice had been written.
                EXPECT_EQ(contour->compensation, 1) << "the declined settings are not written";
                requests.clear();
                nextAnswer = QMessageBox::Yes;
                generate(dialog);
                ASSERT_EQ(requests.size(), 1u);
            } else {
                EXPECT_TRUE(requests.empty());
            }
            EXPECT_EQ(dialog.result(), QDialog::Accepted);

            cam::ContourGenerator::generate(contour, cutter);
            // An empty path must stop the test: with no area and no width, cutsClimb would see an
            // inside, counter-clockwise loop and answer true.
            ASSERT_FALSE(contour->toolpath.empty());
            const bool climb = cutsClimb(contour->toolpath, -3.0);
            // The side alone decides how the material is cut. With Right and Climb the path is
            // conventional while climbMilling is true, and that mismatch is what the warning
            // reports.
            EXPECT_EQ(climb, std::string(c.side) == "Left");
            // The page warned exactly when the cut is not what it says.
            EXPECT_EQ(c.conflict, climb != contour->climbMilling);
        }
    }
}

// The Depth Parameters page: the Z reference fields, their modes and picks,
// the depth-cut block, and how Generate validates and stores the heights.
#include "dialogfixture.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <set>
#include <stdexcept>

#include "cam/generation2d/contourgenerator.h"

using namespace dialogtest;
using cam::OperationType;
using cam::ToolType;

namespace {

// Labels in row order, which is also the order of the mode combos and of zReferenceModes:
// Clearance is 0, Retract 1, Feed Plane 2, Top of Stock 3 and Depth 4.
const QStringList kHeightLabels{"Clearance:", "Retract:", "Feed Plane:", "Top of Stock:", "Depth:"};

// U+1F3AF does not fit one 16-bit QChar, so the label is built from a UTF-32 literal. Buttons are
// found by exact text, so the space before the word counts.
QString pickText()
{
    return QString::fromUcs4(U"\U0001F3AF") + QStringLiteral(" Pick");
}

// Types a number into a field and presses Return, as the user would.
void enter(QDoubleSpinBox* field, const QString& text)
{
    // The text is set without the suffix and in the field's own terms: relative to its reference
    // if it has one. Return then makes the spin box take it over.
    field->findChild<QLineEdit*>()->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The number the field shows, without its suffix.
QString shown(QDoubleSpinBox* field)
{
    // The text is read instead of value(), since value() is absolute and would hide how the field
    // relates the number to its reference.
    QString text = field->findChild<QLineEdit*>()->text();
    if (text.endsWith(field->suffix()))
        text.chop(field->suffix().size());
    return text;
}

// Four lines, end to start, form a closed 50 x 30 chain lying wholly at z, so a chain-relative
// height is measured from that z.
std::vector<geom::Entity> rectangleAt(double z)
{
    const geom::Point a(0, 0, z), b(50, 0, z), c(50, 30, z), d(0, 30, z);
    return {geom::Line(a, b), geom::Line(b, c), geom::Line(c, d), geom::Line(d, a)};
}

class PickingCanvas : public TestCanvas {
public:
    // No pick is started: the prompt and both callbacks are kept, and the test plays the user by
    // calling one of them later.
    void startZCoordinatePicking(const QString& text, std::function<void(double)> picked,
                                 std::function<void()> cancelled) override
    {
        prompt = text;
        onPicked = std::move(picked);
        onCancelled = std::move(cancelled);
    }

    QString prompt;
    std::function<void(double)> onPicked;
    std::function<void()> onCancelled;
};

class DepthPageTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Widgets created later take up this default, so numbers read back with a decimal point
        // whatever the regional setting of the machine.
        QLocale::setDefault(QLocale::c());
    }

    // Shows the Depth Parameters page and returns its height field.
    static cam::ZReferenceSpinBox* height(cam::CamOperationDialog& dialog, const QString& label)
    {
        // The depth page is taken to be the last entry of the page list; a page added behind it
        // would have to change this lookup.
        auto* list = dialog.findChild<QListWidget*>();
        list->setCurrentRow(list->count() - 1);
        // A missing row comes back as null, which the tests use to prove that a label is absent.
        return dynamic_cast<cam::ZReferenceSpinBox*>(field<QDoubleSpinBox>(dialog, label));
    }

    // The index follows kHeightLabels. Null means that the operation type offers no mode combo for
    // that row.
    static QComboBox* mode(cam::CamOperationDialog& dialog, int index)
    {
        return dialog.findChild<QComboBox*>(QStringLiteral("zReferenceMode%1").arg(index));
    }

    std::shared_ptr<cam::Operation> contourWithCutter(double z)
    {
        auto op = makeOperation(OperationType::Contour);
        op->geometry = rectangleAt(z);
        op->toolId = addProjectTool(ToolType::EndMill, 1, "Flat 10")->id;
        return op;
    }

    void generate(cam::CamOperationDialog& dialog) { button(dialog, "Generate Toolpath")->click(); }
};

} // namespace

// value() stays absolute throughout; typed and shown numbers are relative to the reference: shown
// = value - reference.
TEST_F(DepthPageTest, ReferenceFieldShowsRelativeAndStoresAbsolute)
{
    cam::ZReferenceSpinBox field;
    field.setRange(-1000, 1000);
    field.setSuffix(" mm");

    // With the default reference it is a plain calculator field.
    enter(&field, "12.5");
    EXPECT_DOUBLE_EQ(field.value(), 12.5);
    EXPECT_EQ(shown(&field), "12.500");

    // The lambda captures this variable by reference, so assigning to it later moves the reference
    // without the field being told.
    double reference = 990.0;
    field.reference = [&reference] { return reference; };
    // setValue takes the absolute height: 995 - 990 shows as 5.
    field.setValue(995.0);
    EXPECT_EQ(shown(&field), "5.000");
    enter(&field, "15"); // 1005 is out of range
    EXPECT_DOUBLE_EQ(field.value(), 995.0);
    // The range limits the absolute value, and 990 + 10 = 1000 is still inside it.
    enter(&field, "10");
    EXPECT_DOUBLE_EQ(field.value(), 1000.0);

    // A new reference shows only after refreshReference.
    reference = 12.5;
    EXPECT_EQ(shown(&field), "10.000");
    // Only the text changes: 1000 - 12.5 = 987.5.
    field.refreshReference();
    EXPECT_EQ(shown(&field), "987.500");
    EXPECT_DOUBLE_EQ(field.value(), 1000.0);
    field.setValue(15.0);
    EXPECT_EQ(shown(&field), "2.500");
    // Typing adds the reference: 12.5 + (-3) = 9.5.
    enter(&field, "-3");
    EXPECT_DOUBLE_EQ(field.value(), 9.5);

    // Focus passing through without typing keeps the value.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&field, &in);
    QApplication::sendEvent(&field, &out);
    // Had the unchanged text been read as an absolute number, the value would now be -3.
    EXPECT_DOUBLE_EQ(field.value(), 9.5);
    EXPECT_EQ(shown(&field), "-3.000");

    // A failing reference shows the absolute value and refuses entries.
    field.reference = []() -> double { throw std::runtime_error("Select geometry before using chain-relative Z."); };
    field.refreshReference();
    EXPECT_EQ(shown(&field), "9.500");
    // Without a reference the field cannot tell which height 4 would mean, so the old value stays.
    enter(&field, "4");
    EXPECT_DOUBLE_EQ(field.value(), 9.5);
}

// The shown 1200 exceeds the range limit of 1000, which is allowed because the limit applies to
// the absolute 900. The text must have no group dot, as in 1.200,000.
TEST_F(DepthPageTest, ShownNumberFollowsTheLocaleWithoutGroupSeparator)
{
    cam::ZReferenceSpinBox field;
    field.setRange(-1000, 1000);
    field.setLocale(QLocale(QLocale::German, QLocale::Germany));
    field.reference = [] { return -300.0; };
    field.setValue(900.0);
    EXPECT_EQ(shown(&field), "1200,000");
    // The comma is read as the decimal sign: -300 + 12.5 = -287.5.
    enter(&field, "12,5");
    EXPECT_DOUBLE_EQ(field.value(), -287.5);
}

TEST_F(DepthPageTest, RowsCombosAndDepthCutsFollowTheType)
{
    // One row per type; finishRows differs from depthCuts for Engraving alone, which has depth
    // cuts but no finish rows.
    struct Case {
        OperationType type;
        bool feedRow;
        bool combos;
        bool depthCuts;
        bool finishRows;
    };
    const Case cases[] = {
        {OperationType::Facing, true, true, true, true},
        {OperationType::Contour, true, true, true, true},
        {OperationType::Pocket, true, true, true, true},
        {OperationType::Drill, false, true, false, false},
        {OperationType::TaperContour, true, true, true, true},
        {OperationType::Thread, true, true, false, false},
        {OperationType::Contour3D, true, false, false, false},
        {OperationType::Flowline, true, false, false, false},
        {OperationType::CavityMill, true, false, true, true},
        {OperationType::RestMill, true, false, true, true},
        {OperationType::ContourArea, true, false, false, false},
        {OperationType::Flowcut, true, false, true, true},
        {OperationType::Engraving, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto op = makeOperation(c.type);
        op->zReferenceModes = {0, 0, 0, 2, 0}; // stock-top mode is not offered for Top of Stock
        cam::CamOperationDialog dialog(op, nullptr);
        for (const QString& label : kHeightLabels) {
            cam::ZReferenceSpinBox* found = height(dialog, label);
            EXPECT_EQ(found != nullptr, label != "Feed Plane:" || c.feedRow) << label.toStdString();
            if (found) {
                EXPECT_EQ(found->suffix(), c.combos ? " mm" : " mm (Abs)");
            }
        }
        int combos = 0;
        for (int i = 0; i < 5; ++i) {
            if (QComboBox* combo = mode(dialog, i)) {
                ++combos;
                // Top of Stock cannot be measured from itself, so it offers two modes instead of
                // three.
                EXPECT_EQ(combo->count(), i == 3 ? 2 : 3);
                // The stored mode 2 for Top of Stock finds no entry in its combo and falls back to
                // Absolute.
                EXPECT_EQ(combo->currentText(), "Absolute");
            }
        }
        // A type with combos has one per visible row: five, or four as for Drill, whose Feed Plane
        // row is missing.
        EXPECT_EQ(combos, c.combos ? (c.feedRow ? 5 : 4) : 0);
        EXPECT_EQ(button(dialog, pickText()) != nullptr, true);
        EXPECT_EQ(field<QDoubleSpinBox>(dialog, "Max Rough Step:") != nullptr, c.depthCuts);
        QSpinBox* finish = field<QSpinBox>(dialog, "Finish Passes:");
        EXPECT_EQ(finish != nullptr && !finish->isHidden(), c.finishRows);
    }

    // Z-Level Profile names its limits as tool-tip Z and has no feed plane.
    auto zLevel = makeOperation(OperationType::ZLevelProfile);
    cam::CamOperationDialog dialog(zLevel, nullptr);
    EXPECT_NE(height(dialog, "Top tool-tip Z:"), nullptr);
    EXPECT_NE(height(dialog, "Bottom tool-tip Z:"), nullptr);
    EXPECT_EQ(height(dialog, "Feed Plane:"), nullptr);
    EXPECT_EQ(height(dialog, "Depth:"), nullptr);
    EXPECT_TRUE(height(dialog, "Retract:")->toolTip().startsWith("Minimum transfer height."));
    bool note = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        note = note || label->text().startsWith("Pass spacing is controlled only by Z Stepdown per Pass");
    EXPECT_TRUE(note);
}

// A cavity mill stores its depth relative to the stock top, a rest mill stores it absolute, and
// the field shows absolute Z for both: 3 + (-13) = -10.
TEST_F(DepthPageTest, CavityMillShowsDepthFromTheStockTopAndStoresItBack)
{
    for (OperationType type : {OperationType::CavityMill, OperationType::RestMill}) {
        SCOPED_TRACE(static_cast<int>(type));
        auto op = makeOperation(type);
        op->topOfStock = 3.0;
        op->depth = type == OperationType::CavityMill ? -13.0 : -10.0;
        cam::CamOperationDialog dialog(op, &canvas);
        dialog.show();
        cam::ZReferenceSpinBox* depth = height(dialog, "Depth:");
        EXPECT_DOUBLE_EQ(depth->value(), -10.0);
        EXPECT_TRUE(depth->toolTip().startsWith("Absolute final Z in the setup coordinates"));
        EXPECT_TRUE(height(dialog, "Top of Stock:")->toolTip().startsWith("Absolute starting stock Z."));
        // Overwritten after loading, so the final check passes only if Generate writes the depth
        // back, for the cavity mill as -10 - 3 = -13.
        op->depth = 0.0;
        generate(dialog);
        EXPECT_TRUE(requests.empty());
        EXPECT_DOUBLE_EQ(op->depth, type == OperationType::CavityMill ? -13.0 : -10.0);
    }
}

TEST_F(DepthPageTest, ContourGeneratesAtTheResolvedPlanes)
{
    auto op = contourWithCutter(-2.0);
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &canvas);
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    // The generator runs inside the click, as soon as the signal is emitted, so the dialog must
    // have stored heights and cutter in the operation by then.
    QObject::connect(&dialog, &cam::CamOperationDialog::generateToolpathRequested, [&] {
        auto contour = std::dynamic_pointer_cast<cam::ContourOperation>(op);
        cam::ContourGenerator::generate(contour, canvas.document->getDocumentTool(op->toolId));
    });
    dialog.show();

    enter(height(dialog, "Depth:"), "-5");
    mode(dialog, 1)->setCurrentIndex(1);
    cam::ZReferenceSpinBox* retract = height(dialog, "Retract:");
    EXPECT_EQ(shown(retract), "27.000"); // 25 over geometry at -2
    // Measured from the chain: -2 + 15 = 13, the absolute plane the generator is to use.
    enter(retract, "15");
    EXPECT_DOUBLE_EQ(retract->value(), 13.0);
    generate(dialog);

    EXPECT_TRUE(requests.empty());
    ASSERT_EQ(generated.count(), 1);
    EXPECT_DOUBLE_EQ(op->depth, -5.0);
    // Mode, typed offset and resolved plane are all stored: 15 over the chain and 13 absolute.
    EXPECT_EQ(op->zReferenceModes[cam::ZRefRetract], 1);
    EXPECT_DOUBLE_EQ(op->zReferenceOffsets[cam::ZRefRetract], 15.0);
    EXPECT_DOUBLE_EQ(op->retractHeight, 13.0);
    EXPECT_TRUE(op->isDirty);

    ASSERT_FALSE(op->toolpath.empty());
    std::vector<double> plunges;
    // A set drops repeats, leaving the distinct rapid planes in rising order: Feed Plane 10,
    // Retract 13 and Clearance 50.
    std::set<double> rapidLevels;
    for (const cam::ToolpathMove& move : op->toolpath) {
        if (move.isPlunge)
            plunges.push_back(move.position.z);
        if (move.rapid)
            rapidLevels.insert(move.position.z);
    }
    ASSERT_EQ(plunges.size(), 1u);
    EXPECT_NEAR(plunges.front(), -5.0, 1e-9);
    EXPECT_EQ(rapidLevels, (std::set<double>{10.0, 13.0, 50.0}));
}

// The height check comes before the first store, so a refusal leaves even the unrelated name and
// the dirty flag untouched.
TEST_F(DepthPageTest, RefusedHeightsLeaveTheOperationAsItWas)
{
    auto op = contourWithCutter(-2.0);
    op->name = "Old name";
    op->isDirty = false;
    cam::CamOperationDialog dialog(op, &canvas);
    QSignalSpy generated(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    dialog.show();
    nameField(dialog)->setText("New name");
    // 30 lies above the default Retract of 25, which breaks the required order.
    enter(height(dialog, "Feed Plane:"), "30");
    generate(dialog);

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Invalid machining parameters");
    EXPECT_EQ(requests[0].text, "Unsafe Z planes: require Clearance >= Retract >= Feed Plane >= Top of Stock. "
                                "Check resolved absolute Z values.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(generated.count(), 0);
    EXPECT_DOUBLE_EQ(op->feedHeight, 10.0);
    EXPECT_EQ(op->name, "Old name");
    EXPECT_FALSE(op->isDirty);

    enter(height(dialog, "Feed Plane:"), "20");
    generate(dialog);
    // requests is not cleared between the clicks, so a count still at 1 means that no new message
    // came.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(generated.count(), 1);
    EXPECT_DOUBLE_EQ(op->feedHeight, 20.0);
    EXPECT_EQ(op->name, "New name");
    EXPECT_TRUE(op->isDirty);
}

TEST_F(DepthPageTest, DrillIsCheckedWithoutItsFeedPlane)
{
    auto op = makeOperation(OperationType::Drill);
    op->toolId = addProjectTool(ToolType::Drill, 1, "Drill 5")->id;
    op->feedHeight = 10.0;
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    // 60 lies above the Clearance of 50; a drill is held to Clearance, Retract and Top of Stock.
    enter(height(dialog, "Retract:"), "60");
    generate(dialog);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "Unsafe drilling/tapping Z planes: require Clearance >= Retract (R plane) >= Top "
                                "of Stock. Feed Plane is not used by canned cycles.");
    EXPECT_DOUBLE_EQ(op->clearanceHeight, 50.0);
    EXPECT_DOUBLE_EQ(op->retractHeight, 25.0);

    // Its hidden feed plane is neither checked nor stored.
    enter(height(dialog, "Retract:"), "25");
    generate(dialog);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_DOUBLE_EQ(op->feedHeight, 10.0);
}

// The mode combo and the typed offset live in the dialog until Generate succeeds; a refused
// attempt must not leave mode 1 stored with an old height.
TEST_F(DepthPageTest, IncrementalRetractIsStoredOnlyWhenEverythingPasses)
{
    auto op = contourWithCutter(-2.0);
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    mode(dialog, 1)->setCurrentIndex(1);
    enter(height(dialog, "Retract:"), "5");

    // Retract 3 lies below the default Feed Plane 10.
    generate(dialog);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(op->zReferenceModes[cam::ZRefRetract], 0);
    EXPECT_DOUBLE_EQ(op->retractHeight, 25.0);

    enter(height(dialog, "Feed Plane:"), "2");
    generate(dialog);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(op->zReferenceModes[cam::ZRefRetract], 1);
    EXPECT_DOUBLE_EQ(op->zReferenceOffsets[cam::ZRefRetract], 5.0);
    EXPECT_DOUBLE_EQ(op->retractHeight, 3.0);
    EXPECT_DOUBLE_EQ(op->feedHeight, 2.0);
}

// Changing the mode re-expresses the same plane: 50 absolute is 50 - (-3) = 53 over the chain, and
// back again.
TEST_F(DepthPageTest, SwitchingTheModeKeepsThePlane)
{
    auto op = makeOperation(OperationType::Contour);
    op->geometry = rectangleAt(-3.0);
    cam::CamOperationDialog dialog(op, &canvas);
    cam::ZReferenceSpinBox* clearance = height(dialog, "Clearance:");
    mode(dialog, 0)->setCurrentIndex(1);
    EXPECT_EQ(shown(clearance), "53.000");
    EXPECT_DOUBLE_EQ(clearance->value(), 50.0);
    EXPECT_EQ(clearance->referenceMode, 1);
    mode(dialog, 0)->setCurrentIndex(0);
    EXPECT_EQ(shown(clearance), "50.000");
    EXPECT_TRUE(requests.empty());

    // Without geometry there is no chain Z to relate to.
    auto bare = makeOperation(OperationType::Contour);
    cam::CamOperationDialog empty(bare, &canvas);
    // Relating to a missing chain brings a message, and both the combo and the field's own mode
    // must return to Absolute together.
    mode(empty, 0)->setCurrentIndex(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Z reference");
    EXPECT_EQ(requests[0].text, "Select geometry before using chain-relative Z.");
    EXPECT_EQ(mode(empty, 0)->currentText(), "Absolute");
    EXPECT_EQ(height(empty, "Clearance:")->referenceMode, 0);
}

TEST_F(DepthPageTest, StockRelativeHeightsFollowTheStockTop)
{
    auto op = makeOperation(OperationType::Contour);
    op->topOfStock = 0.0;
    cam::CamOperationDialog dialog(op, &canvas);
    cam::ZReferenceSpinBox* retract = height(dialog, "Retract:");
    cam::ZReferenceSpinBox* clearance = height(dialog, "Clearance:");
    // Mode 2 measures from the top of stock: 5 over 0 is 5, and after the top moves to 2 the
    // retract is 7.
    mode(dialog, 1)->setCurrentIndex(2);
    enter(retract, "5");
    enter(height(dialog, "Top of Stock:"), "2");
    EXPECT_DOUBLE_EQ(retract->value(), 7.0);
    EXPECT_EQ(shown(retract), "5.000");
    EXPECT_DOUBLE_EQ(clearance->value(), 50.0); // absolute heights stay

    // The canvas tool changed the stock top and the retract before the
    // first show: the reload shows them as stored.
    auto stored = makeOperation(OperationType::Contour);
    stored->zReferenceModes[cam::ZRefRetract] = 2;
    stored->zReferenceOffsets[cam::ZRefRetract] = 5.0;
    stored->retractHeight = 5.0;
    stored->topOfStock = 0.0;
    cam::CamOperationDialog later(stored, &canvas);
    // Both values change after construction and still agree with the offset: 2 + 5 = 7. The first
    // show must reload them, or the field would keep the old height of 5.
    stored->topOfStock = 2.0;
    stored->retractHeight = 7.0;
    later.show();
    cam::ZReferenceSpinBox* loaded = height(later, "Retract:");
    EXPECT_DOUBLE_EQ(loaded->value(), 7.0);
    EXPECT_EQ(shown(loaded), "5.000");
    // Later stock-top changes still move it.
    enter(height(later, "Top of Stock:"), "1");
    EXPECT_DOUBLE_EQ(loaded->value(), 6.0);
}

TEST_F(DepthPageTest, PickAsksTheCanvasForAZ)
{
    // Declared before the dialog so that it is destroyed after it, since the dialog is given its
    // address.
    PickingCanvas picking;
    auto op = makeOperation(OperationType::Contour);
    op->geometry = rectangleAt(10.0);
    cam::CamOperationDialog dialog(op, &picking);
    dialog.show();
    cam::ZReferenceSpinBox* depth = height(dialog, "Depth:");
    mode(dialog, 4)->setCurrentIndex(1);

    // One button per row, in row order: Depth's is the last.
    QPushButton* pick = nullptr;
    // No break on a match: the loop runs on so that the last match wins.
    for (QPushButton* candidate : depth->parentWidget()->findChildren<QPushButton*>()) {
        if (candidate->text() == pickText())
            pick = candidate;
    }
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(pick->toolTip().startsWith("Pick Depth coordinate interactively"));
    pick->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(picking.prompt, "Pick Depth (Click on 3D face, vertex, or hole center)");
    ASSERT_TRUE(picking.onPicked);
    // The callback delivers an absolute Z, which the chain-relative field shows as 7.25 - 10 =
    // -2.75. It also brings the hidden dialog back.
    picking.onPicked(7.25);
    EXPECT_DOUBLE_EQ(depth->value(), 7.25);
    EXPECT_EQ(shown(depth), "-2.750");
    EXPECT_TRUE(dialog.isVisible());

    pick->click();
    picking.onCancelled();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_DOUBLE_EQ(depth->value(), 7.25);

    // Without a canvas the buttons do nothing.
    cam::CamOperationDialog alone(makeOperation(OperationType::Contour), nullptr);
    alone.show();
    for (QPushButton* candidate : alone.findChildren<QPushButton*>()) {
        if (candidate->text() == pickText())
            candidate->click();
    }
    EXPECT_TRUE(alone.isVisible());
}

TEST_F(DepthPageTest, RampForcesDepthCuts)
{
    auto op = contourWithCutter(0.0);
    op->useDepthCuts = false;
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    height(dialog, "Depth:");
    auto* box = dialog.findChild<QCheckBox*>();
    for (QCheckBox* candidate : dialog.findChildren<QCheckBox*>()) {
        // A prefix match is used because the text gains an addition while a ramp is chosen.
        if (candidate->text().startsWith("Enable Depth Cuts"))
            box = candidate;
    }
    QDoubleSpinBox* rough = field<QDoubleSpinBox>(dialog, "Max Rough Step:");
    QSpinBox* finishPasses = field<QSpinBox>(dialog, "Finish Passes:");
    QDoubleSpinBox* finishStep = field<QDoubleSpinBox>(dialog, "Finish Step:");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(rough->isEnabled());

    auto* list = dialog.findChild<QListWidget*>();
    list->setCurrentRow(2);
    QComboBox* type = field<QComboBox>(dialog, "Contour type:");
    // The type is looked up by its stored method number, not by its place in the list; 1 is the
    // ramp.
    type->setCurrentIndex(type->findData(1));
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->text(), "Enable Depth Cuts (Required for Ramp)");
    EXPECT_TRUE(rough->isEnabled());
    EXPECT_FALSE(finishPasses->isEnabled());
    EXPECT_FALSE(finishStep->isEnabled());

    type->setCurrentIndex(type->findData(0));
    EXPECT_TRUE(box->isEnabled());
    // Leaving the ramp unlocks the box but does not restore its earlier unchecked state.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(box->text(), "Enable Depth Cuts");
    EXPECT_TRUE(finishPasses->isEnabled());

    // Generate stores depth cuts for a ramp even with the box cleared.
    box->setChecked(false);
    type->setCurrentIndex(type->findData(1));
    // With signals blocked the dialog cannot react and check the box again, so Generate meets a
    // ramp with the box cleared and must go by the method.
    box->blockSignals(true);
    box->setChecked(false);
    box->blockSignals(false);
    generate(dialog);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(op->useDepthCuts);
    EXPECT_EQ(std::static_pointer_cast<cam::ContourOperation>(op)->method, 1);
}

// Clearance 20 under Retract 25 would be refused for a contour; here Generate stores it without a
// message.
TEST_F(DepthPageTest, ThreeDimensionalTypesAreNotHeightCheckedHere)
{
    auto op = makeOperation(OperationType::Contour3D);
    cam::CamOperationDialog dialog(op, &canvas);
    dialog.show();
    enter(height(dialog, "Clearance:"), "20");
    generate(dialog);
    EXPECT_TRUE(requests.empty());
    EXPECT_DOUBLE_EQ(op->clearanceHeight, 20.0);
    EXPECT_DOUBLE_EQ(op->retractHeight, 25.0);
    EXPECT_EQ(op->zReferenceModes, (std::array<int, 5>{{0, 0, 0, 0, 0}}));
}

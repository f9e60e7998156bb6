/*
 * Exercises the automatic dimensioning dialog on a bare canvas and checks the dimensions it
 * produces as data, not pixels. Some tests construct the dialog directly and click its buttons;
 * others start it as a canvas tool, where it runs modally and a queued callback operates it.
 * Preview results are read from the canvas's drafting preview, applied ones from its entity list,
 * where they follow the entities already drawn. Message boxes go to a recording handler, so a test
 * can compare their exact texts and is never blocked by one.
 */
#include "tools/dimension/autodimensiondialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>

#include "tests/tools/dimension/dimensionfixture.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class AutoDimensionDialogTest : public dimtest::DimensionToolTest {
protected:
    void SetUp() override
    {
        DimensionToolTest::SetUp();
        // The answer is always an accepted Ok, and the box is kept as "title / text". The handler
        // captures this fixture, so the one it replaces is saved for TearDown to put back.
        previous = ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            boxes.push_back(request.title + " / " + request.text);
            ui::Prompter::Answer answer;
            answer.button = QMessageBox::Ok;
            answer.accepted = true;
            return answer;
        });
    }
    void TearDown() override
    {
        // The recording handler points into this fixture and must not outlive it.
        ui::Prompter::setHandler(previous);
        DimensionToolTest::TearDown();
    }

    // Draws a closed L-shaped outline of eight entities, 60 wide and 40 high, with a chamfer and a
    // fillet of radius 5. Tests rely on the count and the order: index 0 is the bottom line, index
    // 1 the right edge from y 0 to 18, and generated dimensions start at index 8.
    void addLProfile()
    {
        const auto line = [this](double x1, double y1, double x2, double y2) {
            geom::Line l(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
            l.plane = "";
            canvas.addEntity(l);
        };
        line(0, 0, 60, 0);
        line(60, 0, 60, 18);
        line(60, 18, 58, 20);
        line(58, 20, 35, 20);
        geom::Arc fillet(geom::Point(35, 25, 0), 5, kPi, 3 * kPi / 2, true, dimtest::kZ, dimtest::kX);
        fillet.plane = "";
        canvas.addEntity(fillet);
        line(30, 25, 30, 40);
        line(30, 40, 0, 40);
        line(0, 40, 0, 0);
    }

    // A missing caption is recorded as a failure by name before null is returned, so the log tells
    // which button was wanted.
    static QPushButton* button(QWidget* dialog, const QString& text)
    {
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    static QCheckBox* checkBox(QWidget* dialog, const QString& text)
    {
        for (auto* b : dialog->findChildren<QCheckBox*>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no check box " << text.toStdString();
        return nullptr;
    }
    // The field of a form row by its label.
    static QWidget* field(QWidget* dialog, const QString& label)
    {
        for (auto* form : dialog->findChildren<QFormLayout*>())
            for (int row = 0; row < form->rowCount(); ++row) {
                auto* item = form->itemAt(row, QFormLayout::LabelRole);
                // A row whose widget spans both columns has no label item, hence the null test.
                auto* text = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
                if (text && text->text() == label)
                    return form->itemAt(row, QFormLayout::FieldRole)->widget();
            }
        ADD_FAILURE() << "no row " << label.toStdString();
        return nullptr;
    }
    // Reads a number field and a combo alike as the text a user sees, so a spin box's decimals are
    // part of the comparison. Other widgets give an empty string.
    static QString fieldText(QWidget* dialog, const QString& label)
    {
        QWidget* w = field(dialog, label);
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(w))
            return spin->text();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->currentText();
        return {};
    }

    // Runs value 35 as the ribbon does and drives the modal dialog.
    void runCommand(const std::function<void(QDialog*)>& drive)
    {
        bool driven = false;
        // Queued before the tool is set, because setTool does not return until the modal dialog
        // closes; the callback fires inside the dialog's own event loop. A failed assertion here
        // leaves only the lambda, and the check of driven below then fails as well.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<AutoDimensionDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            driven = true;
            drive(dialog);
            // Closes a dialog the drive left open, so that setTool can return.
            if (dialog->isVisible())
                dialog->reject();
        });
        canvas.setTool(Tool_AutoDimension);
        EXPECT_TRUE(driven);
    }

    // Copies the previewed dimensions. The size comparison fails the test if the preview holds any
    // other kind of entity.
    std::vector<geom::Dimension> preview() const
    {
        std::vector<geom::Dimension> dims;
        for (const auto& e : canvas.draftingPreview())
            if (const auto* d = std::get_if<geom::Dimension>(&e))
                dims.push_back(*d);
        EXPECT_EQ(dims.size(), canvas.draftingPreview().size());
        return dims;
    }

    ui::Prompter::Handler previous;
    QStringList boxes;
};

TEST_F(AutoDimensionDialogTest, OpensWithTheCanvasStyleAndDefaults)
{
    AutoDimensionDialog dialog(&canvas, &canvas);
    EXPECT_EQ(dialog.windowTitle(), "Automatic Profile Dimensioning");
    EXPECT_EQ(dialog.minimumWidth(), 360);
    for (const char* text : {"Horizontal Steps / Lengths (X-Axis)", "Symmetric Diameters / Heights (\u00D8 Y-Axis)",
                             "Fillet & Arc Callouts (R)", "Chamfer Callouts (C / 45\u00B0)"})
        EXPECT_TRUE(checkBox(&dialog, QString::fromUtf8(text))->isChecked()) << text;
    const struct {
        const char* label;
        const char* text;
    } rows[] = {{"Centerline Y:", "0.000"},     {"Initial Offset (mm):", "15.000"}, {"Stack Spacing (mm):", "12.000"},
                {"Text Font Size:", "16.000"}, {"Arrowhead Size:", "2.500"},       {"Line Thickness:", "1.500"},
                {"Decimal Places:", "2"}};
    for (const auto& row : rows)
        EXPECT_EQ(fieldText(&dialog, row.label), row.text) << row.label;
    QWidget* datum = field(&dialog, "Custom Length Datum X:");
    // The custom datum can be edited only while the leftmost-X box is unchecked.
    EXPECT_FALSE(datum->isEnabled());
    checkBox(&dialog, "Use leftmost profile X as length datum")->setChecked(false);
    EXPECT_TRUE(datum->isEnabled());
    EXPECT_NE(dialog.findChild<QPushButton*>("btnCancel"), nullptr);
}

TEST_F(AutoDimensionDialogTest, PreviewReplacesAndCancelLeavesTheDrawing)
{
    addLProfile();
    const int steps = undoSteps();
    AutoDimensionDialog dialog(&canvas, &canvas);
    button(&dialog, "Preview")->click();
    EXPECT_EQ(preview().size(), 10u);
    checkBox(&dialog, "Horizontal Steps / Lengths (X-Axis)")->setChecked(false);
    button(&dialog, "Preview")->click();
    // Without the four horizontal lengths six of the ten dimensions remain. A preview that
    // appended to the old one would hold 16.
    EXPECT_EQ(preview().size(), 6u);
    button(&dialog, "Cancel")->click();
    EXPECT_TRUE(canvas.draftingPreview().empty());
    EXPECT_EQ(entities().size(), 8u);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(AutoDimensionDialogTest, OnlyTheSelectionIsDimensioned)
{
    addLProfile();
    // Entities are variants, so the selected flag is set through a visitor whatever the type.
    std::visit([](auto& v) { v.selected = true; }, entities()[0]);
    std::visit([](auto& v) { v.selected = true; }, entities()[1]);
    AutoDimensionDialog dialog(&canvas, &canvas);
    button(&dialog, "Preview")->click();
    const auto dims = preview();
    ASSERT_EQ(dims.size(), 2u);
    EXPECT_EQ(dims[0].dimType, geom::Horizontal);
    expectPoint(dims[0].p1, 0, 18, 0);
    expectPoint(dims[0].p2, 60, 18, 0);
    // The text sits midway between 0 and 60, and above the selection's top by the default offset:
    // 18 + 15 = 33. The unselected part of the profile, up to y 40, has no influence.
    expectPoint(dims[0].textPosition, 30, 33, 0);
    EXPECT_DOUBLE_EQ(dims[0].value, 60);
    EXPECT_EQ(dims[1].dimType, geom::SymmetricDiameter);
    expectPoint(dims[1].p1, 60, 18, 0);
    expectPoint(dims[1].p2, 60, 0, 0);
    expectPoint(dims[1].textPosition, 75, 18, 0);
    // The edge reaches 18 above the centerline at Y 0, and a symmetric diameter counts both sides:
    // 2 x 18 = 36. Its text stands 15 to the right of x 60.
    EXPECT_DOUBLE_EQ(dims[1].value, 36);
}

TEST_F(AutoDimensionDialogTest, ApplyAddsOneUndoStepAndASecondRunFindsNothingNew)
{
    addLProfile();
    const int steps = undoSteps();
    runCommand([this](QDialog* dialog) { button(dialog, "Apply & Generate")->click(); });
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
    // Eight profile entities plus ten dimensions, all added under a single undo step.
    ASSERT_EQ(entities().size(), 18u);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(canvas.draftingPreview().empty());
    const auto& first = std::get<geom::Dimension>(entities()[8]);
    EXPECT_EQ(first.plane, "Top");
    EXPECT_DOUBLE_EQ(first.textHeight, 16.0);
    EXPECT_DOUBLE_EQ(first.lineThickness, 1.5);

    bool stayedOpen = false;
    runCommand([&](QDialog* dialog) {
        button(dialog, "Preview")->click();
        EXPECT_TRUE(canvas.draftingPreview().empty());
        button(dialog, "Apply & Generate")->click();
        // Has to be read inside the drive, since runCommand rejects a dialog that is still open
        // afterwards.
        stayedOpen = dialog->isVisible();
    });
    EXPECT_TRUE(stayedOpen);
    // Just one box: Preview with nothing new stays silent, and only Apply reports it.
    EXPECT_EQ(boxes, QStringList{"Auto Dimension / No new dimensions to add. The selected sizes may already be "
                                 "dimensioned."});
    EXPECT_EQ(entities().size(), 18u);

    // One undo takes back all ten dimensions, which also shows that the fruitless second run left
    // no undo step of its own.
    canvas.undo();
    EXPECT_EQ(entities().size(), 8u);
    for (const auto& e : entities())
        EXPECT_FALSE(std::holds_alternative<geom::Dimension>(e));
}

TEST_F(AutoDimensionDialogTest, EmptyDrawingSaysSo)
{
    AutoDimensionDialog dialog(&canvas, &canvas);
    // A stale preview is planted so that the empty result below proves Preview cleared it.
    canvas.setDraftingPreview({geom::Line(geom::Point(0, 0, 0), geom::Point(1, 1, 0))});
    button(&dialog, "Preview")->click();
    EXPECT_TRUE(canvas.draftingPreview().empty());
    EXPECT_EQ(boxes, QStringList{"No Entities / There are no 2D entities available to dimension."});
    boxes.clear();
    // A dialog never shown would report itself invisible anyway; showing it first makes the last
    // check prove that Apply left it open.
    dialog.show();
    button(&dialog, "Apply & Generate")->click();
    EXPECT_EQ(boxes, (QStringList{"No Entities / There are no 2D entities available to dimension.",
                                  "Auto Dimension / No new dimensions to add. The selected sizes may already be "
                                  "dimensioned."}));
    EXPECT_TRUE(dialog.isVisible());
}

// Settings allow more decimals than the combo lists: the canvas style holds
// then, instead of whole millimetres merging 40.1 and 40.4.
TEST_F(AutoDimensionDialogTest, DecimalsBeyondTheComboKeepTheCanvasStyle)
{
    for (double x : {0.0, 40.1, 40.4}) {
        geom::Line l(geom::Point(x, 0, 0), geom::Point(x, 10, 0));
        l.plane = "";
        canvas.addEntity(l);
    }
    // Set before the dialog is constructed, which takes its initial values from the canvas. Six is
    // not among the combo's entries, hence the index of -1.
    canvas.m_dimDecimalPlaces = 6;
    AutoDimensionDialog dialog(&canvas, &canvas);
    EXPECT_EQ(static_cast<QComboBox*>(field(&dialog, "Decimal Places:"))->currentIndex(), -1);
    // With heights off, only the two lengths given by the three x positions are left to count.
    checkBox(&dialog, "Symmetric Diameters / Heights (\u00D8 Y-Axis)")->setChecked(false);
    button(&dialog, "Preview")->click();
    const auto dims = preview();
    ASSERT_EQ(dims.size(), 2u);
    for (const auto& d : dims)
        EXPECT_EQ(d.decimalPlaces, 6);

    // A choice of the user wins.
    static_cast<QComboBox*>(field(&dialog, "Decimal Places:"))->setCurrentIndex(0);
    button(&dialog, "Preview")->click();
    // The first entry means one decimal, at which 40.1 and 40.4 are still different sizes, so both
    // lengths stay.
    ASSERT_EQ(preview().size(), 2u);
    EXPECT_EQ(preview()[0].decimalPlaces, 1);
}

TEST_F(AutoDimensionDialogTest, WorksInTheActivePlane)
{
    canvas.setActiveDrawingPlane("Front");
    addLProfile();
    // The same size on another plane does not count as drawn here.
    geom::Dimension other(geom::Horizontal, geom::Point(0, 40, 0), geom::Point(30, 40, 0), geom::Point(15, 55, 0), 30,
                          "");
    other.plane = "Top";
    entities().push_back(other);
    runCommand([this](QDialog* dialog) { button(dialog, "Apply & Generate")->click(); });
    // Eight profile entities, the foreign dimension and ten new ones. Had the foreign length of 30
    // counted as drawn, there would be 18.
    ASSERT_EQ(entities().size(), 19u);
    const auto& first = std::get<geom::Dimension>(entities()[9]);
    EXPECT_EQ(first.plane, "Front");
    // On the Front plane the drawing's y becomes the model's z: (0, 40) lands at (0, 0, 40), and
    // the text at height 40 + 15 at (15, 0, 55).
    expectPoint(first.p1, 0, 0, 40);
    expectPoint(first.p2, 30, 0, 40);
    expectPoint(first.textPosition, 15, 0, 55);
}

} // namespace

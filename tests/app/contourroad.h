/*
 * Provides widget lookups and a fixture whose methods are called in road order. showWindow sets up
 * the view and the library cutter, drawRectangle needs the line tool active, pickAndGenerate needs
 * the contour tool and the drawn line, and postWithFanuc and cyanInsideRectangle look at the
 * result. For the length of a test the fixture answers every prompter request itself and keeps a
 * record of it. Dialogs that really run modally are worked by zero timers queued just before the
 * call that opens them.
 */
#pragma once

// The steps of the main road in the real main window, shared by the road
// tests that start the tools from code and from the ribbon: draw the
// rectangle (0,0)-(50,30) with the line tool, pick its bottom line for a
// contour, cut it 5 deep with the library's "End Mill D10 4F".

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <variant>
#include <vector>

#include "app/mainwindow.h"
#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/tools/camtools.h"
#include "cam/tools/contourtool.h"
#include "canvas/canvaswidget.h"
#include "tests/support/glcanvas.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace road {

// Hidden widgets are found as well, so a match does not mean that the widget is on screen. The
// first exact match wins; null when there is none.
template <typename T>
T* childWithText(QWidget* parent, const QString& text)
{
    for (T* candidate : parent->findChildren<T*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The field a form labels `label`.
template <typename Field>
Field* labelled(QWidget* parent, const QString& label)
{
    // A form layout makes each field the buddy of its label, which is the link followed here. A
    // label with no buddy, or with one of another type, is passed over and the search goes on.
    for (QLabel* candidate : parent->findChildren<QLabel*>())
        if (candidate->text() == label)
            if (auto* field = qobject_cast<Field*>(candidate->buddy()))
                return field;
    return nullptr;
}

// The action at the end of a menu path such as {"File", "Import STEP/IGES..."}.
inline QAction* menuAction(QMenuBar* bar, const QStringList& path)
{
    QList<QAction*> actions = bar->actions();
    QAction* found = nullptr;
    for (const QString& name : path) {
        // Cleared at each level, so a name that is missing gives null and not the action of the
        // level above.
        found = nullptr;
        // The mnemonic mark is dropped before comparing, so "&File" matches "File". There is no
        // break: of several equal names the last one is taken.
        for (QAction* action : actions)
            if (action->text().remove('&') == name)
                found = action;
        if (!found)
            return nullptr;
        if (found->menu())
            actions = found->menu()->actions();
    }
    return found;
}

// Counts in image pixels. The bottom and right of a QRect are inclusive, hence the <= in both
// loops, and points outside the image are skipped.
inline int cyanPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QRgb p = image.pixel(x, y);
            // The limits leave room for blended edges: (60, 200, 200) counts, while white fails on
            // its red of 255.
            if (qRed(p) < 80 && qGreen(p) > 180 && qBlue(p) > 180)
                ++count;
        }
    return count;
}

// The first corner is repeated at the end, so side i runs from kCorners[i] to kCorners[i + 1] for
// i from 0 to 3 without wrapping round.
inline const geom::Point kCorners[5] = {{0, 0, 0}, {50, 0, 0}, {50, 30, 0}, {0, 30, 0}, {0, 0, 0}};

// A failed ASSERT leaves only the method it stands in. A caller that must stop too wraps the call
// in ASSERT_NO_FATAL_FAILURE, as pickAndGenerateWith does.
class RoadTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        registerCamTools();
        ASSERT_TRUE(folder.isValid());
        // Every request is recorded first and then answered with OK, unless a case below changes
        // the answer. The paths are read when a request arrives, so a test can set them between
        // steps.
        previous = ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            ui::Prompter::Answer answer{QMessageBox::Ok, {}, true};
            if (request.kind == ui::Prompter::Kind::SaveFile)
                answer.value = savePath;
            if (request.kind == ui::Prompter::Kind::OpenFile)
                answer.value = openPath;
            // Answered with Yes but recorded all the same, so nameChooseAndGenerate still reports
            // this warning if Generate raises it.
            if (request.title == "Safety Verification Warning")
                answer.button = QMessageBox::Yes;
            return answer;
        });
    }
    // The handler holds a pointer to this fixture, so it has to be replaced before the fixture is
    // destroyed.
    void TearDown() override { ui::Prompter::setHandler(previous); }

    // The window on screen with its view, an empty project and the library mill.
    void showWindow(MainWindow& window)
    {
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        CanvasWidget* canvas = window.canvas();
        // The view need not exist as soon as the window is exposed. It is waited for and then
        // checked, because the clicks and the camera calls depend on it.
        waitFor([canvas] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(200);
        // Later steps count on an empty start: expectOneRow, for one, wants exactly one operation.
        ASSERT_TRUE(canvas->getEntities().empty());
        ASSERT_TRUE(canvas->getCamOperations().empty());
        libraryMill = libraryTool("End Mill D10 4F");
        ASSERT_NE(libraryMill, nullptr) << "the built-in catalogue";
        canvas->setCameraView(0);
        canvas->zoomToFit();
    }

    // A click where the view shows the model point.
    void clickAt(CanvasWidget* canvas, double x, double y, double z = 0.0)
    {
        // project() gives device pixels but mouse events take widget pixels: at a ratio of 2,
        // device x 301 becomes 150. The cast drops the fraction, so a click can be off by part of
        // a pixel.
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        const QPoint at(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
        QTest::mouseMove(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    }

    // With the line tool active: the rectangle (x0,y0)-(x0+w,y0+h) from its
    // first corner, lengths and angles locked, then Escape; by default the
    // rectangle (0,0)-(50,30) from the origin. A first corner that snaps to
    // nothing lies where the click put it, within `startTolerance`.
    void drawRectangle(MainWindow& window, double x0 = 0, double y0 = 0, double w = 50, double h = 30,
                       double startTolerance = 1e-6)
    {
        CanvasWidget* canvas = window.canvas();
        ASSERT_NE(dynamic_cast<LineTool*>(canvas->getActiveTool()), nullptr);
        QRadioButton* multi = childWithText<QRadioButton>(&window, "Multi-line");
        ASSERT_NE(multi, nullptr);
        multi->click();
        QList<ui::CalculatorDoubleSpinBox*> fields;
        // The length field is recognised by its range and three decimals. The assertion below
        // demands exactly one match, so another field with such a range would stop the test here.
        for (auto* field : window.findChildren<ui::CalculatorDoubleSpinBox*>())
            if (field->decimals() == 3 && field->maximum() >= 1000000.0 - 1)
                fields.push_back(field);
        ASSERT_EQ(fields.size(), 1) << "the length field";
        ui::CalculatorDoubleSpinBox* length = fields[0];
        ui::CalculatorDoubleSpinBox* angle = nullptr;
        // The angle field is the one that spans at least -360 to 360. The length field is excluded
        // by pointer, since its range may cover that too.
        for (auto* field : window.findChildren<ui::CalculatorDoubleSpinBox*>())
            if (field->decimals() == 3 && field->minimum() <= -360.0 && field->maximum() >= 360.0 && field != length)
                angle = field;
        ASSERT_NE(angle, nullptr);
        for (QCheckBox* lock : window.findChildren<QCheckBox*>())
            if (lock->text() == "Lock")
                lock->setChecked(true);

        // The canvas may hold entities already, so the new lines are looked up from this index on.
        const std::size_t before = canvas->getEntities().size();
        geom::Point corners[5] = {{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}, {x0, y0, 0}};
        // The model length of one pixel. The floor keeps the offsets below from shrinking to
        // nothing.
        const double view = std::max(canvas->getWorldUnitsPerPixel(), 1e-3);
        clickAt(canvas, x0, y0);
        // Length and direction of each side, counted anticlockwise from +X: right, up, left, down.
        const double sides[4][2] = {{w, 0}, {h, 90}, {w, 180}, {h, 270}};
        for (int i = 0; i < 4; ++i) {
            // Both values must be set before the click that uses them. For i = 0 they are 50 at 0
            // degrees, so a click 7 pixels right of and 9 above (50, 0) still ends the line at
            // (50, 0), where the next one starts.
            length->setValue(sides[i][0]);
            angle->setValue(sides[i][1]);
            // Aim beside the corner: the locks place the end.
            clickAt(canvas, corners[i + 1].x + 7 * view, corners[i + 1].y + 9 * view);
        }
        QTest::keyClick(canvas, Qt::Key_Escape);
        ASSERT_EQ(canvas->getEntities().size(), before + 4);
        const auto* first = std::get_if<geom::Line>(&canvas->getEntities()[before]);
        ASSERT_NE(first, nullptr);
        ASSERT_LT(first->start.distanceTo3D(corners[0]), startTolerance);
        // A first corner that did not snap shifts the whole rectangle. If the line starts at x 0.1
        // instead of 0, every expected x grows by 0.1; the locked lengths and angles then still
        // hold to 1e-6.
        for (geom::Point& corner : corners) {
            corner.x += first->start.x - x0;
            corner.y += first->start.y - y0;
        }
        for (int i = 0; i < 4; ++i) {
            const auto* line = std::get_if<geom::Line>(&canvas->getEntities()[before + i]);
            ASSERT_NE(line, nullptr);
            EXPECT_LT(line->start.distanceTo3D(corners[i]), 1e-6) << i;
            EXPECT_LT(line->end.distanceTo3D(corners[i + 1]), 1e-6) << i;
        }
    }

    // With the contour tool active: the bottom line picked, OK, name,
    // library cutter, depth -5, Generate, and the manager's one row.
    void pickAndGenerate(MainWindow& window, ContourTool* tool)
    {
        ASSERT_NE(tool, nullptr);
        pickAndGenerateWith(window, tool->chainingDialog(), tool->operationDialog(), tool->operation(), "Contour 1",
                            "[1] 📐 [2D Contour] Contour 1");
    }

    // The same steps for any chain tool, naming the operation `name` and
    // expecting the manager's row `row`.
    void pickAndGenerateWith(MainWindow& window, cam::WireframeChainingDialog* chaining,
                             cam::CamOperationDialog* dialog, const std::shared_ptr<cam::Operation>& operation,
                             const QString& operationName, const QString& row)
    {
        CanvasWidget* canvas = window.canvas();
        ASSERT_NE(chaining, nullptr);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(chaining->isVisible());
        const double view = std::max(canvas->getWorldUnitsPerPixel(), 1e-3);
        // Aims a third of a pixel above the bottom line at x 10, clear of its ends at 0 and 50 and
        // of its middle at 25.
        clickAt(canvas, 10, 0.3 * view);
        ASSERT_EQ(operation->chains.size(), 1u);
        chaining->okButton()->click();
        ASSERT_TRUE(dialog->isVisible());

        // Uses the cutter found by showWindow, which therefore has to run first.
        ASSERT_NO_FATAL_FAILURE(nameChooseAndGenerate(dialog, operationName, libraryMill->id, "-5"));
        ASSERT_NO_FATAL_FAILURE(expectOneRow(window, row));
    }

    // "Select Tool from Library..." in the operation dialog, answered with
    // the library's cutter of that id.
    static void chooseLibraryCutter(QWidget* dialog, const QString& toolId)
    {
        bool picked = false;
        // Queued before the click below, which does not return until the tool manager closes. That
        // also keeps the reference to picked valid. A failed ASSERT in here leaves only the
        // lambda, so picked stays false and the last check fails as well.
        QTimer::singleShot(0, [&picked, toolId] {
            QWidget* manager = QApplication::activeModalWidget();
            ASSERT_NE(manager, nullptr);
            auto* tree = manager->findChild<QTreeWidget*>();
            ASSERT_NE(tree, nullptr);
            // The iterator visits nested items too, and the tool's id is compared with the user
            // data of column 0.
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toString() == toolId)
                    tree->setCurrentItem(*it);
            QPushButton* select = childWithText<QPushButton>(manager, "Select Tool");
            ASSERT_NE(select, nullptr);
            picked = true;
            select->click();
        });
        QPushButton* library = childWithText<QPushButton>(dialog, "Select Tool from Library...");
        ASSERT_NE(library, nullptr);
        library->click();
        ASSERT_TRUE(picked);
    }

    // The manager lists one row without a status suffix.
    static void expectOneRow(MainWindow& window, const QString& row)
    {
        auto* manager = window.findChild<cam::ToolpathManagerWidget*>();
        ASSERT_NE(manager, nullptr);
        auto* rows = manager->findChild<QListWidget*>();
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->count(), 1);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(rows->item(0)->text().toStdString(), row.toStdString());
    }

    // Returns the library's own shared object, not a copy, or null when no tool has exactly that
    // name.
    static std::shared_ptr<cam::Tool> libraryTool(const QString& name)
    {
        for (const auto& tool : cam::ToolLibrary::instance().getTools())
            if (tool->name == name)
                return tool;
        return nullptr;
    }

    // In the operation dialog: the name, the cutter through "Select Tool from
    // Library...", the depth when given, then "Generate Toolpath" with no box.
    void nameChooseAndGenerate(cam::CamOperationDialog* dialog, const QString& operationName, const QString& toolId,
                               const QString& depthText)
    {
        QLineEdit* name = nullptr;
        // Spin boxes contain line edits of their own. The name field is the first edit that does
        // not sit in one.
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (!name && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
                name = edit;
        ASSERT_NE(name, nullptr);
        name->setText(operationName);
        ASSERT_NO_FATAL_FAILURE(chooseLibraryCutter(dialog, toolId));
        if (!depthText.isEmpty()) {
            auto* pages = dialog->findChild<QListWidget*>();
            // The depth field is on the last page, which is brought up before the field is used.
            pages->setCurrentRow(pages->count() - 1);
            auto* depth = labelled<QDoubleSpinBox>(dialog, "Depth:");
            ASSERT_NE(depth, nullptr);
            depth->findChild<QLineEdit*>()->setText(depthText);
            QTest::keyClick(depth, Qt::Key_Return);
        }
        // Only prompts raised by Generate count as failures; those from earlier steps lie before
        // this index.
        const std::size_t promptsBefore = requests.size();
        QPushButton* generate = childWithText<QPushButton>(dialog, "Generate Toolpath");
        ASSERT_NE(generate, nullptr);
        generate->click();
        for (std::size_t i = promptsBefore; i < requests.size(); ++i)
            ADD_FAILURE() << requests[i].title.toStdString() << ": " << requests[i].text.toStdString();
    }

    // Posts the manager's first row with the Fanuc post into `output` and
    // returns the G-code.
    QString postWithFanuc(MainWindow& window, const QString& output)
    {
        auto* manager = window.findChild<cam::ToolpathManagerWidget*>();
        auto* rows = manager ? manager->findChild<QListWidget*>() : nullptr;
        // The method returns a string, so ASSERT cannot be used here; it records a failure and
        // returns an empty text.
        if (!rows || rows->count() < 1) {
            ADD_FAILURE() << "no manager row to post";
            return {};
        }
        bool posted = false;
        QTimer::singleShot(0, [&] {
            QWidget* post = QApplication::activeModalWidget();
            ASSERT_NE(post, nullptr);
            auto* controller = post->findChild<QComboBox*>("controllerCombo");
            ASSERT_NE(controller, nullptr);
            controller->setCurrentIndex(controller->findText("Fanuc (ISO Standard)"));
            auto* path = post->findChild<QLineEdit*>("outputPathEdit");
            ASSERT_NE(path, nullptr);
            path->setText(output);
            QPushButton* run = childWithText<QPushButton>(post, "Post Process");
            ASSERT_NE(run, nullptr);
            posted = true;
            run->click();
            // If posting leaves the dialog open, it is closed here, because postProcessOperation()
            // waits for it.
            if (post->isVisible())
                post->close();
        });
        rows->setCurrentRow(0);
        rows->item(0)->setSelected(true);
        manager->postProcessOperation();
        EXPECT_TRUE(posted);
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no G-code written";
            return {};
        }
        return QString::fromUtf8(file.readAll());
    }

    // Toolpath-cyan pixels inside the rectangle in the top view.
    int cyanInsideRectangle(CanvasWidget* canvas, const QString& screenshot)
    {
        canvas->setCameraView(0);
        canvas->zoomToFit();
        QTest::qWait(100);
        const QImage image = dump(*canvas, screenshot);
        EXPECT_FALSE(image.isNull());
        // Model Y points up and image Y down, so the projected corners need normalizing. The inset
        // of 5 pixels keeps the rectangle's own lines out of the count. No pixel ratio is applied,
        // as the coordinates are used directly on the dumped image.
        const QRect bounds =
            QRect(project(*canvas, 0, 0, 0), project(*canvas, 50, 30, 0)).normalized().adjusted(5, 5, -5, -5);
        // Guards the count: in a tiny area, finding no cyan would prove nothing.
        EXPECT_GT(bounds.width(), 20);
        return cyanPixels(image, bounds);
    }

    QTemporaryDir folder;
    // This path and the next answer the file requests and stay empty until a test sets them.
    QString savePath;
    QString openPath;
    std::shared_ptr<cam::Tool> libraryMill;
    // Every prompt since SetUp, in order of arrival.
    std::vector<ui::Prompter::Request> requests;
    ui::Prompter::Handler previous;
};

} // namespace road

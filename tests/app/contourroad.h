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
    for (QLabel* candidate : parent->findChildren<QLabel*>())
        if (candidate->text() == label)
            if (auto* field = qobject_cast<Field*>(candidate->buddy()))
                return field;
    return nullptr;
}

inline int cyanPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < 80 && qGreen(p) > 180 && qBlue(p) > 180)
                ++count;
        }
    return count;
}

inline const geom::Point kCorners[5] = {{0, 0, 0}, {50, 0, 0}, {50, 30, 0}, {0, 30, 0}, {0, 0, 0}};

class RoadTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        registerCamTools();
        ASSERT_TRUE(folder.isValid());
        previous = ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            ui::Prompter::Answer answer{QMessageBox::Ok, {}, true};
            if (request.kind == ui::Prompter::Kind::SaveFile)
                answer.value = savePath;
            if (request.title == "Safety Verification Warning")
                answer.button = QMessageBox::Yes;
            return answer;
        });
    }
    void TearDown() override { ui::Prompter::setHandler(previous); }

    // The window on screen with its view, an empty project and the library mill.
    void showWindow(MainWindow& window)
    {
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        CanvasWidget* canvas = window.canvas();
        waitFor([canvas] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(200);
        ASSERT_TRUE(canvas->getEntities().empty());
        ASSERT_TRUE(canvas->getCamOperations().empty());
        for (const auto& tool : cam::ToolLibrary::instance().getTools())
            if (tool->name == "End Mill D10 4F")
                libraryMill = tool;
        ASSERT_NE(libraryMill, nullptr) << "the built-in catalogue";
        canvas->setCameraView(0);
        canvas->zoomToFit();
    }

    // A click where the view shows the model point.
    void clickAt(CanvasWidget* canvas, double x, double y, double z = 0.0)
    {
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        const QPoint at(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
        QTest::mouseMove(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    }

    // With the line tool active: the rectangle from the origin, lengths and
    // angles locked, then Escape.
    void drawRectangle(MainWindow& window)
    {
        CanvasWidget* canvas = window.canvas();
        ASSERT_NE(dynamic_cast<LineTool*>(canvas->getActiveTool()), nullptr);
        QRadioButton* multi = childWithText<QRadioButton>(&window, "Multi-line");
        ASSERT_NE(multi, nullptr);
        multi->click();
        QList<ui::CalculatorDoubleSpinBox*> fields;
        for (auto* field : window.findChildren<ui::CalculatorDoubleSpinBox*>())
            if (field->decimals() == 3 && field->maximum() >= 1000000.0 - 1)
                fields.push_back(field);
        ASSERT_EQ(fields.size(), 1) << "the length field";
        ui::CalculatorDoubleSpinBox* length = fields[0];
        ui::CalculatorDoubleSpinBox* angle = nullptr;
        for (auto* field : window.findChildren<ui::CalculatorDoubleSpinBox*>())
            if (field->decimals() == 3 && field->minimum() <= -360.0 && field->maximum() >= 360.0 && field != length)
                angle = field;
        ASSERT_NE(angle, nullptr);
        for (QCheckBox* lock : window.findChildren<QCheckBox*>())
            if (lock->text() == "Lock")
                lock->setChecked(true);

        const double view = std::max(canvas->getWorldUnitsPerPixel(), 1e-3);
        clickAt(canvas, 0, 0);
        const double sides[4][2] = {{50, 0}, {30, 90}, {50, 180}, {30, 270}};
        const double aims[4][2] = {{50, 0}, {50, 30}, {0, 30}, {0, 0}};
        for (int i = 0; i < 4; ++i) {
            length->setValue(sides[i][0]);
            angle->setValue(sides[i][1]);
            // Aim beside the corner: the locks place the end.
            clickAt(canvas, aims[i][0] + 7 * view, aims[i][1] + 9 * view);
        }
        QTest::keyClick(canvas, Qt::Key_Escape);
        ASSERT_EQ(canvas->getEntities().size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const auto* line = std::get_if<geom::Line>(&canvas->getEntities()[i]);
            ASSERT_NE(line, nullptr);
            EXPECT_LT(line->start.distanceTo3D(kCorners[i]), 1e-6) << i;
            EXPECT_LT(line->end.distanceTo3D(kCorners[i + 1]), 1e-6) << i;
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
        clickAt(canvas, 10, 0.3 * view);
        ASSERT_EQ(operation->chains.size(), 1u);
        chaining->okButton()->click();
        ASSERT_TRUE(dialog->isVisible());

        QLineEdit* name = nullptr;
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (!name && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
                name = edit;
        ASSERT_NE(name, nullptr);
        name->setText(operationName);
        ASSERT_NO_FATAL_FAILURE(chooseLibraryCutter(dialog, libraryMill->id));
        auto* pages = dialog->findChild<QListWidget*>();
        pages->setCurrentRow(pages->count() - 1);
        auto* depth = labelled<QDoubleSpinBox>(dialog, "Depth:");
        ASSERT_NE(depth, nullptr);
        depth->findChild<QLineEdit*>()->setText("-5");
        QTest::keyClick(depth, Qt::Key_Return);
        const std::size_t promptsBefore = requests.size();
        QPushButton* generate = childWithText<QPushButton>(dialog, "Generate Toolpath");
        ASSERT_NE(generate, nullptr);
        generate->click();
        for (std::size_t i = promptsBefore; i < requests.size(); ++i)
            ADD_FAILURE() << requests[i].title.toStdString() << ": " << requests[i].text.toStdString();

        // One row without a status suffix.
        auto* manager = window.findChild<cam::ToolpathManagerWidget*>();
        ASSERT_NE(manager, nullptr);
        auto* rows = manager->findChild<QListWidget*>();
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->count(), 1);
        EXPECT_EQ(rows->item(0)->text().toStdString(), row.toStdString());
    }

    // "Select Tool from Library..." in the operation dialog, answered with
    // the library's cutter of that id.
    static void chooseLibraryCutter(QWidget* dialog, const QString& toolId)
    {
        bool picked = false;
        QTimer::singleShot(0, [&picked, toolId] {
            QWidget* manager = QApplication::activeModalWidget();
            ASSERT_NE(manager, nullptr);
            auto* tree = manager->findChild<QTreeWidget*>();
            ASSERT_NE(tree, nullptr);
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

    // The manager's first row posted through the post dialog for the
    // controller into `output`; the G-code written, empty when none.
    static QString postFirstRow(MainWindow& window, const QString& controllerName, const QString& output)
    {
        auto* manager = window.findChild<cam::ToolpathManagerWidget*>();
        EXPECT_NE(manager, nullptr);
        auto* rows = manager ? manager->findChild<QListWidget*>() : nullptr;
        EXPECT_NE(rows, nullptr);
        if (!rows || rows->count() == 0)
            return {};
        bool posted = false;
        QTimer::singleShot(0, [&] {
            QWidget* post = QApplication::activeModalWidget();
            ASSERT_NE(post, nullptr);
            auto* controller = post->findChild<QComboBox*>("controllerCombo");
            ASSERT_NE(controller, nullptr);
            controller->setCurrentIndex(controller->findText(controllerName));
            auto* path = post->findChild<QLineEdit*>("outputPathEdit");
            ASSERT_NE(path, nullptr);
            path->setText(output);
            QPushButton* run = childWithText<QPushButton>(post, "Post Process");
            ASSERT_NE(run, nullptr);
            posted = true;
            run->click();
            if (post->isVisible())
                post->close();
        });
        rows->setCurrentRow(0);
        rows->item(0)->setSelected(true);
        manager->postProcessOperation();
        EXPECT_TRUE(posted);
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly))
            return {};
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
        const QRect bounds =
            QRect(project(*canvas, 0, 0, 0), project(*canvas, 50, 30, 0)).normalized().adjusted(5, 5, -5, -5);
        EXPECT_GT(bounds.width(), 20);
        return cyanPixels(image, bounds);
    }

    QTemporaryDir folder;
    QString savePath;
    std::shared_ptr<cam::Tool> libraryMill;
    std::vector<ui::Prompter::Request> requests;
    ui::Prompter::Handler previous;
};

} // namespace road

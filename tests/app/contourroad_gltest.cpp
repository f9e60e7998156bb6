// The main road in the real main window: draw a rectangle, pick it for a
// contour, generate, see the toolpath, post it for Fanuc.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

template <typename T>
T* childWithText(QWidget* parent, const QString& text)
{
    for (T* candidate : parent->findChildren<T*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

QAction* menuAction(QMenuBar* bar, const QStringList& path)
{
    QList<QAction*> actions = bar->actions();
    QAction* found = nullptr;
    for (const QString& name : path) {
        found = nullptr;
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

int cyanPixels(const QImage& image, const QRect& area)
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

class ContourRoadTest : public gltest::GlCanvasTest {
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

    // A click where the view shows the model point.
    void clickAt(CanvasWidget* canvas, double x, double y)
    {
        const QPoint device = project(*canvas, x, y, 0);
        const double ratio = canvas->devicePixelRatioF();
        const QPoint at(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
        QTest::mouseMove(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    }

    QTemporaryDir folder;
    QString savePath;
    std::vector<ui::Prompter::Request> requests;
    ui::Prompter::Handler previous;
};

TEST_F(ContourRoadTest, DrawPickGenerateSeeAndPost)
{
    MainWindow window;
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CanvasWidget* canvas = window.canvas();
    waitFor([canvas] { return !canvas->getAISView().IsNull(); });
    ASSERT_FALSE(canvas->getAISView().IsNull());
    QTest::qWait(200);

    // An empty project over the built-in catalogue.
    ASSERT_TRUE(canvas->getEntities().empty());
    ASSERT_TRUE(canvas->getCamOperations().empty());
    std::shared_ptr<cam::Tool> libraryMill;
    for (const auto& tool : cam::ToolLibrary::instance().getTools())
        if (tool->name == "End Mill D10 4F")
            libraryMill = tool;
    ASSERT_NE(libraryMill, nullptr) << "the built-in catalogue";

    // The rectangle with the line tool: from the origin, lengths and angles locked.
    canvas->setCameraView(0);
    canvas->zoomToFit();
    canvas->setTool(Tool_Line);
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
    const geom::Point corners[5] = {{0, 0, 0}, {50, 0, 0}, {50, 30, 0}, {0, 30, 0}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const auto* line = std::get_if<geom::Line>(&canvas->getEntities()[i]);
        ASSERT_NE(line, nullptr);
        EXPECT_LT(line->start.distanceTo3D(corners[i]), 1e-6) << i;
        EXPECT_LT(line->end.distanceTo3D(corners[i + 1]), 1e-6) << i;
    }

    savePath = folder.filePath("road.zorpa");
    ASSERT_TRUE(window.onSaveProjectAs());
    EXPECT_FALSE(window.windowTitle().contains('*')) << window.windowTitle().toStdString();
    canvas->setCameraView(0);
    canvas->zoomToFit();
    QTest::qWait(100);
    const QImage before = dump(*canvas, "contour_road_a");
    ASSERT_FALSE(before.isNull());
    QRect bounds = QRect(project(*canvas, 0, 0, 0), project(*canvas, 50, 30, 0)).normalized();
    bounds.adjust(5, 5, -5, -5);
    ASSERT_GT(bounds.width(), 20);
    EXPECT_EQ(cyanPixels(before, bounds), 0);

    // Machining > Mill Planar (2D) > Contour, a click on the bottom line, OK.
    QAction* contour = menuAction(window.menuBar(), {"Machining", "Mill Planar (2D)", "Contour"});
    ASSERT_NE(contour, nullptr);
    contour->trigger();
    QPointer<ContourTool> tool = dynamic_cast<ContourTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    ASSERT_TRUE(tool->chainingDialog()->isVisible());
    clickAt(canvas, 10, 0.3 * view);
    ASSERT_EQ(tool->operation()->chains.size(), 1u);
    tool->chainingDialog()->okButton()->click();
    cam::CamOperationDialog* dialog = tool->operationDialog();
    ASSERT_TRUE(dialog->isVisible());

    // Name, cutter from the library, depth.
    QLineEdit* name = nullptr;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (!name && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            name = edit;
    ASSERT_NE(name, nullptr);
    name->setText("Contour 1");
    bool picked = false;
    QTimer::singleShot(0, [&] {
        QWidget* manager = QApplication::activeModalWidget();
        ASSERT_NE(manager, nullptr);
        auto* tree = manager->findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == libraryMill->id)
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
    EXPECT_EQ(rows->item(0)->text().toStdString(), "[1] 📐 [2D Contour] Contour 1");

    ASSERT_EQ(canvas->getCamOperations().size(), 1u);
    const std::shared_ptr<cam::Operation> op = canvas->getCamOperations()[0];
    ASSERT_EQ(op->chains.size(), 1u);
    const geom::GeometryChain& chain = op->chains[0];
    EXPECT_TRUE(chain.isClosed);
    ASSERT_EQ(chain.elements.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(chain.elements[i].reversed) << i;
        const auto* line = std::get_if<geom::Line>(&chain.elements[i].entity);
        ASSERT_NE(line, nullptr);
        EXPECT_LT(line->start.distanceTo3D(corners[i]), 1e-6) << i;
        EXPECT_LT(line->end.distanceTo3D(corners[i + 1]), 1e-6) << i;
    }
    const std::shared_ptr<cam::Tool> cutter = canvas->getDocument()->getDocumentTool(op->toolId);
    ASSERT_NE(cutter, nullptr) << "a project tool";
    EXPECT_NE(cutter->id, libraryMill->id);
    EXPECT_EQ(cutter->name, libraryMill->name);
    EXPECT_EQ(cutter->number, 1);
    EXPECT_EQ(cutter->lengthOffset, 1);
    EXPECT_EQ(cutter->diameterOffset, 1);
    EXPECT_DOUBLE_EQ(cutter->diameter, 10.0);
    EXPECT_FALSE(op->isDirty);

    ASSERT_FALSE(op->toolpath.empty());
    double lowest = 1e9;
    for (const cam::ToolpathMove& move : op->toolpath)
        lowest = std::min(lowest, move.position.z);
    EXPECT_NEAR(lowest, -5.0, 1e-9);
    const double loop[4][2] = {{45, 5}, {45, 25}, {5, 25}, {5, 5}};
    for (const auto& corner : loop) {
        const bool reached = std::any_of(op->toolpath.begin(), op->toolpath.end(), [&](const cam::ToolpathMove& m) {
            return !m.rapid && std::abs(m.position.x - corner[0]) < 1e-6 && std::abs(m.position.y - corner[1]) < 1e-6 &&
                   std::abs(m.position.z + 5) < 1e-9;
        });
        EXPECT_TRUE(reached) << corner[0] << ", " << corner[1];
    }
    for (std::size_t i = 1; i < op->toolpath.size(); ++i) {
        const cam::ToolpathMove& m = op->toolpath[i];
        const bool flat = std::abs(m.position.z - op->toolpath[i - 1].position.z) < 1e-9;
        if (!m.rapid && flat)
            EXPECT_NEAR(m.position.z, -5.0, 1e-9) << "cutting move " << i;
    }

    // The select tool is back on the next turn; the toolpath shows.
    QTest::qWait(100);
    EXPECT_TRUE(tool.isNull());
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
    canvas->setCameraView(0);
    canvas->zoomToFit();
    QTest::qWait(100);
    const QImage after = dump(*canvas, "contour_road_b");
    ASSERT_FALSE(after.isNull());
    bounds = QRect(project(*canvas, 0, 0, 0), project(*canvas, 50, 30, 0)).normalized().adjusted(5, 5, -5, -5);
    EXPECT_GE(cyanPixels(after, bounds), 200);

    EXPECT_TRUE(window.windowTitle().contains('*'));
    // Back at the saved step, the hand-over outside the undo history still
    // counts as a change.
    canvas->undo();
    EXPECT_TRUE(window.windowTitle().contains('*')) << "after Undo";
    canvas->redo();
    EXPECT_TRUE(window.windowTitle().contains('*')) << "after Redo";

    // The undone line made the toolpath stale; regenerate it from the manager.
    rows->setCurrentRow(0);
    rows->item(0)->setSelected(true);
    if (op->isDirty) {
        manager->regenerateOperation();
        waitFor([&] {
            const auto& ops = canvas->getCamOperations();
            return ops.size() == 1 && !ops[0]->isDirty && !ops[0]->toolpath.empty() && !manager->currentWorker();
        }, 20000);
        ASSERT_FALSE(canvas->getCamOperations()[0]->isDirty);
    }

    // Post from the manager with the Fanuc post.
    const QString output = folder.filePath("contour1.nc");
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
        if (post->isVisible())
            post->close();
    });
    rows->setCurrentRow(0);
    rows->item(0)->setSelected(true);
    manager->postProcessOperation();
    ASSERT_TRUE(posted);
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no G-code written";
    const QString gcode = QString::fromUtf8(file.readAll());
    for (const char* expected : {"(CONTOUR 1)", "T1 M06", "S3800 M03", "G01 Z-5.000"})
        EXPECT_TRUE(gcode.contains(expected)) << expected;
    const QRegularExpression z(QStringLiteral("Z(-?\\d+\\.\\d+)"));
    for (auto it = z.globalMatch(gcode); it.hasNext();) {
        const double value = it.next().captured(1).toDouble();
        EXPECT_GE(value, -5.0) << "Z below the depth";
    }

}

} // namespace

// A project saved by an earlier build (commit f95290d: a tilted cone read
// from STEP, the workpiece's part named, a shallow Contour Area generated),
// opened through File > "Open Project..." in the real main window: its
// Contour Area is current, listed unmarked, drawn and posted.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/backstageopendialog.h"
#include "app/mainwindow.h"
#include "cam/model/surfaceoperations.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "canvas/canvaswidget.h"
#include "tests/app/contourroad.h"

namespace {

const QString kProject = QStringLiteral(LUMORA_TEST_PROJECTS "/tilted-cone-f95290d.zorpa");

class EarlierProjectRoad : public road::RoadTest {};

TEST_F(EarlierProjectRoad, ItsContourAreaOpensCurrentDrawnAndPosts)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    openPath = kProject;
    QAction* open = road::menuAction(window.menuBar(), {"File", "Open Project..."});
    ASSERT_NE(open, nullptr);
    // The Open page comes up; its "Browse PC..." asks for the file.
    bool browsed = false;
    QTimer::singleShot(0, [&] {
        auto* page = qobject_cast<BackstageOpenDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(page, nullptr);
        for (QPushButton* button : page->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8("📂 Browse PC...")) {
                browsed = true;
                button->click();
            }
    });
    open->trigger();
    ASSERT_TRUE(browsed);
    QTest::qWait(200);

    ASSERT_EQ(canvas->getCamOperations().size(), 1u);
    const auto area = std::dynamic_pointer_cast<cam::ContourAreaOperation>(canvas->getCamOperations()[0]);
    ASSERT_TRUE(area);
    EXPECT_FALSE(area->isDirty);
    ASSERT_EQ(area->toolpath.size(), 540u);
    auto* rows = window.findChild<cam::ToolpathManagerWidget*>()->findChild<QListWidget*>();
    ASSERT_EQ(rows->count(), 1);
    EXPECT_TRUE(rows->item(0)->text().endsWith("[3D Area] Contour Area")) << rows->item(0)->text().toStdString();
    EXPECT_FALSE(window.windowTitle().contains('*')) << "opening it is no edit";

    // Its row clicked: the operations are checked against the geometry again.
    rows->setCurrentRow(0);
    rows->item(0)->setSelected(true);
    QTest::qWait(100);
    EXPECT_FALSE(area->isDirty);
    EXPECT_FALSE(rows->item(0)->text().contains("Needs Regen"));

    canvas->setAxesVisible(false);
    canvas->updateAxesVisibility();
    canvas->setCameraView(0);
    canvas->zoomToFit();
    QTest::qWait(100);
    const QImage image = dump(*canvas, "earlierproject_open");
    int drawn = 0;
    for (std::size_t i = area->toolpath.size() / 4; i < area->toolpath.size(); i += area->toolpath.size() / 4) {
        const cam::ToolpathMove& move = area->toolpath[i];
        if (move.rapid)
            continue;
        drawn += nearAround(image, project(*canvas, move.position.x, move.position.y, move.position.z), 0, 255, 255, 3)
                     ? 1
                     : 0;
    }
    EXPECT_GE(drawn, 2) << "its feed moves shown cyan";

    const QString gcode = postWithFanuc(window, folder.filePath("cone.nc"));
    EXPECT_TRUE(gcode.contains("T1 M06")) << gcode.toStdString();
    for (const ui::Prompter::Request& request : requests)
        EXPECT_FALSE(request.text.contains("Regenerate")) << request.text.toStdString();
}

} // namespace

// The main road in the real main window: draw a rectangle, pick it for a
// contour, generate, see the toolpath, post it for Fanuc.
#include "app/mainwindow.h"

#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/contourroad.h"
#include "tools/sketch/selecttool.h"

namespace {

using road::childWithText;
using road::kCorners;

using road::menuAction;

using ContourRoadTest = road::RoadTest;

TEST_F(ContourRoadTest, DrawPickGenerateSeeAndPost)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();

    // The rectangle with the line tool: from the origin, lengths and angles locked.
    canvas->setTool(Tool_Line);
    ASSERT_NO_FATAL_FAILURE(drawRectangle(window));

    savePath = folder.filePath("road.zorpa");
    ASSERT_TRUE(window.onSaveProjectAs());
    EXPECT_FALSE(window.windowTitle().contains('*')) << window.windowTitle().toStdString();
    EXPECT_EQ(cyanInsideRectangle(canvas, "contour_road_a"), 0);

    // Machining > Mill Planar (2D) > Contour, a click on the bottom line, OK.
    QAction* contour = menuAction(window.menuBar(), {"Machining", "Mill Planar (2D)", "Contour"});
    ASSERT_NE(contour, nullptr);
    contour->trigger();
    QPointer<ContourTool> tool = dynamic_cast<ContourTool*>(canvas->getActiveTool());
    ASSERT_NO_FATAL_FAILURE(pickAndGenerate(window, tool));
    auto* manager = window.findChild<cam::ToolpathManagerWidget*>();
    auto* rows = manager->findChild<QListWidget*>();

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
        EXPECT_LT(line->start.distanceTo3D(kCorners[i]), 1e-6) << i;
        EXPECT_LT(line->end.distanceTo3D(kCorners[i + 1]), 1e-6) << i;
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
        if (!m.rapid && flat) {
            EXPECT_NEAR(m.position.z, -5.0, 1e-9) << "cutting move " << i;
        }
    }

    // The select tool is back on the next turn; the toolpath shows.
    QTest::qWait(100);
    EXPECT_TRUE(tool.isNull());
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
    EXPECT_GE(cyanInsideRectangle(canvas, "contour_road_b"), 200);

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
    const QString gcode = postWithFanuc(window, folder.filePath("contour1.nc"));
    for (const char* expected : {"(CONTOUR 1)", "T1 M06", "S3800 M03", "G01 Z-5.000"})
        EXPECT_TRUE(gcode.contains(expected)) << expected;
    const QRegularExpression z(QStringLiteral("Z(-?\\d+\\.\\d+)"));
    for (auto it = z.globalMatch(gcode); it.hasNext();) {
        const double value = it.next().captured(1).toDouble();
        EXPECT_GE(value, -5.0) << "Z below the depth";
    }

}

} // namespace

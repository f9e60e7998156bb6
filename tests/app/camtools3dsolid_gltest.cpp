// The cavity mill, flowline and 3D chamfer tools in the real main window,
// each started from its ribbon button: the part imported through File >
// Import STEP/IGES..., faces or edges clicked where the view shows them, the
// cutter taken from the library, generated, listed and drawn in cyan.
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>

#include <Prs3d_Drawer.hxx>

#include <gtest/gtest.h>


#include "app/mainwindow.h"
#include "cam/model/workpiecemanager.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/tools/cavitymilltool.h"
#include "cam/tools/contour3dtool.h"
#include "cam/tools/flowlinetool.h"
#include "tests/app/camtools3d.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/selecttool.h"

namespace {

using road::childWithText;

using cam3dtest::feedRange;

// Runs each CAM tool end to end through the widgets and then checks the numbers of the path as
// well as its picture. The order matters: the view is set before a tool starts because model
// points are turned into clicks, geometry is chosen before the cutter, and the feed range is read
// only after generating. A test builds its own window, so the manager is expected to hold exactly
// one row. The helpers use fatal assertions, which return only from the helper itself, so callers
// wrap them in ASSERT_NO_FATAL_FAILURE to stop the test as well.
class CamTools3dSolidTest : public road3d::FaceToolsRoadTest {
protected:
    // Clicks go where the top view shows the model.
    static void topView(CanvasWidget* canvas)
    {
        canvas->setCameraView(0);
        canvas->zoomToFit();
        // Runs the event loop so that the new camera and zoom can take effect before a click is
        // aimed with them.
        QTest::qWait(100);
    }

    // Generate Toolpath, no box, and the manager's one row.
    void generateRow(MainWindow& window, QWidget* dialog, const QString& row)
    {
        ASSERT_NO_FATAL_FAILURE(generate(dialog));
        const QStringList rows = managerRows(window);
        // Fatal because the next line indexes the first row, which an empty list does not have.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].toStdString(), row.toStdString());
    }

    // The select tool back and toolpath cyan inside the stock's top view,
    // in wireframe so that no face hides a path below it.
    void expectToolpathShown(MainWindow& window, const QString& shot, double grow = 0.0)
    {
        CanvasWidget* canvas = window.canvas();
        QTest::qWait(100);
        // The cast gives null for another tool and for no active tool, so both cases fail here.
        EXPECT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
        canvas->setShadingMode(0);
        EXPECT_GE(cyanInStock(canvas, shot, grow), 200);
    }
};

TEST_F(CamTools3dSolidTest, CavityMillRoughsTheScrewAndPostsForFanuc)
{
    const QString screw = QStringLiteral(LUMORA_SCREW_STEP);
    // Stops with the path in the message when the sample is absent, instead of failing later in
    // the import.
    ASSERT_TRUE(QFile::exists(screw)) << "occt-misc's sample screw is missing: " << screw.toStdString();
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    ASSERT_NO_FATAL_FAILURE(importFile(window, screw));
    CanvasWidget* canvas = window.canvas();
    topView(canvas);
    ASSERT_TRUE(startFromRibbon(window, "Cavity Mill"));
    // A QPointer turns null when the tool is destroyed, which lets the test ask about it after
    // generation has handed the canvas back to the select tool.
    QPointer<CavityMillTool> tool = dynamic_cast<CavityMillTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    // Fetched before generating, since the tool may no longer exist when the feed range is read.
    const auto op = tool->operation();
    // The exact extent of the screw, not its display mesh's box.
    EXPECT_NEAR(op->topOfStock, 7.7315, 0.001);
    EXPECT_NEAR(op->depth, -42.2952, 0.001);
    ASSERT_TRUE(tool->guidanceDialog()->isVisible());
    childWithText<QPushButton>(tool->guidanceDialog(), "🌐 Rough Full Solid")->click();
    childWithText<QPushButton>(tool->guidanceDialog(), "⚙️ Parameters / Finish")->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible());
    ASSERT_NO_FATAL_FAILURE(pickCutter(tool->operationDialog(), "End Mill D10 4F"));
    ASSERT_NO_FATAL_FAILURE(generateRow(window, tool->operationDialog(), "[1] 🧊 [3D Cavity] Cavity Mill"));
    const cam3dtest::Range e = feedRange(*op);
    // The depth counts from the top of stock: 7.7315 - 42.2952 = -34.5637. The lower bound sits
    // just under that, and the upper one makes the last level come within about 1.1 mm of the
    // bottom.
    EXPECT_GE(e.zMin, -34.6);
    EXPECT_LE(e.zMin, -33.5);
    // Passes whether the tool was deleted or merely closed its guidance; the null test must come
    // first.
    EXPECT_TRUE(tool.isNull() || !tool->guidanceDialog()->isVisible());
    // The roughing runs round the screw head, outside its box by up to the
    // margin and the cutter.
    ASSERT_NO_FATAL_FAILURE(expectToolpathShown(window, "camtools3dsolid_screw_cavity", 12.0));

    // Posted with the Fanuc post from the manager.
    const QString gcode = postWithFanuc(window, folder.filePath("screw.nc"));
    ASSERT_FALSE(gcode.isEmpty()) << "no G-code written";
    for (const char* expected : {"T1 M06", "S3800 M03"})
        EXPECT_TRUE(gcode.contains(expected)) << expected;
    // Captures the signed number after Z, so Z-33.864 gives -33.864. The limit is the one used for
    // the operation, now applied to the posted text.
    const QRegularExpression z(QStringLiteral("Z(-?\\d+\\.\\d+)"));
    for (auto it = z.globalMatch(gcode); it.hasNext();)
        EXPECT_GE(it.next().captured(1).toDouble(), -34.6) << "Z below the lowest level";
}

TEST_F(CamTools3dSolidTest, CavityMillOnThePocketFloorOfTheBlock)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    ASSERT_NO_FATAL_FAILURE(importPart(window, cam3dparts::pocketBlock(), "pocket-block"));
    CanvasWidget* canvas = window.canvas();
    topView(canvas);
    ASSERT_TRUE(startFromRibbon(window, "Cavity Mill"));
    QPointer<CavityMillTool> tool = dynamic_cast<CavityMillTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    // The point lies on the pocket floor, 10 mm below the top, which is why the label must read a
    // bottom of -10.00.
    clickModel(canvas, 30, 20, -10);
    ASSERT_EQ(tool->selectedFaces().size(), 1u) << "the floor under the click";
    EXPECT_EQ(tool->guidanceLabel()->text(), "✅ 1 Face(s) Selected | Bottom Z: -10.00 mm | Top Z: 0.00 mm");
    // Must hold before the next line reads the highlight's attributes through the handle.
    ASSERT_FALSE(tool->faceHighlight().IsNull());
    EXPECT_FALSE(tool->faceHighlight()->Attributes()->IsAutoTriangulation()) << "drawn from the body's mesh";
    childWithText<QPushButton>(tool->guidanceDialog(), "⚙️ Parameters / Finish")->click();
    ASSERT_NO_FATAL_FAILURE(pickCutter(tool->operationDialog(), "End Mill D10 4F"));
    const auto op = tool->operation();
    ASSERT_NO_FATAL_FAILURE(generateRow(window, tool->operationDialog(), "[1] 🧊 [3D Cavity] Cavity Mill"));
    const cam3dtest::Range e = feedRange(*op);
    // The floor is at -10, so the lowest feed leaves 0.2 mm on it.
    EXPECT_NEAR(e.zMin, -9.8, 1e-6);
    // The two limits are symmetric about x = 30 (20.56 + 39.44 = 60). With the cutter's 5 mm
    // radius added, the cut reaches from 15.56 to 44.44.
    EXPECT_NEAR(e.xMin, 20.56, 0.01);
    EXPECT_NEAR(e.xMax, 39.44, 0.01);
    ASSERT_NO_FATAL_FAILURE(expectToolpathShown(window, "camtools3dsolid_pocket_cavity"));
}

TEST_F(CamTools3dSolidTest, FlowlineOnTheBossTop)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    ASSERT_NO_FATAL_FAILURE(importPart(window, cam3dparts::boss(), "boss"));
    CanvasWidget* canvas = window.canvas();
    topView(canvas);
    ASSERT_TRUE(startFromRibbon(window, "Flowline"));
    QPointer<FlowlineTool> tool = dynamic_cast<FlowlineTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    ASSERT_TRUE(tool->guidanceDialog()->isVisible());
    clickModel(canvas, 30, 20, 0);
    ASSERT_EQ(tool->selectedFaces().size(), 1u) << "the boss top under the click";
    EXPECT_EQ(tool->guidanceLabel()->text(),
              "✅ 1 Surface(s) Selected | Incline: 0.0° | Top Z: 0.50 mm, Depth: 0.00 mm");
    tool->parametersButton()->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible());
    ASSERT_NO_FATAL_FAILURE(pickCutter(tool->operationDialog(), "Ball Mill D6 R3 2F"));
    const auto op = tool->operation();
    ASSERT_NO_FATAL_FAILURE(generateRow(window, tool->operationDialog(), "[1] 🧊 [3D Flowline] 3D Surface Flowline"));
    const cam3dtest::Range e = feedRange(*op);
    // The limits lie 15 mm either side of the clicked x = 30. They are one-sided, so passes may
    // stop short but not run past, and 1e-6 only absorbs rounding.
    EXPECT_GE(e.xMin, 15 - 1e-6);
    EXPECT_LE(e.xMax, 45 + 1e-6);
    ASSERT_NO_FATAL_FAILURE(expectToolpathShown(window, "camtools3dsolid_boss_flowline"));
}

TEST_F(CamTools3dSolidTest, ThreeDChamferOnThePocketRim)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    ASSERT_NO_FATAL_FAILURE(importPart(window, cam3dparts::pocketBlock(), "pocket-block"));
    CanvasWidget* canvas = window.canvas();
    topView(canvas);
    ASSERT_TRUE(startFromRibbon(window, "3D Chamfer", false));
    QPointer<Contour3DTool> tool = dynamic_cast<Contour3DTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    ASSERT_TRUE(tool->chainingDialog()->isVisible());
    // One click on a single rim edge has to bring in the whole closed loop of eight elements, as
    // the checks below require.
    clickModel(canvas, 30, 10, 0);
    const auto op = tool->operation();
    ASSERT_EQ(op->chains.size(), 1u) << "the rim edge under the click";
    EXPECT_EQ(op->chains[0].elements.size(), 8u);
    EXPECT_TRUE(op->chains[0].isClosed);
    int lines3D = 0;
    // Entities are a variant, and get_if gives null for anything but a line. Counting those on the
    // "3D" plane shows that the canvas holds eight, as many as the chain has elements.
    for (const geom::Entity& entity : canvas->getEntities())
        if (const auto* line = std::get_if<geom::Line>(&entity); line && line->plane == "3D")
            ++lines3D;
    EXPECT_EQ(lines3D, 8);
    tool->chainingDialog()->okButton()->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible());
    ASSERT_NO_FATAL_FAILURE(pickCutter(tool->operationDialog(), "Chamfer Mill D10 90deg 3F"));
    ASSERT_NO_FATAL_FAILURE(generateRow(window, tool->operationDialog(), "[1] 🧊 [3D Contour] 3D Wireframe Chamfer"));
    // Read back from the canvas, so the range checked belongs to the stored operation and not to
    // the tool's own handle. front() needs a non-empty list, hence its place after generateRow.
    const auto stored = canvas->getCamOperations().front();
    const cam3dtest::Range e = feedRange(*stored);
    // The rim was clicked at Z 0, so the chamfer feeds 2 mm below it.
    EXPECT_NEAR(e.zMin, -2.0, 1e-6);
    ASSERT_NO_FATAL_FAILURE(expectToolpathShown(window, "camtools3dsolid_pocket_chamfer"));
}

} // namespace

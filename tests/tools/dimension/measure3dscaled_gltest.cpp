// The 3D measuring tool on a screen at a device pixel ratio of 2: its pick
// passes device pixels to the view, so the face under the cursor is found.
#include "tests/support/glcanvas.h"

#include <QLabel>
#include <QTest>

#include <BRepPrimAPI_MakeBox.hxx>

#include <memory>

#include "document/levelsmanager.h"
#include "tools/dimension/dimensiontools.h"

namespace {

const bool scaledScreen = qputenv("QT_SCALE_FACTOR", "2");

using Measure3DScaledTest = gltest::GlCanvasTest;

TEST_F(Measure3DScaledTest, FacePickAtDevicePixelRatioTwo)
{
    ASSERT_TRUE(scaledScreen);
    registerDimensionTools();
    geom::LevelsManager::instance()->reset();
    CanvasWidget canvas;
    ASSERT_NO_FATAL_FAILURE(showWithView(canvas, 620, 500));
    ASSERT_DOUBLE_EQ(canvas.devicePixelRatioF(), 2.0);
    // A wide box whose top face fills little of the view's top left corner,
    // so a pick at logical instead of device pixels would miss it.
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 20, 10).Shape();
    body.aisShape = new AIS_Shape(body.shape);
    canvas.getImportedSolids().push_back(body);
    canvas.updateLevelCounts();
    canvas.triggerUpdate();
    canvas.setCameraView(2);
    canvas.zoomToFit();

    std::unique_ptr<QWidget> panel;
    QObject::connect(&canvas, &CanvasWidget::propertiesPanelRequested, &canvas,
                     [&panel](QWidget* w) { panel.reset(w); });
    canvas.setTool(Tool_Measure3D);
    ASSERT_NE(panel, nullptr);
    QLabel* info = nullptr;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->wordWrap())
            info = label;
    ASSERT_NE(info, nullptr);

    // Near the far corner of the top face, where half the position lands off the box.
    const QPoint device = project(canvas, 38, 18, 10);
    const QPoint at(device.x() / 2, device.y() / 2);
    QTest::mouseMove(&canvas, at);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(info->text().contains("Face / Surface")) << info->text().toStdString();
    EXPECT_TRUE(info->text().contains("<b>Area:</b> 800.00 mm")) << info->text().toStdString();
}

} // namespace

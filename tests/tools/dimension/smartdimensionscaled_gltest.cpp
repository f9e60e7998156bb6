// The smart tool on a screen at a device pixel ratio of 2: its pick on a
// body works in device pixels.
#include "tests/support/glcanvas.h"

#include <QTest>

#include <BRepPrimAPI_MakeBox.hxx>

#include "document/levelsmanager.h"
#include "tools/dimension/dimensiontools.h"
#include "tools/sketch/sketchtools.h"

namespace {

// This runs during static initialisation, before main can construct the application object,
// because Qt reads the scale factor only while it starts up.
const bool scaledScreen = qputenv("QT_SCALE_FACTOR", "2");

using SmartDimensionScaledTest = gltest::GlCanvasTest;

TEST_F(SmartDimensionScaledTest, EdgePickAtDevicePixelRatioTwo)
{
    ASSERT_TRUE(scaledScreen);
    registerSketchTools();
    registerDimensionTools();
    geom::LevelsManager::instance()->reset();
    CanvasWidget canvas;
    ASSERT_NO_FATAL_FAILURE(showWithView(canvas, 620, 500));
    ASSERT_DOUBLE_EQ(canvas.devicePixelRatioF(), 2.0);
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(40, 20, 10).Shape();
    body.aisShape = new AIS_Shape(body.shape);
    canvas.getImportedSolids().push_back(body);
    canvas.rebuildSolidSnapEntities();
    canvas.updateLevelCounts();
    canvas.triggerUpdate();
    canvas.setCameraView(2);
    canvas.zoomToFit();
    canvas.setTool(Tool_HorizontalDimension);

    const QPoint device = project(canvas, 15, 0, 10);
    // The projected point is in device pixels while QTest expects logical ones, so the ratio of 2
    // is divided out. Integer division may lose one device pixel, which the pick has to tolerate.
    const QPoint at(device.x() / 2, device.y() / 2);
    QTest::mouseMove(&canvas, at);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_FALSE(canvas.getCurrentSnap().snapped) << "away from the snap points";
    ASSERT_EQ(canvas.getEntities().size(), 1u);
    const auto& d = std::get<geom::Dimension>(canvas.getEntities()[0]);
    EXPECT_EQ(d.dimType, geom::Horizontal);
    // 40 is the box's whole length in x. The pick at x = 15 only chooses the edge and does not
    // shorten the measurement.
    EXPECT_NEAR(d.value, 40.0, 1e-9);
}

} // namespace

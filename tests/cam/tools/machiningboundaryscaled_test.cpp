// Boundary distances and hole rims on a screen of device pixel ratio 2: the
// view's device pixels are halved without rounding.
#include "cam/tools/machiningboundary.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include "cam/tools/holepicking.h"
#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"

namespace {

// The variable must be set before the application object exists.
const bool scaledScreen = qputenv("QT_SCALE_FACTOR", "2");

TEST(MachiningBoundaryScaledTest, DistancesAreInLogicalPixels)
{
    ASSERT_TRUE(scaledScreen);
    CanvasWidget canvas;
    canvas.resize(600, 400);
    ASSERT_DOUBLE_EQ(canvas.devicePixelRatioF(), 2.0);
    canvas.setViewProjection(std::make_unique<FixedProjection>(10.0, 1200, 800));
    const geom::Entity bottom = geom::Line({0, 0, 0}, {50, 0, 0});
    EXPECT_DOUBLE_EQ(cam::machiningBoundaryScreenDistance(&canvas, bottom, {400, 212}), 12.0);
    // Odd device pixels give half pixels.
    const geom::Entity shifted = geom::Line({0, 0.1, 0}, {50, 0.1, 0});
    EXPECT_DOUBLE_EQ(cam::machiningBoundaryScreenDistance(&canvas, shifted, {400, 212}), 12.5);
}

TEST(MachiningBoundaryScaledTest, HoleRimsAreInLogicalPixels)
{
    CanvasWidget canvas;
    canvas.resize(600, 400);
    ASSERT_DOUBLE_EQ(canvas.devicePixelRatioF(), 2.0);
    canvas.setViewProjection(std::make_unique<FixedProjection>(10.0, 1200, 800));
    cam::HoleCandidate hole;
    hole.center = geom::Point(30, 10, 0);
    hole.diameter = 10.2;
    // Centre at logical (450, 150); the rim 51 device pixels out, 25.5 logical.
    double distance = -1;
    EXPECT_EQ(cam::findCandidateNearScreenPos(canvas, {hole}, QPoint(478, 150), &distance), 0);
    EXPECT_DOUBLE_EQ(distance, 2.5);
}

} // namespace

// The bounding box tool on a screen scaled by 2: the click's widget position
// must reach the view's detection in device pixels, and a shown stock
// around the part must not be boxed in its place.
#include "tests/app/solidtools.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include "cam/model/stock.h"

namespace {

const bool scaledScreen = qputenv("QT_SCALE_FACTOR", "2");

using ScaledSolidToolsTest = solidroad::SolidToolsTest;

TEST_F(ScaledSolidToolsTest, BoxesTheBodyThroughTheStock)
{
    ASSERT_TRUE(scaledScreen);
    ASSERT_GT(canvas->devicePixelRatioF(), 1.5);
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(gp_Pnt(5, 5, 5), 20, 10, 30).Shape();
    body.name = "Block";
    canvas->addSolidBody(body);
    cam::Stock stock;
    stock.xLength = 40;
    stock.yLength = 30;
    stock.zLength = 50;
    stock.isVisible = true;
    canvas->setStock(stock);
    ASSERT_FALSE(canvas->stockPresentation().IsNull());
    canvas->setCameraView(0);
    QTest::qWait(100);

    ASSERT_NO_FATAL_FAILURE(start("Draw", "Bounding Box", Tool_BoundingBox));
    const int before = steps();
    clickAt(15, 10, 35);
    ASSERT_EQ(canvas->getEntities().size(), 12u);
    EXPECT_EQ(steps(), before + 1);
    const auto& first = std::get<geom::Line>(canvas->getEntities()[0]);
    const auto& last = std::get<geom::Line>(canvas->getEntities()[11]);
    EXPECT_NEAR(first.start.distanceTo3D(geom::Point(5, 5, 5)), 0.0, 1e-9);
    EXPECT_NEAR(last.end.distanceTo3D(geom::Point(5, 15, 35)), 0.0, 1e-9);

    // Beside the body but inside the stock: nothing.
    clickAt(35, 25, 50);
    EXPECT_EQ(canvas->getEntities().size(), 12u);
    EXPECT_EQ(steps(), before + 1);
}

} // namespace

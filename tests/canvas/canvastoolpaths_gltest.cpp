#include "tests/support/glcanvas.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include "cam/model/chainoperations.h"

namespace {

using gltest::GlCanvasTest;

cam::ToolpathMove move(double x, double y, double z, bool rapid = false)
{
    cam::ToolpathMove m;
    m.position = cam::MovePoint(x, y, z);
    m.rapid = rapid;
    return m;
}

cam::ToolpathMove helix(double x, double y, double z, bool isHelix)
{
    cam::ToolpathMove m = move(x, y, z);
    m.isArc = true;
    m.isHelix = isHelix;
    m.center = cam::MovePoint(70, 60, z);
    return m;
}

class CanvasToolpaths : public GlCanvasTest {};

TEST_F(CanvasToolpaths, FeedAndRapidMovesShowInTheirColours)
{
    CanvasWidget canvas;
    showWithView(canvas);
    auto op = std::make_shared<cam::ContourOperation>();
    op->toolpath = {move(30, 50, 10),        move(50, 50, 10, true),  move(50, 50, 1, true),
                    move(50, 50, -1),        move(70, 50, -1),        helix(80, 60, -1, false),
                    helix(70, 70, -2, true), helix(70, 70, -3, true), move(70, 70, 10, true),
                    move(70, 70, 10)};
    canvas.setAxesVisible(false);
    canvas.updateAxesVisibility();
    canvas.setCamOperations({op});
    ASSERT_EQ(canvas.toolpathPresentations().size(), 2u);
    canvas.setCameraView(0);
    canvas.zoomToFit();

    const QImage shown = dump(canvas, "toolpath");
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(nearAround(shown, project(canvas, 77.071, 52.929, -1), 0, 255, 255, 2)) << "the planar arc";
    EXPECT_TRUE(nearAround(shown, project(canvas, 60, 60, -2.25), 0, 255, 255, 2)) << "the full helical turn";
    EXPECT_TRUE(nearAround(shown, project(canvas, 40, 50, 10), 237, 211, 108, 2)) << "the rapid";

    canvas.setShowRapidMoves(false);
    canvas.updateToolpathAIS();
    EXPECT_EQ(canvas.toolpathPresentations().size(), 1u);
    const QImage hidden = dump(canvas, "toolpath-norapid");
    EXPECT_TRUE(near(hidden.pixel(project(canvas, 40, 50, 10)), 80, 89, 97, 2));
}

TEST_F(CanvasToolpaths, SetupViewAndBodiesAcrossReloads)
{
    CanvasWidget canvas;
    EXPECT_TRUE(canvas.captureSetupView().isNull()) << "no view yet";
    ImportedSolidBody box;
    box.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    box.name = "Box";
    canvas.getDocument()->addSolid(box);
    const QString file = screenshots.filePath("p.lumora");
    ASSERT_TRUE(canvas.saveProject(file));
    showWithView(canvas);

    const QImage setup = canvas.captureSetupView();
    ASSERT_FALSE(setup.isNull());
    Standard_Integer w = 0, h = 0;
    canvas.getAISView()->Window()->Size(w, h);
    EXPECT_EQ(setup.size(), QSize(w, h));
    EXPECT_TRUE(near(setup.pixel(0, 0), 80, 89, 97, 2));
    EXPECT_TRUE(near(setup.pixel(setup.width() - 1, setup.height() - 1), 80, 89, 97, 2));

    ASSERT_TRUE(canvas.loadProject(file));
    ASSERT_TRUE(canvas.loadProject(file));
    auto countBodies = [&canvas] {
        AIS_ListOfInteractive shown;
        canvas.getAISContext()->DisplayedObjects(shown);
        int bodies = 0;
        for (const auto& object : shown) {
            const auto shape = opencascade::handle<AIS_Shape>::DownCast(object);
            bodies += !shape.IsNull() && shape->Shape().ShapeType() == TopAbs_SOLID;
        }
        return bodies;
    };
    EXPECT_EQ(countBodies(), 1);
}

TEST_F(CanvasToolpaths, StockShowsAndHides)
{
    CanvasWidget canvas;
    showWithView(canvas);
    cam::Stock stock;
    stock.isVisible = true;
    canvas.setStock(stock);
    EXPECT_FALSE(canvas.stockPresentation().IsNull());
    stock.isVisible = false;
    canvas.setStock(stock);
    EXPECT_TRUE(canvas.stockPresentation().IsNull());
    EXPECT_FALSE(canvas.getBuiltStockShape().IsNull()) << "the last visible stock stays";
}

} // namespace

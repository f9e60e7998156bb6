/*
 * Runs the canvas through machining simulations on a real OpenGL view and checks what is then
 * displayed. The tests call the simulation handlers directly in their working order: start, stock
 * or cutter updates, stop. Results are read from the AIS context, from the handles the canvas
 * keeps for stock, cutter and finished part, and from pixels of dumped images. Pixel positions
 * come from projecting model points, so the camera has to be set before they are computed.
 */
#include "tests/support/glcanvas.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <QTest>
#include <V3d_TypeOfOrientation.hxx>

#include "cam/model/tool.h"
#include "canvas/displaymesh.h"

namespace {

using gltest::GlCanvasTest;

class CanvasSimulation : public GlCanvasTest {
protected:
    // Comparing handles compares object identity, so the result is 0 for an object that was
    // dropped and 1 for one shown once, however many others are on display.
    static int displayedCount(CanvasWidget& canvas, const opencascade::handle<AIS_InteractiveObject>& object)
    {
        AIS_ListOfInteractive shown;
        canvas.getAISContext()->DisplayedObjects(shown);
        int count = 0;
        for (const auto& o : shown)
            count += o == object;
        return count;
    }
    // Call this before projecting points to pixels, since both the direction and the fit change
    // where they land.
    static void topView(CanvasWidget& canvas)
    {
        canvas.getAISView()->SetProj(V3d_Zpos);
        canvas.getAISView()->FitAll(0.1);
    }
    // A grey of any brightness gives about 0, while red 100 with blue 150 gives 50, so the value
    // measures tint and not lightness.
    static int blueOverRed(QRgb p) { return qBlue(p) - qRed(p); }
};

TEST_F(CanvasSimulation, BodiesStayHiddenWhileTheSimulationRuns)
{
    CanvasWidget canvas;
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    body.name = "Box";
    canvas.getDocument()->addSolid(body);
    showWithView(canvas);
    // The body was added to the document, so the canvas's list and the presentation checked below
    // are expected from this sync.
    canvas.syncVisualsFromDocument();
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    const auto shape = canvas.getImportedSolids()[0].aisShape;
    ASSERT_FALSE(shape.IsNull());
    ASSERT_TRUE(canvas.getAISContext()->IsDisplayed(shape));

    canvas.onSimulationStarted({});
    EXPECT_FALSE(canvas.getAISContext()->IsDisplayed(shape));
    // A full rebuild of the display (new geometry, a click in empty space) keeps it hidden.
    canvas.addEntity(geom::Line(geom::Point(30, 0, 0), geom::Point(40, 0, 0)));
    // Pending events are run so that a rebuild put off to the event loop has happened before the
    // display is checked.
    QCoreApplication::processEvents();
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    // The handle is fetched again because a rebuild may have made a new presentation; asking about
    // the old one could pass while the new one was visible.
    EXPECT_FALSE(canvas.getAISContext()->IsDisplayed(canvas.getImportedSolids()[0].aisShape));
    dump(canvas, "simulation_body_hidden");

    canvas.onSimulationStopped();
    EXPECT_TRUE(canvas.getAISContext()->IsDisplayed(canvas.getImportedSolids()[0].aisShape));
}

TEST_F(CanvasSimulation, HeightFieldShowsOnlyWholeGridsAndCutsShowBlue)
{
    CanvasWidget canvas;
    showWithView(canvas);
    canvas.onSimulationStarted({});
    const int w = 300, h = 200;
    // With 300 columns over 0 to 299 and 200 rows over 0 to 199 the samples lie one unit apart, so
    // column i stands at x = i and row j at y = j.
    canvas.onSimulationZMapInitialized(0, 0, 299, 199, w, h, -20, 0);
    ASSERT_FALSE(canvas.simulationStock().IsNull());
    topView(canvas);
    // The centre falls inside the pocket cut below, columns 110 to 189 and rows 70 to 129, and the
    // corner point stays on uncut stock.
    const QPoint centre = project(canvas, 150, 100, 0);
    const QPoint corner = project(canvas, 10, 10, 0);
    const QImage flat = dump(canvas, "simulation_heightfield_flat");

    // Heights are stored row by row: column 150 of row 100 is element 100 * 300 + 150 = 30150.
    QVector<float> pocket(w * h, 0.0f);
    for (int j = 70; j < 130; ++j)
        for (int i = 110; i < 190; ++i)
            pocket[j * w + i] = -10.0f;
    // The grid holds 60000 values and this update brings 59999. It has to be dropped as a whole,
    // so the centre keeps its colour from the flat image.
    canvas.onSimulationZMapUpdated(QVector<float>(pocket.begin(), pocket.end() - 1)); // one value short
    const QImage ignored = dump(canvas, "simulation_heightfield_ignored");
    EXPECT_EQ(ignored.pixel(centre), flat.pixel(centre));

    canvas.onSimulationZMapUpdated(pocket);
    const QImage cut = dump(canvas, "simulation_heightfield_pocket");
    // The cut is compared with uncut stock in the same image, so a tint common to both cancels
    // out. If the corner has 10 more blue than red, the centre needs at least 40.
    EXPECT_GE(blueOverRed(cut.pixel(centre)) - blueOverRed(cut.pixel(corner)), 30)
        << qRed(cut.pixel(centre)) << "," << qBlue(cut.pixel(centre)) << " vs " << qRed(cut.pixel(corner)) << ","
        << qBlue(cut.pixel(corner));

    canvas.onSimulationStopped();
    EXPECT_TRUE(canvas.simulationStock().IsNull());
}

TEST_F(CanvasSimulation, CutterFollowsCoalescedPositionsAndFinishedPartShowsOnce)
{
    CanvasWidget canvas;
    showWithView(canvas);
    // A part is a body's shape, meshed for display.
    const TopoDS_Shape partShape = BRepPrimAPI_MakeBox(gp_Pnt(-20, -20, -10), 40, 40, 10).Shape();
    // The overlay does not triangulate by itself, as checked below, so the shape must carry its
    // mesh before it is shown.
    canvas::meshForDisplay(partShape);
    canvas.getWorkpiece().setPartShape(partShape, 0, "Part");
    canvas.onSimulationStarted({});
    canvas.onSimulationFinishedPartVisibilityChanged(true);
    const auto firstOverlay = canvas.simulationFinishedPart();
    EXPECT_FALSE(firstOverlay->Attributes()->IsAutoTriangulation()) << "drawn from the part's mesh";
    // Switching on what is already on must not stack a second overlay: the first object leaves the
    // display and exactly one remains.
    canvas.onSimulationFinishedPartVisibilityChanged(true);
    ASSERT_FALSE(canvas.simulationFinishedPart().IsNull());
    EXPECT_EQ(displayedCount(canvas, firstOverlay), 0);
    EXPECT_EQ(displayedCount(canvas, canvas.simulationFinishedPart()), 1);
    // Green from straight above too, where a shiny face would mirror the
    // headlight to near white.
    topView(canvas);
    const QImage part = dump(canvas, "simulation_finished_part");
    // Both points lie on the top face, which spans -20 to 20 in x and y at z 0.
    for (const QPoint p : {project(canvas, 5, 5, 0), project(canvas, -15, 10, 0)}) {
        const QRgb c = part.pixel(p);
        // Near white has almost equal channels and would fail both margins, so this catches a
        // mirrored headlight as well as a wrong colour.
        EXPECT_GT(qGreen(c), qRed(c) + 60) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
        EXPECT_GT(qGreen(c), qBlue(c) + 30) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    }

    auto unbuildable = std::make_shared<cam::EndMill>();
    unbuildable->diameter = 0.0;
    // The check applies only where no shape can be built for diameter 0; the canvas must then hold
    // no cutter.
    if (CanvasWidget::buildToolShape(unbuildable).IsNull()) {
        canvas.onSimulationToolChanged(unbuildable);
        EXPECT_TRUE(canvas.simulationCutter().IsNull());
    }

    auto mill = std::make_shared<cam::EndMill>();
    mill->diameter = 6.0;
    canvas.onSimulationToolChanged(mill);
    ASSERT_FALSE(canvas.simulationCutter().IsNull());
    // The counter has already run during the setup, so the burst is measured as a difference from
    // here.
    const int before = canvas.simulationRedrawCount();
    // No events are processed between these calls, so the positions pile up as they would from a
    // fast simulation. The last one is x = 1000 * 0.1 = 100.
    for (int i = 1; i <= 1000; ++i)
        canvas.onSimulationToolPositionUpdated(i * 0.1, 5, 2);
    waitFor([&] { return canvas.simulationRedrawCount() > before; }, 2000);
    // Redraws still queued after the first one are let through, so they count towards the upper
    // limit.
    QCoreApplication::processEvents();
    EXPECT_LE(canvas.simulationRedrawCount() - before, 3);
    EXPECT_GE(canvas.simulationRedrawCount() - before, 1);
    // Merging may skip positions in between but not the final one, so the cutter must stand
    // exactly at the end of the burst.
    const gp_XYZ at = canvas.simulationCutter()->LocalTransformation().TranslationPart();
    EXPECT_NEAR(at.X(), 100.0, 1e-9);
    EXPECT_NEAR(at.Y(), 5.0, 1e-9);
    EXPECT_NEAR(at.Z(), 2.0, 1e-9);

    canvas.onSimulationStopped();
    EXPECT_TRUE(canvas.simulationCutter().IsNull());
    EXPECT_TRUE(canvas.simulationFinishedPart().IsNull());
}

// The top of a block from (x0, y0) to (x1, y1) at z as two raw triangles.
cam::ContourStockFrame topOfBlock(double x0, double y0, double x1, double y1, double z)
{
    auto mesh = std::make_shared<cam::ContourStockMesh>();
    const gp_Dir up(0, 0, 1);
    // Both triangles share the diagonal from (x0, y0) to (x1, y1) and run counter-clockwise seen
    // from above, in agreement with the upward normal.
    mesh->triangles = {cam::StockSurfaceTriangle{{gp_Pnt(x0, y0, z), gp_Pnt(x1, y0, z), gp_Pnt(x1, y1, z)}, up},
                       cam::StockSurfaceTriangle{{gp_Pnt(x0, y0, z), gp_Pnt(x1, y1, z), gp_Pnt(x0, y1, z)}, up}};
    return mesh;
}

TEST_F(CanvasSimulation, ZoomToFitTakesTheSimulatedStock)
{
    // The stock far from the origin, the cutter above its corner, seen
    // isometric: a fit round the cutter alone leaves the stock off screen.
    // Both engines: the height field and the contour mesh.
    for (const bool contour : {false, true}) {
        SCOPED_TRACE(contour ? "contour mesh" : "height field");
        // A canvas for each engine keeps the stock and redraw count of the first run out of the
        // second.
        CanvasWidget canvas;
        showWithView(canvas);
        canvas.onSimulationStarted({});
        if (contour) {
            // A first frame small, then the whole block.
            canvas.onSimulationContourStockUpdated(topOfBlock(400, 300, 401, 301, 0));
            canvas.onSimulationContourStockUpdated(topOfBlock(400, 300, 519, 379, 0));
        }
        else
            canvas.onSimulationZMapInitialized(400, 300, 519, 379, 120, 80, -30, 0);
        auto mill = std::make_shared<cam::EndMill>();
        mill->diameter = 6.0;
        canvas.onSimulationToolChanged(mill);
        canvas.onSimulationToolPositionUpdated(400, 300, 5);
        // Position updates are merged and applied later, so the fit waits for a redraw with the
        // cutter in place.
        waitFor([&] { return canvas.simulationRedrawCount() > 0; }, 2000);
        canvas.getAISView()->SetProj(V3d_XposYnegZpos);
        // The view is aimed at the cutter with a fixed scale first, so the outcome does not depend
        // on what it showed before.
        canvas.getAISView()->SetAt(400, 300, 5);
        canvas.getAISView()->SetScale(100.0);
        canvas.zoomToFit();
        QCoreApplication::processEvents();
        const QImage image = dump(canvas, contour ? "simulation_fit_contour" : "simulation_fit_heightfield");
        for (const gp_Pnt& corner : {gp_Pnt(400, 300, 0), gp_Pnt(519, 379, 0), gp_Pnt(400, 379, 0), gp_Pnt(519, 300, 0)}) {
            const QPoint p = project(canvas, corner.X(), corner.Y(), corner.Z());
            EXPECT_TRUE(image.rect().contains(p))
                << corner.X() << "," << corner.Y() << "," << corner.Z() << " at " << p.x() << "," << p.y();
        }
        // The top's middle in the uncut stock's grey-blue, not the background.
        const QRgb top = image.pixel(project(canvas, 470, 340, 0));
        EXPECT_GT(qBlue(top), qRed(top) + 10) << qRed(top) << "," << qGreen(top) << "," << qBlue(top);
        canvas.onSimulationStopped();
    }
}

} // namespace

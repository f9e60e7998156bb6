/*
 * Draws toolpaths, bodies and stock in a real OpenGL view and judges the result by pixels,
 * presentation counts and shape colours. The shared fixture shows the canvas, projects model
 * points to pixels and dumps the image. Points to sample are worked out from the geometry of the
 * moves, so a wrong arc or a missing segment shows up as a wrong colour. The body tests follow
 * solids through loading, undo and redo, where each solid must have exactly one presentation.
 * Canvas changes come first and the view is read afterwards.
 */
#include "tests/support/glcanvas.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include "cam/model/chainoperations.h"
#include "cam/model/workpiecemanager.h"
#include "document/commands.h"

namespace {

using gltest::GlCanvasTest;

// A move holds only its end point; it starts where the previous one ended.
cam::ToolpathMove move(double x, double y, double z, bool rapid = false)
{
    cam::ToolpathMove m;
    m.position = cam::MovePoint(x, y, z);
    m.rapid = rapid;
    return m;
}

// The centre is fixed at x 70, y 60 and takes the height of the end point. The end points used
// with it, such as (80, 60) and (70, 70), lie 10 from it, so each arc has radius 10.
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
    // The arcs chain from (70, 50): a flat quarter to (80, 60), a helical quarter down to z -2 at
    // (70, 70), then a helix that ends over its own start at z -3. That last one has equal x and y
    // at both ends, so it has to be read as a full turn and not as a plain vertical line.
    op->toolpath = {move(30, 50, 10),        move(50, 50, 10, true),  move(50, 50, 1, true),
                    move(50, 50, -1),        move(70, 50, -1),        helix(80, 60, -1, false),
                    helix(70, 70, -2, true), helix(70, 70, -3, true), move(70, 70, 10, true),
                    move(70, 70, 10)};
    canvas.setAxesVisible(false);
    canvas.updateAxesVisibility();
    canvas.setCamOperations({op});
    // One presentation holds the feed moves and one the rapids; with rapids switched off below,
    // one is left.
    ASSERT_EQ(canvas.toolpathPresentations().size(), 2u);
    canvas.setCameraView(0);
    canvas.zoomToFit();

    const QImage shown = dump(canvas, "toolpath");
    ASSERT_FALSE(shown.isNull());
    // The middle of the quarter from (70, 50) to (80, 60) lies at 45 degrees: 70 + 10 × 0.7071 =
    // 77.071 and 60 - 7.071 = 52.929. A straight chord would miss this point.
    EXPECT_TRUE(nearAround(shown, project(canvas, 77.071, 52.929, -1), 0, 255, 255, 2)) << "the planar arc";
    // Going counterclockwise from (70, 70), a quarter of the turn reaches (60, 60) and a quarter
    // of the descent: -2 - 0.25 = -2.25.
    EXPECT_TRUE(nearAround(shown, project(canvas, 60, 60, -2.25), 0, 255, 255, 2)) << "the full helical turn";
    EXPECT_TRUE(nearAround(shown, project(canvas, 40, 50, 10), 237, 211, 108, 2)) << "the rapid";

    canvas.setShowRapidMoves(false);
    canvas.updateToolpathAIS();
    EXPECT_EQ(canvas.toolpathPresentations().size(), 1u);
    const QImage hidden = dump(canvas, "toolpath-norapid");
    // This is the midpoint of the rapid sampled above; with the rapid gone the background colour
    // must be there.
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
    // The second load checks that the bodies of the first are taken off the view; otherwise two
    // would be counted.
    ASSERT_TRUE(canvas.loadProject(file));
    auto countBodies = [&canvas] {
        AIS_ListOfInteractive shown;
        canvas.getAISContext()->DisplayedObjects(shown);
        int bodies = 0;
        for (const auto& object : shown) {
            // DownCast gives a null handle for objects that are not shapes, so the null test must
            // come before the shape type is read.
            const auto shape = opencascade::handle<AIS_Shape>::DownCast(object);
            bodies += !shape.IsNull() && shape->Shape().ShapeType() == TopAbs_SOLID;
        }
        return bodies;
    };
    EXPECT_EQ(countBodies(), 1);

    // A document snapshot (as an import pushes it) whose earlier side holds
    // two bodies not yet shown.
    const std::vector<geom::Entity> entities = canvas.getEntities();
    const std::vector<ImportedSolidBody> loaded = canvas.getImportedSolids();
    std::vector<ImportedSolidBody> earlier = loaded;
    // Clearing the handle in the copy leaves the one in loaded intact, so undo has to make a new
    // presentation for this body.
    earlier[0].aisShape.Nullify();
    ImportedSolidBody other;
    other.shape = BRepPrimAPI_MakeBox(gp_Pnt(20, 0, 0), 5, 5, 5).Shape();
    earlier.push_back(other);
    canvas.pushCommand(new core::DocumentSnapshotCommand(canvas.getDocument().get(), entities, earlier, entities,
                                                         loaded, {}, "Import"));
    canvas.undo();
    ASSERT_EQ(canvas.getImportedSolids().size(), 2u);
    // Two and not three: the presentation of the body shown before the undo must be gone as well.
    EXPECT_EQ(countBodies(), 2);
    canvas.redo();
    ASSERT_EQ(canvas.getImportedSolids().size(), 1u);
    EXPECT_EQ(countBodies(), 1);
}

TEST_F(CanvasToolpaths, BodiesTakeTheColourOfTheirWorkpieceRole)
{
    CanvasWidget canvas;
    showWithView(canvas);
    for (int i = 0; i < 3; ++i) {
        ImportedSolidBody body;
        body.shape = BRepPrimAPI_MakeBox(gp_Pnt(20 * i, 0, 0), 10, 10, 10).Shape();
        canvas.getDocument()->addSolid(body);
    }
    canvas.syncVisualsFromDocument();
    cam::WorkpieceManager workpiece;
    // Body 1 becomes a check shape, body 0 is previewed as the part and body 2 gets no role, which
    // is the order of the expected colours.
    workpiece.addCheckShape(canvas.getImportedSolids()[1].shape, 1);
    canvas.setWorkpiece(workpiece);
    canvas.setWorkpiecePartPreview(true, {0});
    const Quantity_Color expected[3] = {Quantity_Color(Quantity_NameOfColor(416)),
                                        Quantity_Color(Quantity_NameOfColor(356)),
                                        Quantity_Color(0.35, 0.38, 0.42, Quantity_TOC_RGB)};
    for (int i = 0; i < 3; ++i) {
        const opencascade::handle<AIS_Shape>& shape = canvas.getImportedSolids()[std::size_t(i)].aisShape;
        ASSERT_FALSE(shape.IsNull()) << "body " << i;
        Quantity_Color color;
        shape->Color(color);
        EXPECT_LT(color.Distance(expected[i]), 1e-6) << "body " << i;
    }

    canvas.setWorkpiecePartPreview(false, {});
    Quantity_Color color;
    canvas.getImportedSolids()[0].aisShape->Color(color);
    EXPECT_LT(color.Distance(expected[2]), 1e-6) << "without the preview the part is neutral";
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
    // Hiding drops the presentation but not the built shape, so the two must be tested separately.
    EXPECT_FALSE(canvas.getBuiltStockShape().IsNull()) << "the last visible stock stays";
}

} // namespace

/*
 * Exercises how a canvas turns previews, entities, solids and axes into displayed objects, and how
 * levels, shading modes, refreshes and fits change what is shown. The tests create their own
 * CanvasWidget, open it with showWithView, change its contents and then ask the AIS context, the
 * presentation getters or the pixels for the result. Edits made through the getters show after
 * triggerUpdate. The levels manager is one shared instance, so the fixture resets it before and
 * after a test.
 */
#include "tests/support/glcanvas.h"

#include "canvas/displaymesh.h"
#include "document/levelsmanager.h"
#include "tests/support/facemeshes.h"
#include "tools/sketch/sketchtools.h"

#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <AIS_TextLabel.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Bnd_Box.hxx>
#include <Prs3d_LineAspect.hxx>
#include <TColStd_ListOfInteger.hxx>

namespace {

using gltest::GlCanvasTest;

// A tool with a fixed preview.
class PreviewTool : public ToolBase {
public:
    // The canvas asks for the preview through the overrides below, so a test controls what is
    // previewed just by the list it passes here.
    PreviewTool(CanvasWidget* canvas, std::vector<geom::Entity> preview) : ToolBase(canvas), preview(std::move(preview)) {}
    std::vector<geom::Entity> getPreviewEntities() const override { return preview; }
    Quantity_NameOfColor getPreviewColor() const override { return Quantity_NOC_ORANGE; }
    std::vector<geom::Entity> preview;
};

// Counts the text labels the context is showing, less those of the axes. With one labelled
// dimension the context holds four text labels and the result is 1, so the axes must be visible
// when this is called.
int displayedLabels(CanvasWidget& canvas)
{
    AIS_ListOfInteractive shown;
    canvas.getAISContext()->DisplayedObjects(shown);
    int labels = 0;
    for (const Handle(AIS_InteractiveObject)& object : shown)
        labels += !Handle(AIS_TextLabel)::DownCast(object).IsNull();
    return labels - 3; // the axis labels
}

geom::Dimension horizontal()
{
    return geom::Dimension(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(20, 0, 0), geom::Point(10, 8, 0), 20,
                           "");
}

class CanvasDisplay : public GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
    }
    // Hidden or added levels would otherwise stay in the shared manager and change what later
    // tests display.
    void TearDown() override { geom::LevelsManager::instance()->reset(); }
};

TEST_F(CanvasDisplay, ToolAndDraftingPreviews)
{
    CanvasWidget canvas;
    showWithView(canvas);
    // The depth applies to plane-local geometry: the line drawn at z = 0 below must turn up at z =
    // 4.
    canvas.setConstructionDepth(4.0);
    geom::Line local(geom::Point(0, 0, 0), geom::Point(10, 0, 0));
    geom::Line gizmo(geom::Point(0, 0, 0), geom::Point(0, 0, 10));
    // The plane name marks this line as a gizmo axis, which gets its own colour and width in place
    // of the tool's orange.
    gizmo.plane = "Z_Gizmo";
    geom::Dimension dim = horizontal();
    geom::Dimension text = horizontal();
    text.dimType = geom::ImportedText;
    text.label = "AB";
    canvas.setActiveTool(new PreviewTool(&canvas, {local, gizmo, dim, text}));

    const auto& preview = canvas.previewObjects();
    ASSERT_EQ(preview.size(), 5u) << "line, gizmo, dimension and its label, imported text as its outlines";
    const Handle(AIS_Shape) line = Handle(AIS_Shape)::DownCast(preview[0]);
    ASSERT_FALSE(line.IsNull());
    EXPECT_EQ(line->Attributes()->LineAspect()->Aspect()->Color().Name(), Quantity_NOC_ORANGE);
    Bnd_Box box;
    BRepBndLib::Add(line->Shape(), box);
    // A bounding box is widened by a tolerance on both sides, so neither corner is exactly 4. The
    // mean of the two cancels the margin.
    EXPECT_NEAR((box.CornerMin().Z() + box.CornerMax().Z()) / 2, 4.0, 1e-6) << "lifted to the drawing depth";
    const Handle(AIS_Shape) axis = Handle(AIS_Shape)::DownCast(preview[1]);
    EXPECT_EQ(axis->Attributes()->LineAspect()->Aspect()->Color().Name(), Quantity_NOC_BLUE1);
    EXPECT_FLOAT_EQ(axis->Attributes()->LineAspect()->Aspect()->Width(), 2.5f);
    EXPECT_FALSE(Handle(AIS_TextLabel)::DownCast(preview[3]).IsNull());
    EXPECT_FALSE(Handle(AIS_Shape)::DownCast(preview[4]).IsNull());

    // A drafting preview takes the place of the tool's five objects until it is cleared.
    canvas.setDraftingPreview({local});
    ASSERT_EQ(canvas.previewObjects().size(), 1u);
    // Fetches the preview object anew at each call, because a refresh may replace it and a handle
    // kept from before could show an old colour.
    auto colourOf = [&canvas] {
        return Handle(AIS_Shape)::DownCast(canvas.previewObjects()[0])
            ->Attributes()->LineAspect()->Aspect()->Color().Name();
    };
    EXPECT_EQ(colourOf(), Quantity_NOC_CYAN);
    canvas.triggerUpdate();
    EXPECT_EQ(colourOf(), Quantity_NOC_ORANGE) << "the next refresh uses the tool's colour";
    canvas.clearDraftingPreview();
    EXPECT_EQ(canvas.previewObjects().size(), 5u) << "the tool's own preview is back";
}

TEST_F(CanvasDisplay, LargePreviewsShowTheirLineWorkAsOnePresentation)
{
    CanvasWidget canvas;
    showWithView(canvas);
    const Handle(V3d_View) view = canvas.getAISView();
    view->SetProj(V3d_Zpos, false);
    view->SetAt(0, 0, 0);
    view->SetScale(2.0);
    canvas.setConstructionDepth(4.0);
    std::vector<geom::Entity> preview;
    // The lines stand 0.15 apart, from x = -30 to x = 29.85, and form a dense band. That is why
    // the probe at x = 5 hits and the one at x = 40 lies well outside.
    for (int i = 0; i < 400; ++i)
        preview.push_back(geom::Line(geom::Point(-30 + 0.15 * i, 10, 0), geom::Point(-30 + 0.15 * i, 20, 0)));
    geom::Spline spline;
    spline.controlPoints = {{-30, -10, 0}, {-10, -20, 0}, {10, -20, 0}, {30, -10, 0}};
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    preview.push_back(spline);
    preview.push_back(geom::Circle(geom::Point(0, -40, 0), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    // The grouping under test applies to large previews, so the 402 entities must exceed the
    // limit; if the limit is raised, this assertion fails before the misleading ones below.
    ASSERT_GT(preview.size(), CanvasWidget::kGroupedPreviewSize);
    canvas.setActiveTool(new PreviewTool(&canvas, preview));

    ASSERT_EQ(canvas.previewObjects().size(), 2u) << "the circle apart, lines and spline together";
    // The circle was pushed last but is object 0, ahead of the group, so the index here does not
    // follow the order of the list.
    const Handle(AIS_InteractiveObject) grouped = canvas.previewObjects()[1];
    EXPECT_EQ(grouped->Attributes()->LineAspect()->Aspect()->Color().Name(), Quantity_NOC_ORANGE);
    EXPECT_FALSE(Handle(AIS_Shape)::DownCast(canvas.previewObjects()[0]).IsNull());
    QTest::qWait(50);
    const QImage image = dump(canvas, "grouped_preview");
    ASSERT_FALSE(image.isNull());
    // Looks for an orange pixel in a 5 by 5 block around the projected point, since a thin line
    // may be drawn a pixel or two away. The height 4 is the construction depth the preview was
    // lifted to.
    auto orange = [&](double x, double y) {
        const QPoint at = project(canvas, x, y, 4.0);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                // Outside the image the colour counts as 0, which is black and cannot pass the red
                // test.
                const QRgb c = image.rect().contains(p) ? image.pixel(p) : 0;
                if (qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 210 && qBlue(c) < 80)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(orange(5, 15)) << "the lines";
    EXPECT_TRUE(orange(0, -18.75)) << "the spline's middle";
    EXPECT_TRUE(orange(5, -40)) << "the circle";
    EXPECT_FALSE(orange(40, 15));
}

TEST_F(CanvasDisplay, HiddenLevelsAndLabels)
{
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    CanvasWidget canvas;
    showWithView(canvas);
    geom::Dimension hidden = horizontal();
    // Apart from its level this dimension is identical to the first, so the differences seen below
    // come from the level alone.
    hidden.level = 2;
    canvas.getEntities() = {horizontal(), hidden};
    canvas.triggerUpdate();
    const Handle(AIS_InteractiveContext) context = canvas.getAISContext();
    ASSERT_FALSE(canvas.entityPresentation(1).IsNull()) << "registered";
    EXPECT_FALSE(context->IsDisplayed(canvas.entityPresentation(1))) << "but not shown";
    EXPECT_TRUE(canvas.dimensionLabel(1).IsNull());
    EXPECT_TRUE(context->IsDisplayed(canvas.entityPresentation(0)));
    EXPECT_EQ(displayedLabels(canvas), 1);

    // Updating the same entity twice must replace its label. If the old label stayed in the
    // context, the count would grow to 2 and then 3.
    canvas.updateAISObject(0);
    canvas.updateAISObject(0);
    EXPECT_EQ(displayedLabels(canvas), 1) << "one label per dimension";
    // There are two entities, so index 7 is out of range; the call has to return without harm.
    canvas.updateAISObject(7);

    geom::LevelsManager::instance()->setLevelVisible(2, true);
    std::get<geom::Dimension>(canvas.getEntities()[1]).level = 2; // unchanged: visibility alone
    // Clearing takes the drawing's presentations and labels away but leaves the entities in the
    // list, from which the next refresh builds them again.
    canvas.clear2DAISVisuals();
    EXPECT_TRUE(canvas.entityPresentation(0).IsNull());
    EXPECT_EQ(displayedLabels(canvas), 0);
    // Moving the text makes this a real change of the entity, and the refresh then shows both
    // dimensions with their labels.
    std::get<geom::Dimension>(canvas.getEntities()[1]).textPosition.y += 1;
    canvas.triggerUpdate();
    EXPECT_TRUE(context->IsDisplayed(canvas.entityPresentation(1)));
    EXPECT_EQ(displayedLabels(canvas), 2);
}

TEST_F(CanvasDisplay, SolidsFollowTheirLevel)
{
    geom::LevelsManager::instance()->addLevel(3, "Parts");
    CanvasWidget canvas;
    showWithView(canvas);
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    // The handle is shared: the copy pushed into the canvas points at the same AIS_Shape, so the
    // checks below can use the local body to see what the canvas did.
    body.aisShape = new AIS_Shape(body.shape);
    body.level = 3;
    canvas.getImportedSolids().push_back(body);
    canvas.getEntities().push_back(geom::Point(1, 1, 1));
    canvas.triggerUpdate();
    const Handle(AIS_InteractiveContext) context = canvas.getAISContext();
    EXPECT_TRUE(context->IsDisplayed(body.aisShape));
    TColStd_ListOfInteger modes;
    context->ActivatedModes(body.aisShape, modes);
    ASSERT_EQ(modes.Size(), 1);
    // Mode 0 of an AIS_Shape selects the shape as a whole, so one active mode of 0 means that
    // faces and edges are not picked separately.
    EXPECT_EQ(modes.First(), 0);

    canvas.setShadingMode(0);
    EXPECT_EQ(body.aisShape->DisplayMode(), AIS_WireFrame);
    canvas.setShadingMode(5);
    EXPECT_EQ(body.aisShape->DisplayMode(), AIS_WireFrame) << "an unknown mode changes nothing";
    canvas.setShadingMode(1);
    EXPECT_EQ(body.aisShape->DisplayMode(), AIS_Shaded);
    // Modes 1 and 2 are both shaded and differ in the face boundaries alone, so the display mode
    // by itself cannot tell them apart.
    EXPECT_FALSE(body.aisShape->Attributes()->FaceBoundaryDraw());
    canvas.setShadingMode(2);
    EXPECT_TRUE(body.aisShape->Attributes()->FaceBoundaryDraw());

    geom::LevelsManager::instance()->setLevelVisible(3, false);
    // The point sits on another level than the body; it is edited along with the level change, and
    // the refresh then has to take the body off the screen.
    std::get<geom::Point>(canvas.getEntities()[0]).x = 2;
    canvas.triggerUpdate();
    EXPECT_FALSE(context->IsDisplayed(body.aisShape));
}

// A restored body is shown from the mesh it brings, and one without a mesh
// gets the import's display mesh: the view's own finer sampling, which
// would mesh a large curved body for minutes, meshes nothing.
TEST_F(CanvasDisplay, RestoredBodiesAreShownFromTheirDisplayMesh)
{
    CanvasWidget canvas;
    showWithView(canvas);
    // A new shape is built at each call because a triangulation is stored in the shape's shared
    // data; one cylinder used three times would carry its mesh from case to case. It reaches from
    // z = -20 to z = 0, so the top face lies at the height of the axes.
    auto cylinder = [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -20), gp::DZ()), 10, 20).Shape(); };
    const TopoDS_Shape meshed = cylinder();
    canvas::meshForDisplay(meshed);
    // Taken before the restore, so that comparing it afterwards shows whether the faces still hold
    // the same meshes.
    const auto meshedBefore = facemeshes::meshes(meshed);
    const TopoDS_Shape bare = cylinder();
    ASSERT_FALSE(canvas::hasDisplayMesh(bare));

    canvas.restoreSolidsState({{meshed, 1, "Meshed"}, {bare, 1, "Bare"}});
    ASSERT_EQ(canvas.getImportedSolids().size(), 2u);
    for (const ImportedSolidBody& body : canvas.getImportedSolids())
        ASSERT_TRUE(canvas.getAISContext()->IsDisplayed(body.aisShape)) << body.name;
    EXPECT_TRUE(facemeshes::meshes(meshed) == meshedBefore) << "shown without meshing again";
    const TopoDS_Shape reference = cylinder();
    canvas::meshForDisplay(reference);
    // Copies of a TopoDS_Shape share their data, so a mesh the canvas gave its body can be seen
    // through bare. Equal node counts per face show that it was made with the same settings as the
    // reference.
    EXPECT_EQ(facemeshes::nodeCounts(bare), facemeshes::nodeCounts(reference));

    // Seen from above, the top face fills the middle of the view in the
    // body grey (beside the axis lines).
    canvas.zoomToFit();
    const QImage shown = dump(canvas, "restored-bodies");
    // The offset of 60 pixels in both directions stays on the face but off the axis lines that
    // cross in the middle.
    const QRgb face = shown.pixel(shown.width() / 2 + 60, shown.height() / 2 + 60);
    // Red above 120 rules out a dark background, and red and blue less than 30 apart means a
    // neutral grey.
    EXPECT_TRUE(qRed(face) > 120 && std::abs(qRed(face) - qBlue(face)) < 30) << std::hex << face;
}

TEST_F(CanvasDisplay, EachCanvasKeepsItsOwnPresentations)
{
    // Declared outside the inner block so that it is still alive after both canvases are
    // destroyed, which is the state the last checks need.
    auto kept = std::make_shared<core::CadCamDocument>();
    {
        CanvasWidget first;
        CanvasWidget second;
        // Only the first canvas gets this document. The second keeps its own, empty one, so index
        // 0 has no presentation there even after its refresh.
        first.setDocument(kept);
        showWithView(first, 300, 200);
        showWithView(second, 300, 200);
        kept->getEntities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(1, 1, 0)));
        ImportedSolidBody body;
        body.shape = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
        body.aisShape = new AIS_Shape(body.shape);
        kept->getSolids().push_back(body);
        first.triggerUpdate();
        second.triggerUpdate();
        EXPECT_FALSE(first.entityPresentation(0).IsNull());
        EXPECT_TRUE(second.entityPresentation(0).IsNull());
    }
    // The document outlives both canvases; its body no longer holds a
    // presentation of a viewer that is gone.
    ASSERT_EQ(kept->getSolids().size(), 1u);
    EXPECT_TRUE(kept->getSolids()[0].aisShape.IsNull());
    // The geometry must survive although the presentation is dropped; another canvas could build a
    // new one from it.
    EXPECT_FALSE(kept->getSolids()[0].shape.IsNull());
}

// The refresh leaves the redraw to the paint event: what it shows must reach
// the screen without anyone redrawing the view.
TEST_F(CanvasDisplay, RefreshReachesTheScreenThroughThePaintEvent)
{
    CanvasWidget canvas;
    showWithView(canvas);
    canvas.getEntities().push_back(geom::Line(geom::Point(-40, 30, 0), geom::Point(40, 30, 0)));
    canvas.triggerUpdate();
    canvas.setCameraView(0);
    QPoint middle = project(canvas, 0, 30, 0);
    // Captures middle by reference, so assigning a new point to it later moves the probe without a
    // second lambda.
    auto lineOnScreen = [&] {
        // Grabs the window's pixels from the screen and asks the canvas for no rendering of its
        // own; a dump could not tell whether the paint event did its work.
        const QImage screen = canvas.screen()->grabWindow(canvas.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return nearAround(screen, middle, 0, 255, 0);
    };
    waitFor(lineOnScreen, 2000);
    EXPECT_TRUE(lineOnScreen());

    // Nothing green where there is no line.
    middle = project(canvas, 0, 10, 0);
    // The condition is never met, so this is a plain wait of 200 ms that gives a stray paint the
    // time to appear before the negative check.
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(lineOnScreen());
    middle = project(canvas, 0, 30, 0);
    EXPECT_TRUE(lineOnScreen());

    std::get<geom::Line>(canvas.getEntities()[0]).selected = true;
    canvas.triggerUpdate();
    auto blueOnScreen = [&] {
        const QImage screen = canvas.screen()->grabWindow(canvas.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        int hits = 0;
        for (int i = -30; i <= 30; i += 3)
            hits += nearAround(screen, project(canvas, i, 30, 0), 0, 0, 255);
        // A selected line is dashed, so some of the 21 probes from x = -30 to 30 fall into gaps;
        // five hits are enough to prove the blue line.
        return hits >= 5;
    };
    waitFor(blueOnScreen, 2000);
    EXPECT_TRUE(blueOnScreen());
}

TEST_F(CanvasDisplay, AxesStayHiddenThroughAFit)
{
    CanvasWidget canvas;
    showWithView(canvas);
    const Handle(AIS_InteractiveContext) context = canvas.getAISContext();
    AIS_ListOfInteractive shown;
    context->DisplayedObjects(shown);
    const int withAxes = shown.Size();
    canvas.setAxesVisible(false);
    canvas.updateAxesVisibility();
    // The fit comes after the axes were hidden, because a fit that adjusts them must not bring
    // them back.
    canvas.zoomToFit();
    // DisplayedObjects appends to the list it is given, so without clearing it the second count
    // would include the first.
    shown.Clear();
    context->DisplayedObjects(shown);
    // Six presentations go with the axes, among them the three text labels that displayedLabels
    // subtracts.
    EXPECT_EQ(shown.Size(), withAxes - 6);
    canvas.setAxesVisible(true);
    canvas.updateAxesVisibility();
    shown.Clear();
    context->DisplayedObjects(shown);
    EXPECT_EQ(shown.Size(), withAxes);
    canvas.zoomToFit();
    canvas.updateAxesVisibility();
    // The canvas is empty, so shown holds the objects present from the start. The fit and the axes
    // update just before must not have switched on a selection mode for them.
    for (const Handle(AIS_InteractiveObject)& object : shown) {
        TColStd_ListOfInteger modes;
        context->ActivatedModes(object, modes);
        EXPECT_TRUE(modes.IsEmpty()) << "the axes are never pickable";
    }
}

// The canvas shows bodies shaded; a point has no shaded look and must still
// be drawn, in its own mode.
TEST_F(CanvasDisplay, PointsShowInTheShadedView)
{
    CanvasWidget canvas;
    showWithView(canvas);
    // States the precondition: if shaded were not the context's default, the point would appear in
    // mode 0 anyway and the test would prove nothing.
    ASSERT_EQ(canvas.getAISContext()->DisplayMode(), AIS_Shaded);
    canvas.getEntities().push_back(geom::Point(20, 20, 0));
    canvas.triggerUpdate();
    const Handle(V3d_View) view = canvas.getAISView();
    // Sets a known view from above, centred on the origin, so the point at (20, 20) falls inside
    // the image whatever the canvas chose before.
    view->SetProj(V3d_Zpos, false);
    view->SetAt(0, 0, 0);
    view->SetScale(2.0);
    const Handle(AIS_InteractiveObject) point = canvas.entityPresentation(0);
    ASSERT_FALSE(point.IsNull());
    // The second argument asks for display mode 0 specifically; being displayed in the shaded mode
    // would not count.
    EXPECT_TRUE(canvas.getAISContext()->IsDisplayed(point, 0));
    const QImage image = dump(canvas, "canvas_display_point");
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(nearAround(image, project(canvas, 20, 20, 0), 0, 255, 0, 2));
}

} // namespace

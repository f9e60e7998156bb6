/*
 * Draws one fixed set of entities and dimensions on a canvas and checks the colours in the
 * rendered image as well as the presentations behind it. drawing() builds the list, while the
 * Index values and the k constants name places in it, so list and numbers must change together.
 * SetUp loads the list, refreshes, looks from camera view 0 and dumps the picture into image,
 * which samplesOn and the colour checks read. The view scale changes after that first refresh, so
 * tests that compare build counts or arrowhead sizes refresh once more before they take their
 * starting values.
 */
#include "tests/support/glcanvas.h"

#include "canvas/dimensionlabels.h"
#include "tools/sketch/sketchtools.h"

#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

namespace {

using gltest::GlCanvasTest;

const geom::Point kZ(0, 0, 1);
const geom::Point kX(1, 0, 0);

// These are positions in the list drawing() returns, not entity types. Inserting an entity there
// before the dimensions shifts the later values, and the tests would then fetch the wrong variant
// from std::get.
enum Index {
    PointAt = 0,
    PlainLine,
    SelectedLine,
    HoveredLine,
    CircleAt,
    ArcAt,
    SplineAt,
    EllipseAt,
    FirstDimension, // kinds 0 to 14 follow in order
};
// The offset is the dimension kind, because drawing() pushes kinds 0 to 14 in order from index 8.
// So the horizontal one is entity 9, the radius one 12 and the imported text 16.
const int kHorizontal = FirstDimension + 1;
const int kRadius = FirstDimension + 4;
const int kImportedText = FirstDimension + 8;

geom::Dimension dimension(int kind, geom::Point p1, geom::Point p2, geom::Point text, double value)
{
    // The label stays empty here, so the shown text has to come from the value, as with "R12.50"
    // for 12.5. Only the imported text gets a label of its own later.
    geom::Dimension d(static_cast<geom::DimensionType>(kind), p1, p2, text, value, "");
    d.lineThickness = 1.5;
    return d;
}

// One entity of each type and one dimension of each kind, laid out in the
// first quadrant away from the axes.
std::vector<geom::Entity> drawing()
{
    std::vector<geom::Entity> list;
    list.push_back(geom::Point(5, 5, 0));
    list.push_back(geom::Line(geom::Point(10, 10, 0), geom::Point(70, 10, 0)));
    geom::Line selected(geom::Point(10, 20, 0), geom::Point(70, 20, 0));
    // The flag is set before the line is copied into the list; changing the local afterwards would
    // not reach the list.
    selected.selected = true;
    list.push_back(selected);
    list.push_back(geom::Line(geom::Point(10, 30, 0), geom::Point(70, 30, 0)));
    list.push_back(geom::Circle(geom::Point(100, 30, 0), 12.5, kZ, kX));
    list.push_back(geom::Arc(geom::Point(140, 30, 0), 10, 0, M_PI, true, kZ, kX));
    geom::Spline spline;
    spline.controlPoints = {geom::Point(160, 10, 0), geom::Point(170, 30, 0), geom::Point(180, 10, 0),
                            geom::Point(190, 30, 0)};
    // Four poles with both end knots at multiplicity 4 make a single cubic segment that starts at
    // the first pole and ends at the last.
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    list.push_back(spline);
    list.push_back(geom::Ellipse(geom::Point(100, 70, 0), 15, 8, kZ, kX));

    list.push_back(dimension(0, geom::Point(10, 45, 0), geom::Point(40, 45, 0), geom::Point(25, 50, 0), 30));
    list.push_back(dimension(1, geom::Point(10, 60, 0), geom::Point(70, 60, 0), geom::Point(50, 75, 0), 60));
    list.push_back(dimension(2, geom::Point(150, 50, 0), geom::Point(150, 80, 0), geom::Point(140, 65, 0), 30));
    list.push_back(dimension(3, geom::Point(160, 50, 0), geom::Point(190, 80, 0), geom::Point(170, 70, 0), 42));
    // Centre and value match the circle pushed above, (100, 30) with radius 12.5, so the callout
    // describes a circle that is really in the drawing.
    list.push_back(dimension(4, geom::Point(100, 30, 0), geom::Point(0, 0, 0), geom::Point(120, 50, 0), 12.5));
    list.push_back(dimension(5, geom::Point(10, 90, 0), geom::Point(30, 90, 0), geom::Point(30, 100, 0), 45));
    list.push_back(dimension(6, geom::Point(60, 90, 0), geom::Point(0, 0, 0), geom::Point(75, 105, 0), 0));
    list.push_back(dimension(7, geom::Point(100, 90, 0), geom::Point(130, 95, 0), geom::Point(115, 100, 0), 30));
    geom::Dimension text = dimension(8, geom::Point(140, 90, 0), geom::Point(0, 0, 0), geom::Point(140, 90, 0), 0);
    text.label = "T";
    text.textHeight = 5;
    list.push_back(text);
    list.push_back(dimension(9, geom::Point(160, 90, 0), geom::Point(150, 85, 0), geom::Point(170, 105, 0), 10));
    list.push_back(dimension(10, geom::Point(10, 120, 0), geom::Point(0, 110, 0), geom::Point(30, 130, 0), 10));
    list.push_back(dimension(11, geom::Point(50, 130, 0), geom::Point(50, 120, 0), geom::Point(60, 125, 0), 20));
    list.push_back(dimension(12, geom::Point(80, 120, 0), geom::Point(0, 0, 0), geom::Point(95, 130, 0), 1.5));
    list.push_back(dimension(13, geom::Point(110, 120, 0), geom::Point(0, 0, 0), geom::Point(125, 130, 0), 4));
    list.push_back(dimension(14, geom::Point(140, 120, 0), geom::Point(0, 0, 0), geom::Point(160, 130, 0), 40));
    // These four come after kinds 0 to 14, at indices 23 to 26, so the offsets of the k constants
    // stay valid. They repeat kinds 9 and 13 on upright planes, which brings the total to 19
    // dimensions.
    for (const char* plane : {"Front", "Right"}) {
        geom::Dimension ordinate =
            dimension(9, geom::Point(20, 140, 0), geom::Point(10, 140, 0), geom::Point(30, 140, 10), 10);
        geom::Dimension callout =
            dimension(13, geom::Point(60, 140, 0), geom::Point(0, 0, 0), geom::Point(70, 140, 10), 4);
        ordinate.plane = callout.plane = plane;
        // Front geometry shares one y and rises in z, here y = 140. For Right the points must
        // share an x instead, so p1 and the text move to x = 190 for the ordinate and x = 195 for
        // the callout.
        if (std::string(plane) == "Right") {
            ordinate.p1 = geom::Point(190, 20, 0);
            ordinate.textPosition = geom::Point(190, 30, 10);
            callout.p1 = geom::Point(195, 60, 0);
            callout.textPosition = geom::Point(195, 70, 10);
        }
        list.push_back(ordinate);
        list.push_back(callout);
    }
    // Leader doglegs halfway, as the tools place them.
    for (geom::Entity& e : list)
        if (auto* d = std::get_if<geom::Dimension>(&e))
            d->leaderDogleg = geom::Point((d->p1.x + d->textPosition.x) / 2, d->textPosition.y, d->textPosition.z);
    return list;
}

class CanvasContent : public GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        showWithView(canvas);
        canvas.getEntities() = drawing();
        // Hover is set before the refresh so that the first image already shows the hovered line
        // in its own colour.
        canvas.setHoveredEntity(HoveredLine);
        ASSERT_NO_THROW(canvas.triggerUpdate());
        // The camera is set after the refresh and before the dump: project() must use the same
        // view the image was taken with, or the sampled pixels would miss the lines.
        canvas.setCameraView(0);
        image = dump(canvas, "content");
        ASSERT_FALSE(image.isNull());
    }

    // How many of 20 points along a line of the drawing show the colour.
    int samplesOn(int index, int r, int g, int b)
    {
        const auto& line = std::get<geom::Line>(canvas.getEntities()[index]);
        int hits = 0;
        for (int i = 1; i <= 20; ++i) {
            // Dividing by 21 keeps the 20 samples strictly between the end points, from t = 1/21
            // to 20/21, so neither end is tested.
            const double t = i / 21.0;
            const QPoint p = project(canvas, line.start.x + t * (line.end.x - line.start.x),
                                     line.start.y + t * (line.end.y - line.start.y), 0);
            hits += nearAround(image, p, r, g, b);
        }
        return hits;
    }

    CanvasWidget canvas;
    QImage image;
};

// Imported text is drawn as its outlines, without a label of its own.
TEST_F(CanvasContent, EveryEntityHasAPresentationImportedTextNoLabel)
{
    const std::size_t count = canvas.getEntities().size();
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_FALSE(canvas.entityPresentation(i).IsNull()) << "entity " << i;
        if (std::holds_alternative<geom::Dimension>(canvas.getEntities()[i])) {
            // Index i equals kImportedText for exactly one dimension; the comparison below then
            // demands a null label there and a label for the other 18.
            const bool labelled = static_cast<int>(i) != kImportedText;
            EXPECT_EQ(!canvas.dimensionLabel(i).IsNull(), labelled) << "label of " << i;
        }
    }
}

TEST_F(CanvasContent, LinesShowTheirState)
{
    const auto& plain = std::get<geom::Line>(canvas.getEntities()[PlainLine]);
    const QPoint middle = project(canvas, (plain.start.x + plain.end.x) / 2, plain.start.y, 0);
    EXPECT_TRUE(nearAround(image, middle, 0, 255, 0)) << "plain green";
    EXPECT_GE(samplesOn(SelectedLine, 0, 0, 255), 7) << "selected: pure blue, dashed";
    // Both limits are needed: at least 7 hits prove the colour is there, fewer than 20 prove that
    // gaps are there too.
    EXPECT_LT(samplesOn(SelectedLine, 0, 0, 255), 20) << "dashed, not solid";
    EXPECT_GE(samplesOn(HoveredLine, 255, 255, 0), 7) << "hovered: yellow, dashed";
}

TEST_F(CanvasContent, SelectionRecoloursWithoutRebuilding)
{
    canvas.triggerUpdate(); // settles the dimensions on the fitted scale
    const int built = canvas.presentationBuildCount();
    // Holding the handle lets the test compare identity afterwards: an equal handle means the same
    // presentation object was recoloured and not replaced.
    const Handle(AIS_InteractiveObject) plain = canvas.entityPresentation(PlainLine);
    std::get<geom::Line>(canvas.getEntities()[PlainLine]).selected = true;
    std::get<geom::Line>(canvas.getEntities()[SelectedLine]).selected = false;
    canvas.triggerUpdate();
    EXPECT_EQ(canvas.presentationBuildCount(), built);
    EXPECT_EQ(canvas.entityPresentation(PlainLine), plain);
    image = dump(canvas, "content-reselected");
    EXPECT_GE(samplesOn(PlainLine, 0, 0, 255), 7);
    EXPECT_GE(samplesOn(SelectedLine, 0, 255, 0), 19) << "back to solid green";
}

TEST_F(CanvasContent, DimensionsAreBlueWithLabels)
{
    // The horizontal dimension's line runs at y = 75 from x = 10 to 70; its
    // label starts at x = 50.
    EXPECT_TRUE(nearAround(image, project(canvas, 30, 75, 0), 96, 198, 255));

    const QPoint text = project(canvas, 120, 50, 0);
    int bluish = 0;
    // Scans an 81 by 81 pixel square around the text position, since glyph pixels cannot be
    // predicted one by one. The bounds check keeps pixel() from being asked outside the image.
    for (int y = text.y() - 40; y <= text.y() + 40; ++y)
        for (int x = text.x() - 40; x <= text.x() + 40; ++x)
            if (image.rect().contains(x, y)) {
                const QRgb p = image.pixel(x, y);
                // The comparison adds 0 or 1. The dimension colour (96, 198, 255) passes, and the
                // limits leave room for blended glyph edges; a white or green pixel fails on red
                // or blue.
                bluish += qBlue(p) >= 200 && qRed(p) <= 140;
            }
    EXPECT_GT(bluish, 10) << "the R12.50 label";
    EXPECT_EQ(canvas::dimensionLabelText(std::get<geom::Dimension>(canvas.getEntities()[kRadius])), "R12.50");
}

// The barb of the head at the horizontal dimension's left foot (10, 75).
struct Barb {
    gp_Pnt tip;
    gp_Pnt end;
};

// Searches the edges of the horizontal dimension's shape for one that starts at the foot and
// leaves it at a slant. If none fits, the test fails and a barb of length zero comes back.
Barb leftBarb(const CanvasWidget& canvas)
{
    const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(canvas.entityPresentation(kHorizontal));
    EXPECT_FALSE(shape.IsNull());
    const gp_Pnt tip(10, 75, 0);
    for (TopExp_Explorer it(shape->Shape(), TopAbs_EDGE); it.More(); it.Next()) {
        TopoDS_Vertex a, b;
        TopExp::Vertices(TopoDS::Edge(it.Current()), a, b);
        gp_Pnt pa = BRep_Tool::Pnt(a), pb = BRep_Tool::Pnt(b);
        // An edge may have the foot as either vertex, so the ends are swapped to put the foot in
        // pa before the filter looks at pb.
        if (pb.Distance(tip) < 1e-9)
            std::swap(pa, pb);
        // An edge along the dimension line has its other end at y = 75, and one running down
        // towards the measured point at y = 60 ends at 70 or below. Both are passed over, which
        // leaves the short slanted strokes of the head.
        if (pa.Distance(tip) < 1e-9 && std::abs(pb.Y() - 75) > 1e-9 && pb.Y() > 70)
            return {pa, pb};
    }
    ADD_FAILURE() << "no barb at the left foot";
    return {tip, tip};
}

TEST_F(CanvasContent, ArrowheadsKeepTheirScreenSizeWhenZoomed)
{
    // The fit changed the scale after the first refresh; this one draws the
    // heads for the fitted view.
    canvas.triggerUpdate();
    dump(canvas, "content-fitted");
    const Barb before = leftBarb(canvas);
    const double modelBefore = before.tip.Distance(before.end);
    auto screenLength = [this](const Barb& barb) {
        // project() gives whole pixels, so a length measured this way can be off by a fraction of
        // a pixel at each end; the comparison at the end of the test allows one pixel for that.
        const QPoint a = project(canvas, barb.tip.X(), barb.tip.Y(), barb.tip.Z());
        const QPoint b = project(canvas, barb.end.X(), barb.end.Y(), barb.end.Z());
        return std::hypot(double(a.x() - b.x()), double(a.y() - b.y()));
    };
    const double screenBefore = screenLength(before);
    // Guards against a missing or vanishing head, for which the later comparison of two tiny
    // lengths would pass without meaning.
    ASSERT_GT(screenBefore, 3.0);

    const int changes = canvas.displayChangeCount();
    const int built = canvas.presentationBuildCount();
    const Handle(AIS_InteractiveObject) line = canvas.entityPresentation(PlainLine);
    const Handle(AIS_InteractiveObject) text = canvas.entityPresentation(kImportedText);
    // At twice the scale a millimetre covers twice the pixels, so a head of constant screen size
    // must be half as long in the model.
    canvas.getAISView()->SetScale(2.0 * canvas.getAISView()->Scale());
    canvas.triggerUpdate();
    EXPECT_EQ(canvas.displayChangeCount(), changes + 1);
    // 15 kinds plus the 4 on Front and Right are 19 dimensions; without the imported text 18
    // remain. Adding a dimension to drawing() changes this number.
    EXPECT_EQ(canvas.presentationBuildCount(), built + 18)
        << "only the dimensions are built again; imported text keeps its outlines";
    EXPECT_EQ(canvas.entityPresentation(PlainLine), line);
    EXPECT_EQ(canvas.entityPresentation(kImportedText), text);
    const Barb after = leftBarb(canvas);
    EXPECT_NEAR(after.tip.Distance(after.end), modelBefore / 2, 1e-6);
    EXPECT_NEAR(screenLength(after), screenBefore, 1.0);
}

} // namespace

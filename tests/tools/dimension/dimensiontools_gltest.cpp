// One drawing dimensioned with every tool of the "Drafting" ribbon in the
// real main window: hover highlights, the seven dimensions, what the view
// shows of them, undo, save and reopen.
#include <QTemporaryDir>

#include <Bnd_Box.hxx>

#include "canvas/dimensionlabels.h"
#include "tests/support/dimensioncompare.h"
#include "tests/tools/dimension/dimensionwindow.h"
#include "tools/dimension/smartdimensiontool.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Adds pixel probes to the window fixture: a model point is projected into the dumped image, and
// the pixels around it are searched for the colour of a dimension or of a hover highlight.
class DimensionToolsWindowTest : public dimtest::DimensionWindowTest {
protected:
    // A 50 x 30 outline with a 2 mm chamfer at the lower right, a circle and two loose points. The
    // order matters: the bottom line is entity 0 and the chamfer entity 1 in the hover checks, and
    // these eight entities make the first dimension number nine.
    static std::vector<geom::Entity> drawing()
    {
        const auto line = [](double x1, double y1, double x2, double y2) {
            return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
        };
        return {line(0, 0, 48, 0),
                line(48, 0, 50, 2),
                line(50, 2, 50, 30),
                line(50, 30, 0, 30),
                line(0, 30, 0, 0),
                geom::Circle(geom::Point(25, 15, 0), 5, geom::Point(0, 0, 1), geom::Point(1, 0, 0)),
                geom::Point(-20, -20, 0),
                geom::Point(100, 60, 0)};
    }

    // Whether the view shows colour (r, g, b) within `radius` device pixels
    // of a model point on the drawing plane.
    bool shows(CanvasWidget* canvas, const QImage& image, double x, double y, int r, int g, int b, int radius = 1)
    {
        return nearAround(image, project(*canvas, x, y, 0), r, g, b, radius);
    }
    bool showsDimension(CanvasWidget* canvas, const QImage& image, double x, double y)
    {
        return shows(canvas, image, x, y, 96, 198, 255);
    }
    // Any hover yellow on the segment between two model points.
    bool yellowAlong(CanvasWidget* canvas, const QImage& image, geom::Point a, geom::Point b)
    {
        // Takes 39 samples strictly between the ends; a single hit is enough. From (2, 0) to (46,
        // 0) they lie 1.1 mm apart.
        for (int i = 1; i < 40; ++i) {
            const double t = i / 40.0;
            if (shows(canvas, image, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 255, 255, 0))
                return true;
        }
        return false;
    }

    // Checks the newest entity and returns it, or null when it is not a dimension. The pointer
    // leads into the canvas's own list, so it must not be used after another entity is added.
    const geom::Dimension* expectDimension(CanvasWidget* canvas, std::size_t count, geom::DimensionType kind,
                                           double value, const QString& label)
    {
        EXPECT_EQ(canvas->getEntities().size(), count) << "kind " << kind;
        const geom::Dimension* d = lastDimension(canvas);
        EXPECT_NE(d, nullptr);
        if (!d)
            return nullptr;
        EXPECT_EQ(d->dimType, kind);
        EXPECT_NEAR(d->value, value, 1e-9) << "kind " << kind;
        EXPECT_EQ(canvas::dimensionLabelText(*d), label) << "kind " << kind;
        return d;
    }
};

// The steps build on each other: each tool adds one entity, so the expected count climbs from 9 to
// 15, and leaving a step out or moving it breaks the later ones.
TEST_F(DimensionToolsWindowTest, OneDrawingEveryTool)
{
    MainWindow window;
    // An ASSERT inside a helper leaves only that helper; this wrapper makes the test stop as well.
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    canvas->setCameraView(0);
    for (const geom::Entity& entity : drawing())
        canvas->addEntity(entity);
    canvas->triggerUpdate();
    canvas->zoomToFit();
    // The fit leaves the two corner points out: frame their box itself.
    Bnd_Box area;
    // The box spans the two loose points, and the places clicked below all lie within it.
    area.Update(-20, -20, 0, 100, 60, 0);
    canvas->getAISView()->FitAll(area, 0.01, true);
    canvas->triggerUpdate();
    // Gives the event loop time to paint before the picture is taken.
    QTest::qWait(50);
    const QImage before = dump(*canvas, "dimension_tools_a");
    ASSERT_FALSE(before.isNull());

    // 1. Smart: the bottom line.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Smart", "<b>Smart Dimension Settings</b>"));
    hover(canvas, 12, 0);
    EXPECT_EQ(canvas->getHoveredEntity(), 0);
    EXPECT_TRUE(yellowAlong(canvas, dump(*canvas, "dimension_tools_hover_line"), {2, 0, 0}, {46, 0, 0}));
    // The earlier picture shows no yellow on the same stretch, so the colour comes from the hover.
    EXPECT_FALSE(yellowAlong(canvas, before, {2, 0, 0}, {46, 0, 0}));
    clickAt(canvas, 12, 0);
    clickAt(canvas, 24, -10);
    ASSERT_NE(expectDimension(canvas, 9, geom::Parallel, 48, "48.00"), nullptr);

    // 2. Circular.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Circular", "<b>Circular Dimension Settings</b>"));
    // (30, 15) is the rightmost point of the circle. The text goes to (40, 22), which puts the
    // leader's mark at (32.5, 18.5), halfway from the centre.
    clickAt(canvas, 30, 15);
    clickAt(canvas, 40, 22);
    ASSERT_NE(expectDimension(canvas, 10, geom::Circular, 5, "R5.00"), nullptr);

    // 3. Angular: the bottom line and the chamfer.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Angular", "<b>Angular Dimension Settings</b>"));
    clickAt(canvas, 12, 0);
    clickAt(canvas, 49, 1);
    // The two lines meet at (48, 0). Seen from there, (78, 5) lies at about 9.5 degrees, between
    // the bottom line's extension and the chamfer, so the angle is 45 and not 135.
    clickAt(canvas, 78, 5);
    const geom::Dimension* angular =
        expectDimension(canvas, 11, geom::Angular, 45, QStringLiteral("45.00\u00B0"));
    ASSERT_NE(angular, nullptr);
    EXPECT_NEAR(angular->value, 45, 1e-6);
    EXPECT_NEAR(angular->p1.x, 48, 1e-9);
    EXPECT_NEAR(angular->p1.y, 0, 1e-9);
    // The first end is the corner, the second a point one unit along the bottom line's direction.
    EXPECT_NEAR(angular->p2.x, 49, 1e-9);
    EXPECT_NEAR(angular->p2.y, 0, 1e-9);

    // 4. Ordinate from the origin.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Ordinate", "Ordinate Dimension Settings"));
    clickAt(canvas, 50, 30);
    // The text is pulled 15 up and only 2 across, and the result is the X ordinate of the corner,
    // 50.
    clickAt(canvas, 52, 45);
    ASSERT_NE(expectDimension(canvas, 12, geom::OrdinateX, 50, "X 50.00"), nullptr);

    // 5. Symmetric about the X axis.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Symmetric (\u00D8)", "Symmetric / Diameter Dimension"));
    // The corner is 30 above the X axis, which doubles to a diameter of 60; the second click puts
    // the dimension line at x = 65.
    clickAt(canvas, 50, 30);
    clickAt(canvas, 65, 10);
    ASSERT_NE(expectDimension(canvas, 13, geom::SymmetricDiameter, 60, QStringLiteral("\u00D860.00")), nullptr);

    // 6. Radius callout.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Radius Callout", "Radius Callout Tool"));
    // One mm above the circle's top; the arrow has to land on the circle at (25, 20).
    clickAt(canvas, 25, 21);
    clickAt(canvas, 40, 45);
    const geom::Dimension* radius = expectDimension(canvas, 14, geom::RadiusCallout, 5, "R5.00");
    ASSERT_NE(radius, nullptr);
    EXPECT_NEAR(radius->p1.x, 25, 1e-6);
    EXPECT_NEAR(radius->p1.y, 20, 1e-6);
    // Copied because the chamfer callout is added next and may move the list that radius points
    // into.
    const geom::Dimension radiusCallout = *radius;

    // 7. Chamfer callout.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Chamfer Callout", "Chamfer Callout Tool"));
    hover(canvas, 49, 1);
    EXPECT_EQ(canvas->getHoveredEntity(), 1);
    EXPECT_TRUE(yellowAlong(canvas, dump(*canvas, "dimension_tools_hover_chamfer"), {48, 0, 0}, {50, 2, 0}));
    clickAt(canvas, 49, 1);
    clickAt(canvas, 70, -12);
    const geom::Dimension* chamfer = expectDimension(canvas, 15, geom::ChamferCallout, 2, "C2.00");
    ASSERT_NE(chamfer, nullptr);
    EXPECT_EQ(chamfer->chamferAngle, 45.0);
    const geom::Dimension chamferCallout = *chamfer;

    // Escape comes before the picture, so that it shows the placed dimensions and not a tool still
    // at work.
    QTest::keyClick(canvas, Qt::Key_Escape);
    canvas->triggerUpdate();
    QTest::qWait(50);
    const QImage after = dump(*canvas, "dimension_tools_b");
    // The distance from the corner (48, 0) to the click at (78, 5), about 30.41, is the radius of
    // the angular arc. Its mark sits at 35 degrees, inside the 45 degree sweep and clear of the
    // text near 9.5.
    const double arcRadius = std::hypot(30, 5);
    const auto middle = [](const geom::Point& a, const geom::Point& b) {
        return geom::Point((a.x + b.x) / 2, (a.y + b.y) / 2, 0);
    };
    const geom::Point radiusLeader = middle(radiusCallout.p1, radiusCallout.leaderDogleg);
    const geom::Point chamferLeader = middle(chamferCallout.p1, chamferCallout.leaderDogleg);
    // Each mark lies on a stretch of line away from the text. "Symmetric, across" is below the
    // axis and so proves that the mirrored half is drawn. A mark has to be absent from the first
    // picture too, or the drawing itself could satisfy it.
    const struct {
        const char* what;
        double x, y;
    } marks[] = {{"parallel line, left", 6, -10},
                 {"parallel line, right", 42, -10},
                 {"circular leader", 32.5, 18.5},
                 {"angular arc", 48 + arcRadius * std::cos(35 * kPi / 180), arcRadius * std::sin(35 * kPi / 180)},
                 {"ordinate leader", 50, 38},
                 {"symmetric, at the feature", 57.5, 30},
                 {"symmetric, across", 65, -15},
                 {"radius callout leader", radiusLeader.x, radiusLeader.y},
                 {"chamfer callout leader", chamferLeader.x, chamferLeader.y}};
    for (const auto& mark : marks) {
        EXPECT_TRUE(showsDimension(canvas, after, mark.x, mark.y)) << mark.what;
        EXPECT_FALSE(showsDimension(canvas, before, mark.x, mark.y)) << mark.what;
    }

    // The round trip keeps every field.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("dimensions.vcam");
    // A copy taken before the undos below, to compare with the file once it is loaded again.
    const std::vector<geom::Entity> saved = canvas->getEntities();
    ASSERT_TRUE(canvas->saveProject(path));

    // Seven undos for seven dimensions: each tool must have left exactly one undo step.
    for (int i = 0; i < 7; ++i)
        canvas->undo();
    const std::vector<geom::Entity> original = drawing();
    ASSERT_EQ(canvas->getEntities().size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        // The loose points are compared by type alone, the other entities by their content.
        if (std::holds_alternative<geom::Point>(original[i]))
            EXPECT_TRUE(std::holds_alternative<geom::Point>(canvas->getEntities()[i])) << i;
        else
            EXPECT_TRUE(geom::areEntitiesEqual(original[i], canvas->getEntities()[i])) << i;
    }

    // Escape after the first pick of a smart dimension adds nothing.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Smart", "<b>Smart Dimension Settings</b>"));
    // Both numbers are needed. An undo would move only the index, while a new command would
    // discard the seven undone ones and so change the count.
    const int steps = canvas->getDocument()->getUndoStack()->count();
    const int index = canvas->getDocument()->getUndoStack()->index();
    clickAt(canvas, 12, 0);
    // Shows that the first pick was taken; otherwise Escape would have nothing to cancel and the
    // checks below would prove little.
    ASSERT_TRUE(canvas->getActiveTool()->isDrawing());
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);
    EXPECT_EQ(canvas->getEntities().size(), original.size());
    EXPECT_EQ(canvas->getDocument()->getUndoStack()->count(), steps);
    EXPECT_EQ(canvas->getDocument()->getUndoStack()->index(), index);

    ASSERT_TRUE(canvas->loadProject(path));
    const std::vector<geom::Entity>& loaded = canvas->getEntities();
    ASSERT_EQ(loaded.size(), saved.size());
    int dimensions = 0;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const auto* a = std::get_if<geom::Dimension>(&saved[i]);
        const auto* b = std::get_if<geom::Dimension>(&loaded[i]);
        // Each position has to hold the same kind in both lists: a dimension missing on one side
        // stops the test before either pointer is read.
        ASSERT_EQ(a != nullptr, b != nullptr) << i;
        if (!a)
            continue;
        ++dimensions;
        // Adds the entity's index to failures reported from inside the comparison helper.
        SCOPED_TRACE(i);
        testsupport::expectSameDimension(*a, *b);
    }
    // Guards against a loop that passes because it met no dimensions.
    EXPECT_EQ(dimensions, 7);
}

} // namespace

/*
 * Checks when a canvas refresh counts as a display change and when it is skipped. The fixture
 * tests edit entities or the view scale, call triggerUpdate and read how far the canvas's change
 * counter has moved since setup. The later tests leave out the canvas: they build the list of key
 * points with getEntityPoints, store it with rememberDisplayed and ask detectDisplayChange what
 * differs. The stored state has to be brought up to date before each new comparison, or earlier
 * differences would be reported again.
 */
#include "canvas/canvaswidget.h"
#include "canvas/displaychanges.h"
#include "tools/sketch/sketchtools.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts how often the refresh asks for its preview.
class PreviewCounter : public ToolBase {
public:
    explicit PreviewCounter(CanvasWidget* canvas) : ToolBase(canvas) {}
    std::vector<geom::Entity> getPreviewEntities() const override
    {
        ++asked;
        return {};
    }
    // Mutable because getPreviewEntities is const and still has to count its calls.
    mutable int asked = 0;
};

class DisplayChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        auto projection = std::make_unique<FixedProjection>(2.0, 800, 600);
        // The raw pointer is taken before ownership moves to the canvas, so a test can change the
        // scale later. It must not be used after the canvas is gone.
        fixed = projection.get();
        canvas.setViewProjection(std::move(projection));
        for (int i = 0; i < 10; ++i)
            entities().push_back(geom::Line(geom::Point(i, 0, 0), geom::Point(i, 10, 0)));
        canvas.triggerUpdate();
        // The first refresh has already been counted, so taking the base here makes rebuilds start
        // at 0 in each test.
        base = canvas.displayChangeCount();
    }

    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    // Refreshes that found a change (and so rebuilt or recoloured).
    int rebuilds() const { return canvas.displayChangeCount() - base; }

    CanvasWidget canvas;
    FixedProjection* fixed = nullptr;
    int base = 0;
};

TEST_F(DisplayChanges, FirstRefreshBuildsAndAnIdleOneDoesNot)
{
    EXPECT_EQ(base, 1);
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 0);
}

TEST_F(DisplayChanges, GeometryMovesBelowTheToleranceAreIgnored)
{
    // The tolerance lies between the two steps: 1e-8 is ignored and a further 1e-6 is noticed. The
    // refresh after that finds nothing, which shows that the new position was stored.
    std::get<geom::Line>(entities()[3]).end.x += 1e-8;
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 0);
    std::get<geom::Line>(entities()[3]).end.x += 1e-6;
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 1);
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 1);

    entities().push_back(geom::Point(1, 1, 0));
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 2);
    // A level change moves no coordinate but must still cause a rebuild.
    std::get<geom::Point>(entities().back()).level = 2;
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 3);
}

TEST_F(DisplayChanges, SelectionRebuildsOnceAndThePreviewEveryTime)
{
    auto* tool = new PreviewCounter(&canvas);
    canvas.setActiveTool(tool);
    // Read after the tool is activated, so requests made during activation do not count.
    const int asked = tool->asked;
    std::get<geom::Line>(entities()[4]).selected = true;
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 1);
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 1);
    // Two refreshes ask for the preview twice, although only the first found a change.
    EXPECT_EQ(tool->asked, asked + 2);
}

TEST_F(DisplayChanges, ScaleChangesMatterOnlyWithDimensions)
{
    // A step of 2e-5 is large enough to matter once a dimension is present, as the last part of
    // this test shows; with lines alone it is ignored.
    fixed->setPixelsPerMm(2.0 + 2e-5);
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 0) << "no dimension";

    entities().push_back(geom::Dimension(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(5, 0, 0),
                                         geom::Point(2, 4, 0), 5, ""));
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 1);
    // A step of 5e-6 stays under the scale tolerance, so even with a dimension nothing is rebuilt.
    fixed->setPixelsPerMm(2.0 + 2e-5 + 5e-6);
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 1);
    fixed->setPixelsPerMm(2.0 + 2e-5 + 5e-6 + 2e-5);
    canvas.triggerUpdate();
    EXPECT_EQ(rebuilds(), 2);
}

TEST(EntityPoints, FingerprintHoldsTheKeyValues)
{
    std::vector<geom::Entity> list = {
        geom::Circle(geom::Point(1, 2, 3), 4, geom::Point(0, 0, 1), geom::Point(1, 0, 0)),
        geom::Arc(geom::Point(0, 0, 0), 2, 0.5, 1.5, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0)),
        geom::Dimension(geom::ImportedText, geom::Point(1, 1, 0), geom::Point(0, 0, 0), geom::Point(2, 2, 0), 0.3,
                        "A"),
    };
    const std::vector<geom::Point> points = canvas::getEntityPoints(list);
    // The circle takes entries 0 and 1, the arc 2 and 3, and the dimension 4 to 6. Sizes and
    // angles are stored as coordinates, so the radius 4 is points[1].x and the arc's angles are
    // points[3].y and z.
    ASSERT_EQ(points.size(), 7u);
    EXPECT_DOUBLE_EQ(points[1].x, 4.0);
    EXPECT_DOUBLE_EQ(points[3].y, 0.5);
    EXPECT_DOUBLE_EQ(points[3].z, 1.5);
    EXPECT_DOUBLE_EQ(points[6].x, 16.0);
    EXPECT_DOUBLE_EQ(points[6].y, 0.3);

    canvas::DisplayCache cache;
    canvas::rememberDisplayed(cache, list, points);
    EXPECT_FALSE(canvas::detectDisplayChange(cache, list, points, 0.0).any());
    // The centre stays put, so the change shows only through the entry that holds the radius.
    std::get<geom::Circle>(list[0]).radius = 5;
    EXPECT_TRUE(canvas::detectDisplayChange(cache, list, canvas::getEntityPoints(list), 0.0).geometry)
        << "a radius change with the centre kept";
}

TEST(DisplayChange, KindsOfChange)
{
    std::vector<geom::Entity> list = {geom::Line(geom::Point(0, 0, 0), geom::Point(1, 0, 0))};
    canvas::DisplayCache cache;
    canvas::rememberDisplayed(cache, list, canvas::getEntityPoints(list));

    std::get<geom::Line>(list[0]).selected = true;
    canvas::DisplayChange change = canvas::detectDisplayChange(cache, list, canvas::getEntityPoints(list), 0.0);
    EXPECT_TRUE(change.selection);
    EXPECT_FALSE(change.geometry);

    change = canvas::detectDisplayChange(cache, list, canvas::getEntityPoints(list), 3.0);
    EXPECT_FALSE(change.scale) << "no dimension";
    // The new scale is stored even when it is not reported, so a dimension added later is not met
    // by an old scale difference.
    EXPECT_DOUBLE_EQ(cache.scale, 3.0);

    list.push_back(geom::Dimension(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(1, 0, 0),
                                   geom::Point(0, 1, 0), 1, ""));
    // Stores the added dimension and the earlier selection, leaving the scale as the only
    // difference in the next check.
    canvas::rememberDisplayed(cache, list, canvas::getEntityPoints(list));
    change = canvas::detectDisplayChange(cache, list, canvas::getEntityPoints(list), 3.0 + 2e-5);
    EXPECT_TRUE(change.scale);
    EXPECT_FALSE(change.geometry);
    EXPECT_FALSE(change.selection);

    // A level change is reported as geometry, although the end points are the same.
    std::get<geom::Line>(list[0]).level = 3;
    EXPECT_TRUE(canvas::detectDisplayChange(cache, list, canvas::getEntityPoints(list), 3.0 + 2e-5).geometry);
}

} // namespace

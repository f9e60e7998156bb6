/*
 * Hovers over and clicks on entities with the trim tool and checks which span disappears and where
 * the remains end up in the entity list. The crossing entities divide the one under the cursor,
 * and the span that holds the cursor is given up. The trimmed entity leaves its place and its
 * pieces are appended, so the entities behind it move down by one index, which the index checks
 * rely on. Each successful trim is one undo step.
 */
#include "tools/edit/trimtool.h"

#include "tests/tools/edit/edittoolfixture.h"

namespace {

using namespace edittest;

class TrimToolTest : public EditToolTest {};

TEST_F(TrimToolTest, MiddleSpanGoesAndThePiecesFollowAtTheEndInOneStep)
{
    // The uprights at x = 50 and x = 90 divide this line into 20..50, 50..90 and 90..120. The
    // cursor at x = 70 picks the middle span.
    entities().push_back(line(20, 20, 120, 20));
    entities().push_back(line(50, 5, 50, 40));
    entities().push_back(line(90, 5, 90, 40));
    auto* tool = start<TrimTool>(Tool_Trim);
    move(geom::Point(70, 21, 0));
    ASSERT_EQ(tool->hoveredIndex(), 0);
    const std::vector<geom::Entity> preview = tool->getPreviewEntities();
    ASSERT_EQ(preview.size(), 1u);
    const auto& span = std::get<geom::Line>(preview[0]);
    // Taking the smaller and the larger end leaves open in which direction the tool builds the
    // span.
    EXPECT_NEAR(std::min(span.start.x, span.end.x), 50, 1e-9);
    EXPECT_NEAR(std::max(span.start.x, span.end.x), 90, 1e-9);
    EXPECT_EQ(tool->getPreviewColor(), static_cast<Quantity_NameOfColor>(407));
    EXPECT_EQ(tool->getPreviewLineType(), Aspect_TOL_DASH);
    EXPECT_TRUE(tool->previewInModelCoordinates());

    press(geom::Point(70, 21, 0));
    ASSERT_EQ(entities().size(), 4u);
    // With the long line gone from index 0, the two uprights move to 0 and 1 and the pieces follow
    // at 2 and 3.
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.x, 50);
    EXPECT_DOUBLE_EQ(at<geom::Line>(1).start.x, 90);
    // The sum of both ends does not depend on the direction of a piece: 20 + 50 = 70 here and 90 +
    // 120 = 210 for the next.
    EXPECT_NEAR(at<geom::Line>(2).start.x + at<geom::Line>(2).end.x, 70, 1e-9) << "20..50";
    EXPECT_NEAR(at<geom::Line>(3).start.x + at<geom::Line>(3).end.x, 210, 1e-9) << "90..120";
    EXPECT_EQ(steps(), 1);
    // Undo must also put the long line back at index 0 and not at the end.
    undo();
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).end.x, 120);
}

// What each kind gives up to a click on it, cut by the line x = 50 where it
// crosses at all; the cursor stays more than 15 mm from that line.
TEST_F(TrimToolTest, EachKindFollowsItsRule)
{
    // The trims flag is needed beside the count, because an entity cut down to one piece and one
    // left untouched both give two entities. The undo steps tell them apart.
    struct Case {
        const char* name;
        geom::Entity target;
        geom::Point cursor;
        bool trims;
        std::size_t remaining; // entities after the click, the cutter included
    };
    geom::Dimension text(geom::ImportedText, geom::Point(80, 60, 0), geom::Point(80, 60, 0),
                         geom::Point(80, 60, 0), 0, "A");
    geom::Spline spline;
    spline.controlPoints = {geom::Point(80, 60, 0), geom::Point(90, 70, 0), geom::Point(100, 60, 0),
                            geom::Point(110, 70, 0)};
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    geom::Line polyline = line(30, 60, 80, 60);
    polyline.plane = "3D";
    // The circle around (50, 60) meets the cutter at y = 50 and y = 70, and a click on its right
    // side leaves the left half. The arc covers the upper half and is cut at its top, so the click
    // at 45 degrees, 10 * 0.7071 = 7.07 from the centre each way, removes its first quarter. The
    // polyline line gives up 50..80 and keeps 30..50.
    const std::vector<Case> cases = {
        {"a point goes whole", geom::Point(70, 60, 0), geom::Point(71, 60, 0), true, 1},
        {"a circle cut twice leaves one arc", geom::Circle(geom::Point(50, 60, 0), 10, kZ, kX),
         geom::Point(60, 60, 0), true, 2},
        {"an arc cut once leaves one arc", geom::Arc(geom::Point(50, 60, 0), 10, 0, kPi, true, kZ, kX),
         geom::Point(57.07, 67.07, 0), true, 2},
        {"a 3D polyline line leaves one piece", polyline, geom::Point(70, 60, 0), true, 2},
        {"imported text is never trimmed", text, geom::Point(80, 60, 0), false, 2},
        {"a spline is never trimmed", spline, geom::Point(80, 60, 0), false, 2},
        {"an ellipse is never trimmed", geom::Ellipse(geom::Point(90, 60, 0), 10, 5, kZ, kX),
         geom::Point(100, 60, 0), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cutter comes first, so it keeps index 0, and the target or its one remaining piece
        // is at index 1.
        entities() = {line(50, 0, 50, 100), c.target};
        // An empty stack makes the step count belong to this case alone.
        canvas.getDocument()->getUndoStack()->clear();
        start<TrimTool>(Tool_Trim);
        click(c.cursor);
        EXPECT_EQ(steps(), c.trims ? 1 : 0);
        ASSERT_EQ(entities().size(), c.remaining);
        EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.y, 0) << "the cutter stays whole";
        EXPECT_DOUBLE_EQ(at<geom::Line>(0).end.y, 100);
        if (c.remaining == 2) {
            // The variant index stands for the kind. A trimmed circle turns into an arc, and the
            // arc built here only supplies that index, so its values do not matter. The other
            // kinds stay what they were.
            EXPECT_EQ(entities()[1].index(), (std::holds_alternative<geom::Circle>(c.target)
                                                  ? geom::Entity(geom::Arc(geom::Point(), 1, 0, 1, true, kZ, kX))
                                                  : c.target)
                                                 .index());
        }
    }
}

// A line on the reference plane cuts but is never cut, a hidden one does
// neither.
TEST_F(TrimToolTest, ReferenceGeometryCutsAndHiddenGeometryIsIgnored)
{
    geom::LevelsManager::instance()->addLevel(2, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(2, false);
    geom::Line reference = line(50, -10, 50, 10);
    reference.plane = "Reference";
    geom::Line hidden = line(70, -10, 70, 10);
    hidden.level = 2;
    entities() = {reference, hidden, line(0, 0, 100, 0)};
    auto* tool = start<TrimTool>(Tool_Trim);
    move(geom::Point(50, 4, 0));
    EXPECT_EQ(tool->hoveredIndex(), 2) << "the reference line is nearer but never a candidate";
    // The click gives up 50..100, from the reference line to the end. Had the hidden line at x =
    // 70 counted, the piece left over would reach 70 instead of 50.
    click(geom::Point(80, 0, 0));
    ASSERT_EQ(entities().size(), 3u);
    const auto& piece = at<geom::Line>(2);
    EXPECT_NEAR(std::min(piece.start.x, piece.end.x), 0, 1e-9);
    EXPECT_NEAR(std::max(piece.start.x, piece.end.x), 50, 1e-9) << "cut at the reference line, not the hidden one";
}

TEST_F(TrimToolTest, AStaleHoverTrimsWhatLiesUnderThePress)
{
    // The circle is far from the cursor and only holds index 0, so that removing it shifts the
    // others.
    entities() = {geom::Circle(geom::Point(-150, 100, 0), 5, kZ, kX), line(0, 0, 100, 0), line(30, -10, 30, 10),
                  line(70, -10, 70, 10)};
    auto* tool = start<TrimTool>(Tool_Trim);
    move(geom::Point(50, 1, 0));
    ASSERT_EQ(tool->hoveredIndex(), 1);
    // The hover still says 1, but that index now belongs to the upright at x = 30, and no mouse
    // move comes before the press. Trimming by the old index would cut the wrong line, so the
    // target has to be found anew.
    canvas.removeEntity(0);
    press(geom::Point(50, 1, 0));
    ASSERT_EQ(entities().size(), 4u);
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).start.x, 30) << "both crossing lines stay";
    EXPECT_DOUBLE_EQ(at<geom::Line>(0).end.y, 10);
    EXPECT_DOUBLE_EQ(at<geom::Line>(1).start.x, 70);
    EXPECT_DOUBLE_EQ(at<geom::Line>(1).end.y, 10);
    EXPECT_NEAR(at<geom::Line>(2).start.x + at<geom::Line>(2).end.x, 30, 1e-9) << "0..30 of the long line";
    EXPECT_NEAR(at<geom::Line>(3).start.x + at<geom::Line>(3).end.x, 170, 1e-9) << "70..100";
}

} // namespace

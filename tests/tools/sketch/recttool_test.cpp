/*
 * Draws rectangles from an anchor and a second click, with optional centring, locked sizes and
 * rounded corners, and checks the lines and arcs produced. The second click fixes the shape, which
 * can then be read as preview or snap entities; the third adds it as one undo step and becomes the
 * next anchor. A shape with too little height is skipped, but the anchor moves on all the same.
 */
#include "tools/sketch/recttool.h"

#include <QCheckBox>

#include "tests/tools/sketch/sketchcanvas.h"
#include "ui/calculatorspinbox.h"

namespace {

using sketchtest::kPi;

class RectToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        SketchCanvasTest::SetUp();
        tool = install<RectTool>(Tool_Rect);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(panel);
    }
    // Returns the first box with exactly this label, or null if there is none.
    QCheckBox* box(const QString& text) const
    {
        for (QCheckBox* candidate : panel->findChildren<QCheckBox*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    // Compares direction as well as position, since start and end are checked in order. It returns
    // void because ASSERT_NE requires that, and a failed assertion leaves the helper without
    // ending the test.
    static void expectLine(const geom::Entity& entity, double x0, double y0, double x1, double y1)
    {
        const auto* line = std::get_if<geom::Line>(&entity);
        ASSERT_NE(line, nullptr);
        EXPECT_LT(line->start.distanceTo3D(geom::Point(x0, y0, 0)), 1e-9)
            << line->start.x << "," << line->start.y << " for " << x0 << "," << y0;
        EXPECT_LT(line->end.distanceTo3D(geom::Point(x1, y1, 0)), 1e-9)
            << line->end.x << "," << line->end.y << " for " << x1 << "," << y1;
    }

    RectTool* tool = nullptr;
};

TEST_F(RectToolTest, ThirdClickAddsFourLinesInOneStep)
{
    click(0, 0);
    click(20, 10);
    EXPECT_TRUE(entities().empty());
    click(30, 30);
    ASSERT_EQ(entities().size(), 4u);
    // The sides follow one another counterclockwise from the corner with the smallest x and y.
    expectLine(entities()[0], 0, 0, 20, 0);
    expectLine(entities()[1], 20, 0, 20, 10);
    expectLine(entities()[2], 20, 10, 0, 10);
    expectLine(entities()[3], 0, 10, 0, 0);
    for (const geom::Entity& e : entities()) {
        EXPECT_EQ(std::get<geom::Line>(e).level, 3);
        EXPECT_EQ(std::get<geom::Line>(e).plane, "Top");
    }
    EXPECT_EQ(steps(), 1);
    ASSERT_EQ(tool->state(), RectTool::AnchorPlaced);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->x, 30.0);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->y, 30.0);
}

TEST_F(RectToolTest, PlacementFollowsTheAnchorAndTheCursorSide)
{
    struct Case {
        bool centred;
        double lockedWidth; // 0: not locked
        double x, y;        // second click
        double x0, y0, x1, y1;
    };
    // Row one drags to the lower left, and the outline still starts at its smallest corner. Row
    // two mirrors the cursor about the centre, so (10, 5) gives 20 by 10. In row three the width
    // of 8 replaces the cursor's 3, while the height of 4 comes from the cursor.
    const Case cases[] = {
        {false, 0, -20, -10, -20, -10, 0, 0},
        {true, 0, 10, 5, -10, -5, 10, 5},
        {false, 8, -3, -4, -8, -4, 0, 0}, // a locked width still extends toward the cursor
    };
    for (const Case& c : cases) {
        // Set for each row, because the boxes keep their state from the row before.
        box("Anchor to Center")->setChecked(c.centred);
        box("Lock")->setChecked(c.lockedWidth > 0);
        if (c.lockedWidth > 0)
            field<ui::CalculatorDoubleSpinBox>(0)->setValue(c.lockedWidth);
        click(0, 0);
        click(c.x, c.y);
        const std::vector<geom::Entity> preview = tool->getPreviewEntities();
        ASSERT_EQ(preview.size(), 4u);
        expectLine(preview[0], c.x0, c.y0, c.x1, c.y0);
        expectLine(preview[2], c.x1, c.y1, c.x0, c.y1);
        // Drops the pending rectangle, so the next row's first click is an anchor again.
        tool->resetTool();
    }
}

TEST_F(RectToolTest, CornerRadiusRoundsTheCorners)
{
    // The radius is limited to half the shorter side, 10 / 2 = 5, so 100 gives the same shape as
    // 5.
    for (double radius : {5.0, 100.0}) {
        entities().clear();
        click(0, 0);
        click(20, 10);
        type(field<ui::CalculatorDoubleSpinBox>(2), radius);
        const std::vector<geom::Entity> snaps = tool->getSnapEntities();
        ASSERT_EQ(snaps.size(), 8u) << radius;
        // With a radius of 5 the two sides of length 10 shrink to points at mid-height. The snap
        // entities keep them, which makes eight.
        expectLine(snaps[1], 20, 5, 20, 5);
        expectLine(snaps[3], 0, 5, 0, 5);
        const int before = steps();
        click(30, 30);
        EXPECT_EQ(steps(), before + 1);
        // The two sides of no length are left out: two lines and four arcs remain.
        ASSERT_EQ(entities().size(), 6u) << radius;
        expectLine(entities()[0], 5, 0, 15, 0);
        expectLine(entities()[1], 15, 10, 5, 10);
        // Centre x, centre y, start and end angle of quarter turns, beginning at the lower right
        // corner. The first ends at 2 * pi rather than 0, so the end stays above the start.
        const double arcs[4][4] = {{15, 5, 1.5 * kPi, 2 * kPi},
                                   {15, 5, 0, 0.5 * kPi},
                                   {5, 5, 0.5 * kPi, kPi},
                                   {5, 5, kPi, 1.5 * kPi}};
        for (int i = 0; i < 4; ++i) {
            const auto* arc = std::get_if<geom::Arc>(&entities()[2 + i]);
            ASSERT_NE(arc, nullptr) << i;
            EXPECT_LT(arc->center.distanceTo3D(geom::Point(arcs[i][0], arcs[i][1], 0)), 1e-9) << i;
            EXPECT_DOUBLE_EQ(arc->radius, 5.0);
            EXPECT_TRUE(arc->ccw);
            EXPECT_NEAR(arc->startAngle, arcs[i][2], 1e-12) << i;
            EXPECT_NEAR(arc->endAngle, arcs[i][3], 1e-12) << i;
        }
        // The third click has already set a new anchor at (30, 30), which would upset the next
        // round's clicks.
        tool->resetTool();
    }
}

TEST_F(RectToolTest, ARectangleWithoutHeightAddsNothing)
{
    click(0, 0);
    click(20, 0);
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    EXPECT_TRUE(tool->getSnapEntities().empty());
    click(30, 30);
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    ASSERT_EQ(tool->state(), RectTool::AnchorPlaced);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->x, 30.0);
    EXPECT_DOUBLE_EQ(tool->getSnapReferencePoint()->y, 30.0);

    // A sliver below the smallest length the canvas keeps, from the hooks.
    pressOn(tool, 50, 30.00005);
    tool->finish();
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
}

} // namespace

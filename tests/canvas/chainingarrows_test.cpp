#include "canvas/canvaswidget.h"
#include "canvas/chainingarrows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double length(const geom::Point& a, const geom::Point& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

TEST(ChainingArrows, GlyphSizeAndSideVector)
{
    // Not highlighted (0.85) at scale 0.5.
    const auto glyph = canvas::arrowGlyph(geom::Point(1, 2, 0), geom::Point(3, 0, 0), 0.85 * 0.5, "Top");
    ASSERT_TRUE(glyph);
    EXPECT_NEAR(length(glyph->edges[0].first, glyph->edges[0].second), 10.625, 1e-12);
    EXPECT_NEAR(glyph->edges[0].second.x, 1 + 10.625, 1e-12);
    // Barbs 8 f back and 4 f to the side.
    EXPECT_NEAR(glyph->edges[1].second.x, 1 + 17 * 0.425, 1e-12);
    EXPECT_NEAR(std::abs(glyph->edges[1].second.y - 2), 4 * 0.425, 1e-12);

    EXPECT_FALSE(canvas::arrowGlyph(geom::Point(0, 0, 0), geom::Point(0, 0, 0.00009), 1, "Top"));
    EXPECT_TRUE(canvas::arrowGlyph(geom::Point(0, 0, 0), geom::Point(0, 0, 0.0001), 1, "Top"));

    // Along +Z on "Top" the side comes from d x (0, 1, 0).
    const auto up = canvas::arrowGlyph(geom::Point(0, 0, 0), geom::Point(0, 0, 0.01), 1, "Top");
    ASSERT_TRUE(up);
    EXPECT_NEAR(up->edges[0].second.z, 25, 1e-12);
    EXPECT_NEAR(std::abs(up->edges[1].second.x), 4, 1e-12);

    // On "Front" a direction along Y falls back to d x (1, 0, 0): barbs in Z.
    const auto front = canvas::arrowGlyph(geom::Point(0, 0, 0), geom::Point(0, 1, 0), 1, "Front");
    ASSERT_TRUE(front);
    EXPECT_NEAR(front->edges[0].second.y, 25, 1e-12);
    EXPECT_NEAR(std::abs(front->edges[1].second.z), 4, 1e-12);
    EXPECT_NEAR(front->edges[1].second.x, 0, 1e-12);
}

TEST(ChainingArrows, ChainEndsOnOtherPlanesStayInThePlane)
{
    // A quarter arc on "Front" (model y = 5): ends and directions in XZ.
    geom::Arc arc(geom::Point(0, 5, 0), 10, 0, kPi / 2, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    arc.plane = "Front";
    const canvas::ChainEnds ends = canvas::chainEnds(arc, arc);
    EXPECT_NEAR(ends.startPoint.y, 5, 1e-12);
    EXPECT_NEAR(ends.endPoint.y, 5, 1e-12);
    EXPECT_NEAR(ends.startDirection.y, 0, 1e-12);
    EXPECT_NEAR(ends.endDirection.y, 0, 1e-12);
    EXPECT_NEAR(std::hypot(ends.startDirection.x, ends.startDirection.z), 1, 1e-12);
    EXPECT_TRUE(ends.open);

    // A line along Z on "Front" runs in the plane: its direction is +Z.
    geom::Line vertical(geom::Point(1, 5, 0), geom::Point(1, 5, 8));
    vertical.plane = "Front";
    const canvas::ChainEnds up = canvas::chainEnds(vertical, vertical);
    EXPECT_NEAR(up.startDirection.z, 1, 1e-12);
    EXPECT_TRUE(up.open);

    // On "Top" the formulas: a ccw arc at angle 0 heads along +Y.
    const geom::Arc top(geom::Point(0, 0, 0), 2, 0, kPi, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    const canvas::ChainEnds topEnds = canvas::chainEnds(top, top);
    EXPECT_NEAR(topEnds.startDirection.y, 1, 1e-12);
    EXPECT_NEAR(topEnds.endDirection.y, -1, 1e-12);
    // A circle: start at the origin along +X.
    const geom::Circle circle(geom::Point(3, 3, 0), 1, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    const canvas::ChainEnds circleEnds = canvas::chainEnds(circle, circle);
    EXPECT_DOUBLE_EQ(circleEnds.startPoint.x, 0);
    EXPECT_DOUBLE_EQ(circleEnds.startDirection.x, 1);
}

TEST(ChainingArrows, DescriptionsKeptOrCleared)
{
    CanvasWidget canvas;
    canvas.updateChainingArrows(true, geom::Point(0, 0, 0), geom::Point(0, 0, 5e-7), geom::Point(1, 0, 0),
                                geom::Point(1, 0, 0));
    EXPECT_TRUE(canvas.chainingArrows().empty());
    canvas.updateChainingArrows(true, geom::Point(0, 0, 0), geom::Point(0, 0, 2e-6), geom::Point(1, 0, 0),
                                geom::Point(1, 0, 0));
    ASSERT_EQ(canvas.chainingArrows().size(), 1u);
    EXPECT_TRUE(canvas.chainingArrows()[0].highlighted);
    EXPECT_FALSE(canvas::arrowGlyph(geom::Point(0, 0, 0), canvas.chainingArrows()[0].startDirection, 1, "Top"))
        << "too short to draw";

    // Closed rectangle from the chain order: no end arrow; out of range: cleared.
    for (const auto& [a, b] : std::vector<std::pair<geom::Point, geom::Point>>{
             {geom::Point(0, 0, 0), geom::Point(10, 0, 0)}, {geom::Point(10, 0, 0), geom::Point(10, 5, 0)},
             {geom::Point(10, 5, 0), geom::Point(0, 5, 0)}, {geom::Point(0, 5, 0), geom::Point(0, 0.2, 0)}})
        canvas.getEntities().push_back(geom::Line(a, b));
    canvas.setOrderedChainIndices({0, 1, 2, 3});
    canvas.refreshChainingArrows();
    ASSERT_EQ(canvas.chainingArrows().size(), 1u);
    EXPECT_FALSE(canvas.chainingArrows()[0].showEndArrow);
    canvas.setOrderedChainIndices({0, 1});
    canvas.refreshChainingArrows();
    EXPECT_TRUE(canvas.chainingArrows()[0].showEndArrow);
    canvas.setOrderedChainIndices({7, -1});
    canvas.refreshChainingArrows();
    EXPECT_TRUE(canvas.chainingArrows().empty());
}

} // namespace

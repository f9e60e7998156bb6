/*
 * Checks the painter paths that entities are printed from, by counting their subpaths and points
 * and comparing coordinates. Each test projects entities onto a named view and inspects the
 * elements of the resulting path. The counts pin down how finely curves are divided and how many
 * strokes a dimension has, so changing either in the path code means changing the numbers here.
 */
#include "canvas/printablepath.h"

#include <gtest/gtest.h>

namespace {

const geom::Point kZ(0, 0, 1);
const geom::Point kX(1, 0, 0);

// Point counts of the subpaths.
std::vector<int> subpaths(const QPainterPath& path)
{
    std::vector<int> counts;
    for (int i = 0; i < path.elementCount(); ++i) {
        // A QPainterPath starts with a move-to, so counts has an entry before the first increment.
        // Two separate lines give {2, 2}.
        if (path.elementAt(i).isMoveTo())
            counts.push_back(0);
        ++counts.back();
    }
    return counts;
}

TEST(PrintablePath, PointsLinesAndCurves)
{
    // A point prints as a mark 1.4 wide around its position; its height of 9 is lost in the top
    // view.
    const QPainterPath point = canvas::printableEntityPath(geom::Point(3, 4, 9), "Top");
    EXPECT_NEAR(point.boundingRect().width(), 1.4, 1e-9);
    EXPECT_NEAR(point.boundingRect().center().x(), 3.0, 1e-9);
    EXPECT_NEAR(point.boundingRect().center().y(), 4.0, 1e-9);

    EXPECT_EQ(subpaths(canvas::printableEntityPath(geom::Line(geom::Point(0, 0, 0), geom::Point(5, 1, 0)), "Top")),
              std::vector<int>{2});

    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 2, 0), geom::Point(3, 2, 0), geom::Point(4, 0, 0)};
    spline.knots = {0, 1};
    spline.multiplicities = {4, 4};
    const std::vector<geom::Entity> curves = {
        geom::Circle(geom::Point(0, 0, 0), 5, kZ, kX),
        geom::Arc(geom::Point(0, 0, 0), 5, 0, 1, true, kZ, kX),
        geom::Ellipse(geom::Point(0, 0, 0), 5, 2, kZ, kX),
        spline,
    };
    // 97 points are 96 equal steps plus the start, whatever the kind of curve.
    for (const geom::Entity& e : curves)
        EXPECT_EQ(subpaths(canvas::printableEntityPath(e, "Top")), std::vector<int>{97}) << e.index();

    // A full circle starts and ends on the same point.
    const QPainterPath circle = canvas::printableEntityPath(curves[0], "Top");
    EXPECT_NEAR(QLineF(circle.elementAt(0), circle.elementAt(96)).length(), 0.0, 1e-9);
}

TEST(PrintablePath, LinearDimensionIsSevenSegmentsWithModelSizeHeads)
{
    // The third point sets the height of the dimension line: it runs from (0, 20) to (10, 20).
    geom::Dimension dim(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(10, 5, 0), geom::Point(3, 20, 0), 10, "");
    dim.arrowSize = 2.5;
    const QPainterPath path = canvas::printableEntityPath(dim, "Top");
    EXPECT_EQ(subpaths(path), std::vector<int>(7, 2));
    // Barbs leave the dimension line's ends, 2.5 long along it.
    int heads = 0;
    for (int i = 0; i + 1 < path.elementCount(); i += 2) {
        const QPointF a = path.elementAt(i);
        const QPointF b = path.elementAt(i + 1);
        // Picks the barbs out of the seven segments: they start at an end of the dimension line,
        // leave y = 20, which the line itself does not, and move in X, which a vertical segment
        // does not.
        if ((a == QPointF(0, 20) || a == QPointF(10, 20)) && b.y() != 20 && std::abs(b.x() - a.x()) > 1e-9) {
            ++heads;
            EXPECT_NEAR(std::abs(b.x() - a.x()), 2.5, 1e-9);
            EXPECT_NEAR(std::abs(b.y() - a.y()), 1.0, 1e-9);
        }
    }
    EXPECT_EQ(heads, 4);
}

TEST(PrintablePath, OtherPlanesProject)
{
    // The view passed in decides the projection, not the plane of the line: "Top" drops Y's
    // partner Z and "Front" drops Y, so (1, 2, 3) becomes (1, 2) or (1, 3).
    geom::Line line(geom::Point(1, 2, 3), geom::Point(4, 2, 7));
    line.plane = "Front";
    const QPainterPath top = canvas::printableEntityPath(line, "Top");
    EXPECT_EQ(top.elementAt(0), QPointF(1, 2));
    EXPECT_EQ(top.elementAt(1), QPointF(4, 2));
    const QPainterPath front = canvas::printableEntityPath(line, "Front");
    EXPECT_EQ(front.elementAt(0), QPointF(1, 3));
    EXPECT_EQ(front.elementAt(1), QPointF(4, 7));
}

} // namespace

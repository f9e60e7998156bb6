/*
 * Builds one DrawingMatcher from a small fixed drawing and asks it about candidate entities one by
 * one. Lines and circles must equal an entity of the drawing, while a point also matches when it
 * lies close to a drawn point or to the centre of a circle or arc.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cam/panels/drawingmatcher.h"

namespace {

const geom::Point kUp(0, 0, 1);
const geom::Point kX(1, 0, 0);

TEST(DrawingMatcher, EqualEntitiesAndNearPoints)
{
    const std::vector<geom::Entity> drawing{
        geom::Line(geom::Point(0, 0, 0), geom::Point(50, 0, 0)),
        geom::Point(100, 100, 0),
        geom::Circle(geom::Point(200, 0, 0), 5, kUp, kX),
        geom::Arc(geom::Point(300, 0, 0), 5, 0, 1, true, kUp, kX),
        geom::Line(geom::Point(0.0005, 7, 0), geom::Point(9, 7, 0)),
    };
    const cam::DrawingMatcher matcher(drawing);
    struct Case {
        geom::Entity element;
        bool present;
    };
    // The point cases bracket a limit of 0.2: 0.19 away matches, exactly 0.2 from the arc's centre
    // does not. A line matches in either direction, but 0.01 at one end makes it another line. NaN
    // must match nothing.
    const std::vector<Case> cases{
        {geom::Line(geom::Point(0, 0, 0), geom::Point(50, 0, 0)), true},
        {geom::Line(geom::Point(50, 0, 0), geom::Point(0, 0, 0)), true},
        {geom::Line(geom::Point(0, 0, 0), geom::Point(50.01, 0, 0)), false},
        // Across a cell border of the index, within the equality tolerance.
        {geom::Line(geom::Point(0.00049, 7, 0), geom::Point(9, 7, 0)), true},
        {geom::Point(100.19, 100, 0), true},
        {geom::Point(100.2, 100, 0), false},
        {geom::Point(200, 0.19, 0), true},
        {geom::Point(300, -0.19, 0), true},
        {geom::Point(300, 0.2, 0), false},
        {geom::Circle(geom::Point(200, 0, 0), 5, kUp, kX), true},
        {geom::Circle(geom::Point(200, 0, 0), 6, kUp, kX), false},
        {geom::Point(std::numeric_limits<double>::quiet_NaN(), 0, 0), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(matcher.matches(cases[i].element), cases[i].present) << "case " << i;
}

} // namespace

/*
 * Checks that a cam::ToolpathMove can be brace-initialised in a fixed field order, that fields
 * left out become zero or false, and that its points convert to and from geom::Point. The same
 * distance is taken once through a helper with geom::Point parameters and once on the move's own
 * point, and both must agree.
 */
#include <gtest/gtest.h>

#include "cam/model/toolpath.h"

using cam::ToolpathMove;

namespace {

double xyDistance(const geom::Point& a, const geom::Point& b)
{
    return a.distanceTo(b);
}

} // namespace

TEST(ToolpathMove, FieldOrderDefaultsAndDrawingPoints)
{
    // Generators brace-initialise in field order; unnamed fields keep their defaults.
    const ToolpathMove arc{geom::Point(1, 2, 3), false, true, true, geom::Point(4, 6, 3)};
    EXPECT_EQ(arc.position.x, 1.0);
    EXPECT_EQ(arc.position.y, 2.0);
    EXPECT_EQ(arc.position.z, 3.0);
    EXPECT_TRUE(arc.isArc && arc.isCW && !arc.rapid);
    EXPECT_EQ(arc.center.y, 6.0);
    EXPECT_FALSE(arc.compStart || arc.compEnd || arc.isPlunge || arc.isHelix);
    const ToolpathMove rapid{{7, 8, 9}, true};
    EXPECT_EQ(rapid.position.z, 9.0);
    EXPECT_TRUE(rapid.rapid);

    const ToolpathMove none{};
    EXPECT_EQ(none.position.x, 0.0);
    EXPECT_EQ(none.center.z, 0.0);
    EXPECT_FALSE(none.rapid || none.isArc || none.isCW || none.compStart || none.compEnd || none.isPlunge
                 || none.isHelix);

    // A move's points read and write as drawing points.
    ToolpathMove m;
    m.position = geom::Point(3, 4, -1);
    const geom::Point drawn = m.position;
    EXPECT_EQ(drawn.z, -1.0);
    EXPECT_EQ(drawn.plane, "top");
    EXPECT_EQ(drawn.level, 1);
    EXPECT_EQ(xyDistance(m.position, arc.center), geom::Point(3, 4, -1).distanceTo(geom::Point(4, 6, 3)));
    EXPECT_EQ(m.position.distanceTo(arc.center), xyDistance(m.position, arc.center));
    // The two points differ in z alone, from -1 to 1, so the result 2 shows that z counts in
    // distanceTo3D.
    EXPECT_EQ(m.position.distanceTo3D(geom::Point(3, 4, 1)), 2.0);
}

/*
 * Compares two dimensions with expectations that don't stop the test, so one call reports each
 * differing field and the caller runs on. Points go through a small lambda that labels their
 * coordinates; the other fields are compared directly, doubles to within four units in the last
 * place and the rest with operator==.
 */
#pragma once

// Every field a dimension carries through a project file, one by one: an
// equality check that misses a field would hide a field the file drops.

#include <gtest/gtest.h>

#include "geometry/geometry.h"

namespace testsupport {

// Nothing here notices a field newly added to geom::Dimension; it needs its own line below.
inline void expectSameDimension(const geom::Dimension& a, const geom::Dimension& b)
{
    // Failures in all five points are reported from the same three lines, so `what` tells them
    // apart.
    const auto samePoint = [](const geom::Point& p, const geom::Point& q, const char* what) {
        EXPECT_DOUBLE_EQ(p.x, q.x) << what;
        EXPECT_DOUBLE_EQ(p.y, q.y) << what;
        EXPECT_DOUBLE_EQ(p.z, q.z) << what;
    };
    EXPECT_EQ(a.dimType, b.dimType);
    samePoint(a.p1, b.p1, "p1");
    samePoint(a.p2, b.p2, "p2");
    samePoint(a.textPosition, b.textPosition, "textPosition");
    samePoint(a.datumPoint, b.datumPoint, "datumPoint");
    samePoint(a.leaderDogleg, b.leaderDogleg, "leaderDogleg");
    EXPECT_DOUBLE_EQ(a.value, b.value);
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.plane, b.plane);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.hasRelativeCoordinates, b.hasRelativeCoordinates);
    EXPECT_DOUBLE_EQ(a.secondaryValue, b.secondaryValue);
    EXPECT_DOUBLE_EQ(a.chamferDistance, b.chamferDistance);
    EXPECT_DOUBLE_EQ(a.chamferAngle, b.chamferAngle);
    EXPECT_EQ(a.isDiameterSymmetric, b.isDiameterSymmetric);
    EXPECT_EQ(a.symmetryAxisVertical, b.symmetryAxisVertical);
    EXPECT_DOUBLE_EQ(a.textHeight, b.textHeight);
    EXPECT_DOUBLE_EQ(a.arrowSize, b.arrowSize);
    EXPECT_DOUBLE_EQ(a.lineThickness, b.lineThickness);
    EXPECT_EQ(a.displayAsDiameter, b.displayAsDiameter);
    EXPECT_EQ(a.decimalPlaces, b.decimalPlaces);
    EXPECT_EQ(a.importedTextHAlign, b.importedTextHAlign);
    EXPECT_EQ(a.importedTextVAlign, b.importedTextVAlign);
}

} // namespace testsupport

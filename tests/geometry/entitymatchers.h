/*
 * Helpers that compare geometry within a tolerance, plus short builders for flat lines, arcs and
 * circles. Each comparison returns a gtest AssertionResult, so a failing EXPECT_TRUE prints the
 * differing values instead of a bare false. sameEntity builds on samePoint and sameAngle: it
 * checks the kind first, then the geometry, and the plane and level last, so the first difference
 * found is the one reported.
 */
#pragma once

// Tolerant comparisons of entities for the edit engine tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "geometry/geometry.h"

namespace enginetest {

constexpr double kTol = 1e-9;

inline ::testing::AssertionResult samePoint(const geom::Point& a, const geom::Point& b,
                                            double tol = kTol)
{
    if (std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol && std::abs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

// Ignores z and allows 1e-6, looser than kTol, which suits expected values written as plain 2D
// numbers.
inline ::testing::AssertionResult sameXY(const geom::Point& a, double x, double y,
                                         double tol = 1e-6)
{
    if (std::abs(a.x - x) <= tol && std::abs(a.y - y) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << x << ", " << y
                                         << ")";
}

inline ::testing::AssertionResult sameAngle(double a, double b, double tol = 1e-9)
{
    double d = std::fmod(std::abs(a - b), 2.0 * M_PI);
    // The shorter way round counts, so angles on either side of the zero direction match. For 0.1
    // and 2π - 0.1 the difference 2π - 0.2 folds to 0.2.
    d = std::min(d, 2.0 * M_PI - d);
    if (d <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b;
}

// Same kind, same geometry (3D points, radius, angles, direction), plane and level.
inline ::testing::AssertionResult sameEntity(const geom::Entity& a, const geom::Entity& b,
                                             double tol = 1e-9)
{
    // Must come first: the std::get calls on b below would throw std::bad_variant_access if b held
    // another kind than a.
    if (a.index() != b.index())
        return ::testing::AssertionFailure() << "kinds " << a.index() << " vs " << b.index();
    // Generic, so one lambda serves the four supported kinds. Plane names and levels must match
    // exactly; no tolerance applies.
    auto meta = [](const auto& x, const auto& y) -> ::testing::AssertionResult {
        if (x.plane != y.plane)
            return ::testing::AssertionFailure() << "plane " << x.plane << " vs " << y.plane;
        if (x.level != y.level)
            return ::testing::AssertionFailure() << "level " << x.level << " vs " << y.level;
        return ::testing::AssertionSuccess();
    };
    if (const auto* p = std::get_if<geom::Point>(&a)) {
        const auto& q = std::get<geom::Point>(b);
        if (auto r = samePoint(*p, q, tol); !r)
            return r;
        return meta(*p, q);
    }
    if (const auto* l = std::get_if<geom::Line>(&a)) {
        const auto& m = std::get<geom::Line>(b);
        if (auto r = samePoint(l->start, m.start, tol); !r)
            return r << " (start)";
        if (auto r = samePoint(l->end, m.end, tol); !r)
            return r << " (end)";
        return meta(*l, m);
    }
    if (const auto* c = std::get_if<geom::Circle>(&a)) {
        const auto& d = std::get<geom::Circle>(b);
        if (auto r = samePoint(c->center, d.center, tol); !r)
            return r << " (center)";
        if (std::abs(c->radius - d.radius) > tol)
            return ::testing::AssertionFailure() << "radius " << c->radius << " vs " << d.radius;
        return meta(*c, d);
    }
    if (const auto* c = std::get_if<geom::Arc>(&a)) {
        const auto& d = std::get<geom::Arc>(b);
        if (auto r = samePoint(c->center, d.center, tol); !r)
            return r << " (center)";
        if (std::abs(c->radius - d.radius) > tol)
            return ::testing::AssertionFailure() << "radius " << c->radius << " vs " << d.radius;
        // Angles match modulo a full turn, so an arc ending at 0 equals one ending at 2π. A full
        // turn and a zero sweep from the same start therefore compare equal here.
        if (auto r = sameAngle(c->startAngle, d.startAngle, tol); !r)
            return r << " (startAngle)";
        if (auto r = sameAngle(c->endAngle, d.endAngle, tol); !r)
            return r << " (endAngle)";
        if (c->ccw != d.ccw)
            return ::testing::AssertionFailure() << "ccw differs";
        return meta(*c, d);
    }
    // Dimensions, splines and ellipses end up here and fail even when both sides are identical.
    return ::testing::AssertionFailure() << "unsupported kind";
}

inline geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0.0), geom::Point(x2, y2, 0.0));
}

inline geom::Arc arc(double cx, double cy, double r, double start, double end, bool ccw)
{
    // Normal +Z and x direction +X make the angles ordinary XY angles, counter-clockwise from the
    // X axis, with the arc lying at z = 0.
    return geom::Arc(geom::Point(cx, cy, 0.0), r, start, end, ccw, geom::Point(0.0, 0.0, 1.0),
                     geom::Point(1.0, 0.0, 0.0));
}

inline geom::Circle circle(double cx, double cy, double r)
{
    return geom::Circle(geom::Point(cx, cy, 0.0), r, geom::Point(0.0, 0.0, 1.0),
                        geom::Point(1.0, 0.0, 0.0));
}

// A 2D entity drawn on a plane at a depth: what a tool would store in model space.
inline geom::Entity onPlane(const geom::Entity& flat, const std::string& plane, double depth)
{
    return geom::entityTo3D(flat, plane, depth);
}

} // namespace enginetest

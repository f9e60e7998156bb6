#pragma once

// Strokes are the drawing entities with a length (lines, arcs, circles,
// splines, ellipses). Engraving, the 3D boundary code and the contour tool
// turn them into model-space polylines and chain them by their shared ends.

#include <string>
#include <vector>

#include "geometry/chain.h"
#include "geometry/geometry.h"

namespace geom {

bool isStroke(const Entity& entity);

// Model-space polyline from the stroke's start to its end, no chord farther
// than `tolerance` (0.0001 .. 0.1 mm) from the curve; a closed stroke repeats
// its first point. Throws std::runtime_error with the message for the user.
std::vector<Point> strokePoints(const Entity& entity, double tolerance);

// Chains strokes whose ends lie closer than `tolerance` (above 0, at most
// 0.01 mm) in 3D. Chains start at free ends and stop at branch points.
// Throws std::runtime_error like strokePoints.
std::vector<GeometryChain> buildStrokeChains(const std::vector<Entity>& strokes, double tolerance);

// Model-space sample polylines of splines and ellipses, one list per entity
// (empty for other kinds), for hover tests over curves.
std::vector<std::vector<Point>> curveHoverSamples(const std::vector<Entity>& entities);

// Distance in the 2D frame of `plane` from point to the polyline; +infinity
// with fewer than two samples.
double distanceToCurveSamples(const Point& point, const std::vector<Point>& samples,
                              const std::string& plane);

} // namespace geom

#pragma once

#include <QString>

#include "geometry/geometry.h"

// The canvas's mapping between the active plane's 2D frame (in-plane x, y;
// depth in z) and model space. "Right"/"Left" use (y, z) with x as depth,
// "Front"/"Back" (x, z) with y, every other name (x, y) with z. Unlike the
// kernel's mapping these take the depth from the caller, keep a point's own
// depth when it is not 0, and lift dimensions and spline poles too.
namespace canvas {

geom::Point to2D(const geom::Point& p, const QString& plane);
// (p.x, p.y) at `depth`; p.z is ignored.
geom::Point to3D(const geom::Point& p, const QString& plane, double depth);
// Lifts every defining point (an arc's or circle's centre only; nothing of an
// ellipse, which is always given in model space), each at its own z when that
// is not 0 and at `depth` otherwise, and names the plane.
geom::Entity entityTo3D(const geom::Entity& e, const QString& plane, double depth);

// Plane-local geometry: an empty, "top" or "Top" plane name.
bool isPlaneLocal(const std::string& plane);

} // namespace canvas

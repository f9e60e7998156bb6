#pragma once

#include <string>
#include <vector>

#include "geometry/geometry.h"

namespace geom {

// Mapping between a named drawing plane's 2D frame (in-plane x, y; depth in z)
// and model space. Names compare exactly: only "Right"/"Left" and
// "Front"/"Back" permute coordinates, every other name maps as the top plane.
// Only positions are mapped; normals, x directions and angles of circles,
// arcs and ellipses stay in the plane's own 2D frame.

Point to2D(const Point& p, const std::string& plane);
Point to3D(const Point& p, const std::string& plane);
// Lifts a 2D point with its depth replaced by `depth`.
Point to3D(const Point& p, const std::string& plane, double depth);

Entity entityTo2D(const Entity& e, const std::string& plane);
// Sets the entity's plane name to `plane`.
Entity entityTo3D(const Entity& e, const std::string& plane);
// Lifts points, lines, circles and arcs at `depth`; dimensions, splines and
// ellipses come back unchanged.
Entity entityTo3D(const Entity& e, const std::string& plane, double depth);
// Depth in `plane` of the entity's reference point (a point's position, a
// line's start, a circle's or arc's centre; 0 for the other kinds): the depth
// at which the edit engines lift their 2D results back.
double referenceDepth(const Entity& e, const std::string& plane);

// Model-space evaluation. The entity evaluators (Arc::pointAt, the samplers,
// the chain ends) work in the plane frame and are meant for entityTo2D
// copies; these map the entity into its own plane's frame, evaluate there and
// lift the result back, so the points land in the entity's plane.

// Traversal start and end in model space (same table as the chain ends).
Point startPoint3D(const Entity& e, bool reversed = false);
Point endPoint3D(const Entity& e, bool reversed = false);
// Arc::pointAt(t) in model space.
Point arcPoint3D(const Arc& arc, double t);
// The point at angle a of a circle in model space.
Point circlePoint3D(const Circle& circle, double a);
// Spline::samplePoints or Ellipse::samplePoints in model space; empty for
// the other kinds.
std::vector<Point> samplePoints3D(const Entity& e, int n);

// The model-space frame of a circle, arc or ellipse drawn on `plane`:
// angle a names center + r * (cos a * xDir + sin a * (normal x xDir)) with
// these vectors and the model-space centre. Front and Back swap handedness,
// so the normal is not simply the lifted one there.
struct Frame3D {
    Point normal;
    Point xDir;
};
Frame3D frameTo3D(const Point& normal, const Point& xDir, const std::string& plane);

} // namespace geom

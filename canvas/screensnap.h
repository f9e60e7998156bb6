#pragma once

#include <string>
#include <vector>

#include "canvas/viewprojection.h"
#include "geometry/geometry.h"
#include "geometry/importedsolidbody.h"
#include "geometry/snapper.h"

// Snapping in screen space: candidates are projected to device pixels, the
// kernel's snapper searches there, and the winner is lifted back onto the
// model entity that produced it.
namespace canvas {

// The candidate as the snapper sees it in device pixels (z 0); dimensions,
// splines and ellipses come back unchanged (they offer nothing).
geom::Entity screenCopy(const ViewProjection& projection, const geom::Entity& entity);

// The best snap within `tolerance` device pixels of `cursor` over the model
// candidates, the projected model origin included (an entity wins ties).
// The result's point is still in device pixels and its index counts in
// `candidates`; `reference` is a model point or null. Only candidates whose
// screen box, grown by the tolerance, holds the cursor are searched: every
// snap point of an entity, crossings included, lies in its box.
geom::SnapResult screenSnap(const ViewProjection& projection, const std::vector<const geom::Entity*>& candidates,
                            const geom::Point& cursor, double tolerance, const geom::Point* reference,
                            bool circleTangentSnap);

// The model point on `entity` whose projection lies nearest the snap pixel
// `screenPoint` (device pixels). Snap kinds without candidates on the entity
// ("intersection", a line's "tangent") lift the pick ray through the pixel
// onto the entity's plane at its depth. The origin without a projection.
geom::Point get3DSnapPoint(const geom::Entity& entity, const std::string& snapType, const geom::Point& screenPoint,
                           const ViewProjection* projection);

// Snap points of one body: its vertices, then the ends and middles of its
// straight and circular edges (and circle centres), as "3D" points, repeated
// once per occurrence in the topology.
void appendSolidSnapPoints(const TopoDS_Shape& shape, std::vector<geom::Entity>& out);

} // namespace canvas

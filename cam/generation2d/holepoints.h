#pragma once

#include <vector>

#include "cam/model/chainoperations.h"
#include "geometry/geometry.h"

namespace cam {

// Hole positions of the drill and thread operations, shared by their
// generators and by the toolpath transforms (which must see the same holes).

// Sorts by X then Y (or Y then X when yFirst), exactly equal values falling
// through to the other axis. NaN sorts last, so that a broken hole read from
// a file cannot break the ordering the sort relies on.
void sortHolesByAxes(std::vector<geom::Point>& holes, bool yFirst);

// Appends point entities and the centres of circles and arcs, in order.
void appendHoleCentres(const std::vector<geom::Entity>& entities, std::vector<geom::Point>& out);

// holePoints; else the holes of geometry; else those of every chain element.
std::vector<geom::Point> drillHoles(const DrillOperation& op);

// holeCenters; else the holes of geometry; else the single `center`.
std::vector<geom::Point> threadHoles(const ThreadOperation& op);

} // namespace cam

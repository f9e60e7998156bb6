#pragma once

#include <string>
#include <vector>

#include <TopoDS_Wire.hxx>

#include "geometry/chain.h"

namespace cam {

// The contour generator works on chains in two further forms: a flat entity
// list in travel order (every line and arc pointing the way the tool goes)
// and an OpenCASCADE wire for the closed-loop offset. Arcs made here lie in
// the XY frame (normal +Z, x direction +X) and keep their centre's Z.
// Failures come back as empty lists, null wires or false, never as throws.

using EntityList = std::vector<geom::Entity>;

// An arc in that XY frame.
geom::Arc xyArc(const geom::Point& center, double radius, double startAngle, double endAngle,
                bool ccw);

// Lines and arcs turned to the direction of travel; splines and ellipses
// become short lines; points, circles and dimensions are passed through.
EntityList chainToOrientedEntities(const geom::GeometryChain& chain);

// Null when the edges do not join into one wire (reported on stderr).
TopoDS_Wire createWireFromChain(const geom::GeometryChain& chain);

// Edges in connection order; curves other than lines and circles come back as
// chords of about half a millimetre.
EntityList wireToEntities(const TopoDS_Wire& wire);

// Trapezoid sum: NEGATIVE for a counter-clockwise loop (the opposite sign of
// clip::Clipper::Area); a full circle counts as counter-clockwise.
double getSignedArea(const EntityList& entities);

// Closed: both loops turn the same way. Open: start-to-end vectors agree.
bool isSameDirection(const EntityList& a, const EntityList& b, bool closed);

void reverseEntities(EntityList& entities);

// Length along the sweep; equal angles give 0, not a full circle.
double getArcLength(const geom::Arc& arc);

// Offsets an open path to `side` ("left", else right; "off" copies it) and
// rejoins the pieces. False when nothing usable is left.
bool offsetOpenEntities(const EntityList& path, const std::string& side, double distance,
                        EntityList& result);

} // namespace cam

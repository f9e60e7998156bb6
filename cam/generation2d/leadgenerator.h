#pragma once

#include <string>

#include "cam/generation2d/chainpreparation.h"

namespace cam {

// Start point of closed contour loops, tangent lead-in/out arcs with an
// optional straight, and the XY clearance test of a lead against the contour
// geometry (the unoffset chain). The cutting path is the tool-centre path.
// Leads take the Z of the path point they join; an empty lead is no lead.

// XY distance; 1e9 for points, dimensions, splines and ellipses.
double pointDistanceToEntity2D(const geom::Point& p, const geom::Entity& entity);
// Least distance over the list; 1e9 when it is empty.
double minDistanceToEntities2D(const geom::Point& p, const EntityList& entities);
// True when a sample of the lead comes closer than clearance - 0.05 mm.
bool checkSegmentsGouge(const EntityList& lead, const EntityList& geometry, double clearance);

// Rotates a closed path to start (and end) at the middle of the piece
// nearest to the middle of the contour's first line (or first entity).
void adjustClosedStartPoint(EntityList& path, const EntityList& geometry);

// [line, arc] or [arc] arriving at the start of `first` along its tangent;
// radius and length are percent of the cutter diameter, the sweep in degrees.
EntityList generateLeadInCandidate(const geom::Entity& first, const EntityList& geometry,
                                   double arcRadiusPercent, double lineLengthPercent,
                                   double diameter, const std::string& side, double sweepDegrees);
// [arc, line] or [arc] leaving the end of `last` along its tangent.
EntityList generateLeadOutCandidate(const geom::Entity& last, const EntityList& geometry,
                                    double arcRadiusPercent, double lineLengthPercent,
                                    double diameter, const std::string& side, double sweepDegrees);

// The largest candidate that keeps clear of the geometry, trying smaller
// leads and then arc-only leads. A negative clearance means half the cutter.
EntityList getSafeLeadInSegments(const geom::Entity& first, const EntityList& geometry,
                                 bool useLeads, double arcRadiusPercent, double lineLengthPercent,
                                 double diameter, const std::string& side, double sweepDegrees,
                                 double clearance);
EntityList getSafeLeadOutSegments(const geom::Entity& last, const EntityList& geometry,
                                  bool useLeads, double arcRadiusPercent, double lineLengthPercent,
                                  double diameter, const std::string& side, double sweepDegrees,
                                  double clearance);

} // namespace cam

#pragma once

// OpenCASCADE geometry of drawing entities in model space, for the samplers
// and the solid builders.

#include <string>

#include <Geom_BSplineCurve.hxx>
#include <gp_Ax2.hxx>

#include "geometry/geometry.h"

namespace geom {

// The B-spline of the spline's poles, knots, multiplicities, degree and
// periodic flag; the caller has checked that the knot and multiplicity counts
// agree. With `rational` the curve carries one weight per pole (1.0 when the
// spline holds none) and the library's rational check is on. Throws
// Standard_Failure for data the library refuses.
Handle(Geom_BSplineCurve) makeBSplineCurve(const Spline& spline, bool rational);

// The axis system of a circle or ellipse drawn on `plane`: the centre in model
// space, normal and x direction lifted from the plane's 2D frame. Throws
// Standard_Failure for a zero or parallel normal and x direction.
gp_Ax2 modelFrame(const Point& center, const Point& normal, const Point& xDir,
                  const std::string& plane);

} // namespace geom

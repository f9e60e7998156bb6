#pragma once

// The OpenCASCADE curve of a drawing spline, for the samplers and the sheet
// builder.

#include <Geom_BSplineCurve.hxx>

#include "geometry/geometry.h"

namespace geom {

// The B-spline of the spline's poles, knots, multiplicities, degree and
// periodic flag; the caller has checked that the knot and multiplicity counts
// agree. With `rational` the curve carries one weight per pole (1.0 when the
// spline holds none) and the library's rational check is on. Throws
// Standard_Failure for data the library refuses.
Handle(Geom_BSplineCurve) makeBSplineCurve(const Spline& spline, bool rational);

} // namespace geom

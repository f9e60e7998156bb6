/*
 * Builds OpenCASCADE objects from drawing data: a B-spline curve from a spline's arrays, and an
 * axis system from a centre and two directions given in a plane's 2D frame. The two functions are
 * independent and keep no state; data that the library refuses surfaces as an exception from its
 * constructors.
 */
#include "geometry/entitycurves.h"

#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "geometry/planemapping.h"

namespace geom {

Handle(Geom_BSplineCurve) makeBSplineCurve(const Spline& spline, bool rational)
{
    const int poleCount = static_cast<int>(spline.controlPoints.size());
    const int knotCount = static_cast<int>(spline.knots.size());
    TColgp_Array1OfPnt poles(1, poleCount);
    for (int i = 0; i < poleCount; ++i) {
        const Point& p = spline.controlPoints[i];
        poles.SetValue(i + 1, gp_Pnt(p.x, p.y, p.z));
    }
    TColStd_Array1OfReal knots(1, knotCount);
    TColStd_Array1OfInteger mults(1, knotCount);
    for (int i = 0; i < knotCount; ++i) {
        knots.SetValue(i + 1, spline.knots[i]);
        // Knots and multiplicities run in parallel: the index is bounded by the knot count alone,
        // so a shorter multiplicity list would be read past its end.
        mults.SetValue(i + 1, spline.multiplicities[i]);
    }
    if (!rational)
        return new Geom_BSplineCurve(poles, knots, mults, spline.degree, spline.periodic);

    TColStd_Array1OfReal weights(1, poleCount);
    for (int i = 0; i < poleCount; ++i)
        weights.SetValue(i + 1, spline.weights.empty() ? 1.0 : spline.weights[i]);
    return new Geom_BSplineCurve(poles, weights, knots, mults, spline.degree, spline.periodic,
                                 Standard_True);
}

gp_Ax2 modelFrame(const Point& center, const Point& normal, const Point& xDir,
                  const std::string& plane)
{
    // Only the two directions are lifted from the plane; the centre is taken as it is, already in
    // model space.
    const Frame3D f = frameTo3D(normal, xDir, plane);
    return gp_Ax2(gp_Pnt(center.x, center.y, center.z), gp_Dir(f.normal.x, f.normal.y, f.normal.z),
                  gp_Dir(f.xDir.x, f.xDir.y, f.xDir.z));
}

} // namespace geom

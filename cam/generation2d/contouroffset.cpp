#include "cam/generation2d/contouroffset.h"

#include <cmath>
#include <iostream>
#include <variant>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt.hxx>

#include "geometry/offsetengine.h"

namespace cam {

namespace {

// The first wire of the kernel's offset; further wires (a second island of
// an inward offset) are dropped.
EntityList kernelOffset(const TopoDS_Wire& wire, GeomAbs_JoinType join, double distance)
{
    BRepOffsetAPI_MakeOffset offset;
    offset.Init(join, false);
    offset.AddWire(wire);
    offset.Perform(distance, 0.0);
    if (!offset.IsDone())
        return {};
    const TopoDS_Shape shape = offset.Shape();
    TopExp_Explorer it(shape, TopAbs_WIRE);
    if (!it.More())
        return {};
    return wireToEntities(TopoDS::Wire(it.Current()));
}

// Failures are reported and the next way is tried.
template <class F>
EntityList attempt(const char* label, F&& f)
{
    try {
        return f();
    } catch (const Standard_Failure& failure) {
        std::cerr << "OCCT offset (" << label << ") failed: " << failure.GetMessageString()
                  << std::endl;
    } catch (...) {
        std::cerr << "OCCT offset (" << label << ") failed: unknown exception" << std::endl;
    }
    return {};
}

EntityList polygonOffset(const EntityList& base, double distance)
{
    BRepBuilderAPI_MakeWire polygon;
    for (const geom::Entity& entity : base) {
        const auto* line = std::get_if<geom::Line>(&entity);
        if (!line)
            continue;
        BRepBuilderAPI_MakeEdge edge(gp_Pnt(line->start.x, line->start.y, line->start.z),
                                     gp_Pnt(line->end.x, line->end.y, line->end.z));
        if (edge.IsDone())
            polygon.Add(edge.Edge());
    }
    if (!polygon.IsDone())
        return {};
    return kernelOffset(polygon.Wire(), GeomAbs_Arc, distance);
}

} // namespace

EntityList offsetClosedContour(const TopoDS_Wire& wire, const EntityList& base,
                               const geom::GeometryChain& chain, double signedDistance,
                               bool leftOfTravel)
{
    EntityList path = attempt("Arc", [&] { return kernelOffset(wire, GeomAbs_Arc, signedDistance); });
    if (path.empty())
        path = attempt("Intersection",
                       [&] { return kernelOffset(wire, GeomAbs_Intersection, signedDistance); });
    if (path.empty())
        path = attempt("polygon", [&] { return polygonOffset(base, signedDistance); });
    if (!path.empty())
        return path;

    // The drawing's offset takes the side of travel, whichever way the loop
    // turns. Its elements keep their reversed flags, so they are turned to the
    // direction of travel before use.
    geom::GeometryChain copy = chain;
    if (geom::offsetChain(copy, leftOfTravel, std::abs(signedDistance)))
        return chainToOrientedEntities(copy);
    return {};
}

} // namespace cam

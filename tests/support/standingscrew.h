#pragma once

// OpenCASCADE's sample screw (Debian's occt-misc), as the 3D tests and
// benchmarks stand it: its axis vertical through the origin, resting on
// Z 0, the head on top.

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

namespace testsupport {

// A null shape when the file cannot be read.
inline TopoDS_Shape standingScrew(const char* path)
{
    STEPControl_Reader reader;
    if (reader.ReadFile(path) != IFSelect_RetDone)
        return TopoDS_Shape();
    reader.TransferRoots();
    const TopoDS_Shape raw = reader.OneShape();
    if (raw.IsNull())
        return raw;
    Bnd_Box bounds;
    BRepBndLib::AddOptimal(raw, bounds, false, false);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    gp_Trsf move;
    move.SetTranslation(gp_Vec(-0.5 * (x0 + x1), -0.5 * (y0 + y1), -z0));
    return BRepBuilderAPI_Transform(raw, move, true).Shape();
}

} // namespace testsupport

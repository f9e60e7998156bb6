/*
 * Builds one solid from a tool definition by revolving the profile's stations about Z and then
 * fusing cylinders on top, a neck for type 9 and after it the shank. The height reached so far
 * passes from section to section in zRun, so the order of the calls decides where each cylinder
 * stands. The profile comes first because building it checks the overall length that the later
 * sections subtract from.
 */
#include "simulation/cutterdisplayshape.h"

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "simulation/cutterprofile.h"

namespace cam {

namespace {

constexpr double kEps = 1e-9;

[[noreturn]] void cannotBuild()
{
    throw std::runtime_error("Cannot build cutter solid");
}

double number(const QJsonObject& def, const char* key)
{
    return def.value(QLatin1String(key)).toDouble(0.0);
}

TopoDS_Shape revolvedBody(const CutterProfile& profile)
{
    std::vector<gp_Pnt> points;
    // Skips a point that coincides with the one before, which would give a polygon edge of no
    // length. This happens when the first station has radius 0, as on a ball nose, and so equals
    // the starting point on the axis.
    auto append = [&points](const gp_Pnt& p) {
        if (points.empty() || points.back().Distance(p) > kEps)
            points.push_back(p);
    };
    append(gp_Pnt(0.0, 0.0, profile.stations.front().z));
    for (const CutterProfile::Station& s : profile.stations)
        append(gp_Pnt(s.radius, 0.0, s.z));
    append(gp_Pnt(0.0, 0.0, profile.stations.back().z));

    try {
        BRepBuilderAPI_MakePolygon polygon;
        for (const gp_Pnt& p : points)
            polygon.Add(p);
        // Adds the edge along the axis from the last point back to the first, so the revolved face
        // leaves no hole in the middle.
        polygon.Close();
        if (!polygon.IsDone())
            cannotBuild();
        BRepBuilderAPI_MakeFace face(polygon.Wire(), Standard_False);
        if (!face.IsDone())
            cannotBuild();
        BRepPrimAPI_MakeRevol revol(face.Face(), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), Standard_False);
        if (!revol.IsDone() || revol.Shape().IsNull())
            cannotBuild();
        return revol.Shape();
    } catch (const Standard_Failure&) {
        cannotBuild();
    }
}

// A cylinder of radius r and length l on top of the shape built so far.
void addSection(TopoDS_Shape& shape, double& zRun, double r, double l)
{
    // A section of no length is left out, and zRun then stays where it was.
    if (l <= kEps)
        return;
    TopoDS_Shape cylinder;
    try {
        cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, zRun), gp_Dir(0, 0, 1)), r, l).Shape();
    } catch (const Standard_Failure&) {
        cannotBuild();
    }
    try {
        BRepAlgoAPI_Fuse fuse(shape, cylinder);
        if (!fuse.IsDone() || fuse.Shape().IsNull())
            throw std::runtime_error("Cannot join cutter body and shank");
        shape = fuse.Shape();
    } catch (const Standard_Failure&) {
        throw std::runtime_error("Cannot join cutter body and shank");
    }
    zRun += l;
}

} // namespace

TopoDS_Shape buildCutterDisplayShape(const QJsonObject& definition)
{
    const CutterProfile profile = CutterProfile::fromDefinition(definition);
    TopoDS_Shape shape = revolvedBody(profile);
    double zRun = profile.stations.back().z;

    const double overall = number(definition, "overallLength");
    const double shankRadius = number(definition, "shankDiameter") / 2.0;
    if (!std::isfinite(shankRadius) || shankRadius <= 0.0)
        throw std::runtime_error("Invalid tool shank diameter");

    if (definition.value(QLatin1String("type")).toInt(-1) == 9) {
        const double neckRadius = number(definition, "neckDiameter") / 2.0;
        const double neckLength = number(definition, "neckLength");
        if (!std::isfinite(neckRadius) || neckRadius <= 0.0 || !std::isfinite(neckLength) || neckLength < 0.0)
            throw std::runtime_error("Invalid slot cutter neck geometry");
        // The neck ends at the overall length at the latest: with overall 50, a disc up to 6 and a
        // neck length of 60, the neck gets 44 and the shank 0.
        addSection(shape, zRun, neckRadius, std::min(neckLength, overall - zRun));
    }
    addSection(shape, zRun, shankRadius, overall - zRun);
    return shape;
}

} // namespace cam

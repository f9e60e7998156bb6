#pragma once

// The parts of the contour-area tests, finished with a 6 mm ball mill: the
// dome (a block with a sphere standing out of its top, the spherical face
// selected) and the drafted boss (a cone frustum on a block, its conical
// face selected).

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <gp_Ax2.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"
#include "geometry/importedsolidbody.h"

namespace areatest {

inline TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

// Block (-50, -50, -40)-(50, 50, 24) fused with a sphere of radius 30 at the
// origin; face 6 is the part of the sphere above the block.
inline TopoDS_Shape domePart()
{
    static const TopoDS_Shape part = [] {
        BRepAlgoAPI_Fuse fuse(box(-50, -50, -40, 50, 50, 24), BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 30.0).Shape());
        return fuse.Shape();
    }();
    return part;
}

// Block (-50, -50, -40)-(50, 50, 0) fused with a frustum on the origin:
// radius 20 at Z 0, 20 high, drafted 10 degrees; face 6 is the cone.
inline TopoDS_Shape bossPart()
{
    static const TopoDS_Shape part = [] {
        const double top = 20.0 - 20.0 * std::tan(10.0 * M_PI / 180.0);
        BRepAlgoAPI_Fuse fuse(box(-50, -50, -40, 50, 50, 0), BRepPrimAPI_MakeCone(20.0, top, 20.0).Shape());
        return fuse.Shape();
    }();
    return part;
}

// A cap of a 250 mm sphere, 200 mm across and about 21 mm high, standing on
// its flat base at Z 0: nearly flat, with the sphere's pole on top.
inline TopoDS_Shape wideCapPart()
{
    static const TopoDS_Shape part = [] {
        const double radius = 250.0;
        const double centreZ = -std::sqrt(radius * radius - 100.0 * 100.0);
        return BRepPrimAPI_MakeSphere(gp_Ax2(gp_Pnt(0, 0, centreZ), gp_Dir(0, 0, 1)), radius,
                                      std::asin(-centreZ / radius), M_PI / 2.0)
            .Shape();
    }();
    return part;
}

// The wide cap's heights for a finishing operation of `pattern`.
inline std::shared_ptr<cam::ContourAreaOperation> wideCapOperation(int pattern, double tolerance)
{
    auto op = std::make_shared<cam::ContourAreaOperation>();
    op->areaMethod = 0;
    op->areaShallowPattern = pattern;
    op->tolerance = tolerance;
    op->clearanceHeight = 75.0;
    op->retractHeight = 65.0;
    op->feedHeight = 60.0;
    op->topOfStock = 25.0;
    op->depth = -1.0;
    op->targetShape = wideCapPart();
    return op;
}

inline ImportedSolidBody body(const TopoDS_Shape& shape)
{
    ImportedSolidBody b;
    b.shape = shape;
    return b;
}

inline std::shared_ptr<cam::Tool> ballMill()
{
    auto tool = std::make_shared<cam::BallMill>();
    tool->id = "ball-6";
    tool->number = 3;
    tool->diameter = 6.0;
    tool->fluteLength = 25.0;
    tool->overallLength = 50.0;
    tool->shankDiameter = 6.0;
    return tool;
}

// The dome operation, rebound against `bodies` (the dome first).
inline std::shared_ptr<cam::ContourAreaOperation> domeOperation(const std::vector<ImportedSolidBody>& bodies)
{
    auto op = std::make_shared<cam::ContourAreaOperation>();
    op->name = "Contour Area 1";
    op->toolId = "ball-6";
    op->areaMethod = 0;
    op->areaShallowPattern = 0;
    op->stepover = 0.5;
    op->cuttingAngle = 0.0;
    op->tolerance = 0.01;
    op->clearanceHeight = 50.0;
    op->retractHeight = 40.0;
    op->feedHeight = 35.0;
    op->topOfStock = 31.0;
    op->depth = 20.0;
    op->selectedFaceIndices = {{0, 6}};
    cam::rebindContourAreaGeometry(*op, bodies);
    return op;
}

// Steep-only finishing of the boss's cone in levels 3 mm apart, rebound
// against `bodies` (the boss first).
inline std::shared_ptr<cam::ContourAreaOperation> bossOperation(const std::vector<ImportedSolidBody>& bodies)
{
    auto op = std::make_shared<cam::ContourAreaOperation>();
    op->name = "Contour Area 2";
    op->toolId = "ball-6";
    op->areaMethod = 1;
    op->topOfStock = 11.0;
    op->depth = 2.0;
    op->areaSteepStepdown = 3.0;
    op->clearanceHeight = 50.0;
    op->retractHeight = 40.0;
    op->feedHeight = 35.0;
    op->selectedFaceIndices = {{0, 6}};
    cam::rebindContourAreaGeometry(*op, bodies);
    return op;
}

template <class F>
std::string messageOf(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return std::string();
}

} // namespace areatest

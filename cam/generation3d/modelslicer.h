#pragma once

#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/model/stock.h"
#include "geometry/clipper.h"
#include "geometry/geometry.h"

namespace cam {

// A 2D point of the slicer, millimetres.
struct SlicerPt2D {
    double x = 0.0;
    double y = 0.0;
    SlicerPt2D() = default;
    SlicerPt2D(double px, double py) : x(px), y(py) {}
    double dist(const SlicerPt2D& o) const;
};

// Entry and link point of the cavity-mill generator.
struct Pt2 {
    double x = 0.0;
    double y = 0.0;
    Pt2() = default;
    Pt2(double px, double py) : x(px), y(py) {}
    double dist(const Pt2& o) const;
};

// Sections of solids and of the stock as planar regions: closed integer
// paths at CLIPPER_SCALE units per millimetre, without a repeated closing
// vertex. Regions carry no height. Nothing here throws; bad geometry gives
// an empty region.
class ModelSlicer {
public:
    using Path = clip::Path;
    using Paths = clip::Paths;

    static constexpr double CLIPPER_SCALE = 1000000.0;

    ModelSlicer() = delete;

    // Closed outlines of the section at z, outer boundaries and holes alike.
    static Paths sliceShapeAtZ(const TopoDS_Shape& shape, double z, double chordTolerance);
    // The stock box or cylinder at z.
    static Paths sliceBlankAtZ(const Stock& stock, double z);
    // The solid blank's material at z when one is given, else the stock's.
    static Paths sliceBlankAtZ(const Stock& stock, const TopoDS_Shape& blank, double z);
    // Round-joined offset, positive outwards.
    static Paths offsetPaths(const Paths& paths, double distance);
    // The material region at z: whatever lies inside an odd number of section
    // outlines, so an island standing in a hole stays material.
    static Paths computePartSolidAtZ(const TopoDS_Shape& shape, double z, double chordTolerance);
    // The stock section minus the part's material (grown by a positive offset).
    static Paths computeCutRegionAtZ(const TopoDS_Shape& part, const Stock& stock, double z, double offset);
    // One closed point list per path of at least 3 vertices (first repeated).
    static std::vector<std::vector<geom::Point>> pathsToPoints(const Paths& paths, double z);
    // One line per edge, closing edges included.
    static std::vector<geom::Entity> pathsToEntities(const Paths& paths, double z);
    // Inside or on an odd number of the paths.
    static bool isPointInside(const geom::Point& point, const Paths& paths);
};

// Slicer internals, declared for their tests.
// One section edge sampled into an XY polyline along its parameter range.
std::vector<SlicerPt2D> sampleEdge2D(const TopoDS_Edge& edge, double tolerance);
// Joins polylines whose ends lie within joinTolerance into closed outlines;
// open chains are dropped, every loop that closes is kept (if above 0.1 mm²).
ModelSlicer::Paths assembleClosedPolygons(const std::vector<std::vector<SlicerPt2D>>& pieces,
                                          double cleaningDistance, double joinTolerance);

} // namespace cam

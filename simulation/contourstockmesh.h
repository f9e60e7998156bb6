#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QMetaType>

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "geometry/clipper.h"

namespace cam {

// Comparison class of one stock surface triangle against the finished part.
enum class StockSurfaceState : std::int32_t {
    RawStock = 0,        // blank face the cutter never touched
    CutStock = 1,        // cut, but material remains (every cut face without a target)
    WithinTolerance = 2, // cut to the part within the comparison tolerance
    PossibleGouge = 3    // cut into the part by more than the tolerance
};

struct StockSurfaceTriangle {
    // Counter-clockwise seen from the side the normal points to (mm).
    std::array<gp_Pnt, 3> vertices;
    // Unit normal pointing out of the stock.
    gp_Dir normal;
    StockSurfaceState state = StockSurfaceState::RawStock;
};

struct ContourStockMesh {
    // The whole stock surface, layer by layer from the bottom.
    std::vector<StockSurfaceTriangle> triangles;
    double comparisonTolerance = 0.05;
};

// Never changed once built, so threads share a frame without locks.
using ContourStockFrame = std::shared_ptr<const ContourStockMesh>;

// Sum of the triangle areas classed PossibleGouge, mm²; 0 for no frame.
double possibleGougeArea(const ContourStockFrame& frame);

// Last-resort cap triangulation: trapezoids between the heights of all
// vertices. True when they cover the region's area (within a few units per
// unit of perimeter); otherwise false with an empty output. Overlapping
// polygons that were never united therefore fail.
bool scanlineCapTriangulation(const clip::Paths& paths, clip::Paths& triangles);

} // namespace cam

Q_DECLARE_METATYPE(cam::ContourStockFrame)

#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "geometry/clipper.h"

namespace cam {

// Sections of one solid at the thousands of heights a layered stock asks
// for. A private copy is triangulated once, to `deflection` (mm), and each
// section is the plane through that mesh, its outlines thinned to within
// `deflection` again: so no point strays more than twice the deflection
// from the solid, while a kernel section costs tens of milliseconds on a
// body of tori or free-form faces. A height whose mesh loops do not all
// close, or a solid that does not mesh, falls back to the kernel's section.
// Const calls may run from several threads.
class ShapeSlicer {
public:
    ShapeSlicer(const TopoDS_Shape& shape, double deflection);
    ~ShapeSlicer();
    ShapeSlicer(const ShapeSlicer&) = delete;
    ShapeSlicer& operator=(const ShapeSlicer&) = delete;

    // As cam::section: clean outers (counter-clockwise) and holes, loops
    // under 0.1 mm² left out.
    clip::Paths at(double z) const;
    // Whether sections come from the mesh (false: every one is the kernel's).
    bool meshed() const { return !triangles.empty() || emptyShape; }
    std::size_t triangleCount() const { return triangles.size(); }

private:
    struct Triangle {
        int a, b, c;
        double zMin, zMax;
    };
    struct Node {
        double x, y, z;
    };
    // The mesh loops at z; false when one stays open.
    bool meshLoops(double z, clip::Paths& loops) const;

    TopoDS_Shape shape;
    double deflection = 0.001;
    bool emptyShape = false;
    std::vector<Node> nodes;
    std::vector<Triangle> triangles;
    // Triangles by Z band, each listed in every band it spans.
    double bandZ0 = 0.0;
    double bandHeight = 1.0;
    std::vector<std::vector<int>> bands;
};

// The slicer of a shape for the layered stock's comparison tolerance; null
// for a null shape.
std::shared_ptr<const ShapeSlicer> makeShapeSlicer(const TopoDS_Shape& shape, double tolerance);

} // namespace cam

#pragma once

#include <cstddef>
#include <functional>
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
//
// A large body would mesh to millions of triangles at that deflection:
// a coarse mesh first estimates the count, the deflection rises until the
// estimate fits `triangleBudget` and the sections are thinned less, so they
// stay within twice the asked deflection. A body that needs more than twice
// the deflection takes the kernel's sections.
//
// Meshing a large body takes seconds: `keepGoing` is asked between faces,
// and once it answers false the meshing stops and the slicer is cancelled.
class ShapeSlicer {
public:
    // Some 50 MB of mesh and a few seconds of meshing.
    static constexpr std::size_t kTriangleBudget = 500000;

    ShapeSlicer(const TopoDS_Shape& shape, double deflection, std::size_t triangleBudget = kTriangleBudget,
                const std::function<bool()>& keepGoing = {});
    ~ShapeSlicer();
    ShapeSlicer(const ShapeSlicer&) = delete;
    ShapeSlicer& operator=(const ShapeSlicer&) = delete;

    // As cam::section: clean outers (counter-clockwise) and holes, loops
    // under 0.1 mm² left out.
    clip::Paths at(double z) const;
    // Whether sections come from the mesh (false: every one is the kernel's).
    bool meshed() const { return !triangles.empty() || emptyShape; }
    // Whether `keepGoing` stopped the meshing: the slicer holds nothing.
    bool cancelled() const { return stopped; }
    std::size_t triangleCount() const { return triangles.size(); }
    // The deflection the mesh was made with: the asked one, or up to twice
    // that for a large body.
    double meshDeflection() const { return usedDeflection; }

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
    // Meshes a copy of the shape into nodes and triangles; false when a
    // face does not mesh or the meshing was stopped.
    bool build(double meshDeflection, const std::function<bool()>& keepGoing);

    TopoDS_Shape shape;
    double deflection = 0.001;
    double usedDeflection = 0.001;
    // Douglas-Peucker tolerance of the section outlines.
    double thinning = 0.001;
    bool emptyShape = false;
    bool stopped = false;
    std::vector<Node> nodes;
    std::vector<Triangle> triangles;
    // Triangles by Z band, each listed in every band it spans.
    double bandZ0 = 0.0;
    double bandHeight = 1.0;
    std::vector<std::vector<int>> bands;
};

// The slicer of a shape for the layered stock's comparison tolerance; null
// for a null shape.
std::shared_ptr<const ShapeSlicer> makeShapeSlicer(const TopoDS_Shape& shape, double tolerance,
                                                   const std::function<bool()>& keepGoing = {});

} // namespace cam

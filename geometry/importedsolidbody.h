#pragma once

#include <string>
#include <vector>

#include <Standard_Handle.hxx>
#include <TopoDS_Shape.hxx>

#include "geometry/solidbuilder.h"

// Only the canvas dereferences the presentation; everyone else just carries
// the handle, so the viewer headers stay out of the kernel.
class AIS_Shape;

// One imported or built solid of the drawing: a solid, a compound or a single
// face (a sheet body). Bodies are named by their position in the body list.
// Copies share the shape and the presentation.
struct ImportedSolidBody {
    TopoDS_Shape shape;
    opencascade::handle<AIS_Shape> aisShape; // not saved
    int level = 1;
    std::string name;
    std::vector<geom::SolidFeature> features; // not saved; empty for imported bodies
};

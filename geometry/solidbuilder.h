#pragma once

// Planar sheets, extrusions and revolutions built from sketch entities in
// model coordinates.

#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "geometry/geometry.h"

namespace geom {

// One extrusion or revolution, kept with the body it made.
struct SolidFeature {
    int kind = 0; // 0 extrusion, 1 revolution; anything else builds nothing
    std::string name;
    std::vector<Entity> profile;
    // Along the profile plane's normal axis; negative goes the other way.
    double distance = 0.0;
    // Revolution axis from start to end.
    Line axis;
    double angle = 0.0; // radians
    int firstIndex = -1;
    int secondIndex = -1;
    bool flag = true;
};

class SolidBuilder {
public:
    // One planar face from one closed boundary, or a null shape with the
    // reason for the user in `error` (cleared on entry).
    static TopoDS_Shape buildPlanarSheet(const std::vector<Entity>& entities, std::string& error);

    // The prism or solid of revolution of the feature, or a null shape with
    // the reason for the user in `error` (cleared on entry). The profile's
    // edges are joined in any order into one closed outline; a profile that
    // would give an invalid or empty solid is refused before the sweep.
    static TopoDS_Shape buildFeature(const SolidFeature& feature, std::string& error);
    // The same without the reason.
    static TopoDS_Shape buildFeature(const SolidFeature& feature);
};

} // namespace geom

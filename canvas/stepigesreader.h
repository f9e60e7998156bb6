#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include <TopoDS_Shape.hxx>

#include "geometry/geometry.h"

namespace canvas {

// Level ids given to layer names without digits. One name keeps its id for
// the whole run, across imports and projects.
using LayerLevels = std::map<QString, int>;

// One body of a STEP or IGES file, merged and meshed for display.
struct ReadSolidBody {
    TopoDS_Shape shape;
    int level = 1;
    std::string name;
};

// What a STEP or IGES file adds to the drawing.
struct StepIgesContent {
    // The whole shape read from the file; null when it holds no face.
    TopoDS_Shape shape;
    // Its free curves (edges on no face) as lines, circles and arcs.
    std::vector<geom::Entity> entities;
    std::vector<ReadSolidBody> bodies;
    // The layer ids known before the read, with those this file added.
    LayerLevels layerLevels;
};

// ".step" and ".stp" in any letter case; everything else is read as IGES.
bool isStepPath(const QString& path);

// Reads the file the way the canvas imports it: free curves on
// `activeLevel`, bodies from the product structure (names, layers,
// placements) or, without one, every solid (else shell, else face) as
// "Solid k" on consecutive levels from the first level not in `usedLevels`.
// Parts without faces give no body. False when the file cannot be read or
// transfers to a null shape. Needs no display; OCCT failures after the read
// escape as Standard_Failure.
bool readStepOrIges(const QString& path, int activeLevel, const std::set<int>& usedLevels,
                    const LayerLevels& knownLayers, StepIgesContent& content);

// Test seam of CanvasWidget::importStepOrIges: runs once the file's content
// is built and shown, just before it is committed; a hook that throws stands
// for any failure there. Returns the hook it replaces.
std::function<void()> setImportCommitHook(std::function<void()> hook);

} // namespace canvas

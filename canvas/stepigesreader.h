#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include <TopoDS_Shape.hxx>

#include "canvas/displaymesh.h"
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

// What the reading thread and the window share while a file is read: how
// far the read has come, a cancel, and why a read was refused.
class ReadProgress {
public:
    void cancel() { stop.store(true); }
    bool cancelled() const { return stop.load(); }
    // 0 to 1.
    double fraction() const { return done.load(); }
    void setFraction(double f) { done.store(f); }
    // Written by the reading thread before it ends, read once it has.
    QString refusal;

private:
    std::atomic<bool> stop{false};
    std::atomic<double> done{0.0};
};

// Display meshes beyond this many triangles are refused.
constexpr double kMaxDisplayTriangles = 20e6;

// About how many triangles meshing the shape at this deflection (and the
// display's angular deflection) gives, from its faces' areas and curvature radii.
double estimateTriangles(const TopoDS_Shape& shape, double deflection);

// Test seam: a positive value replaces the estimate of a whole read;
// returns the one it replaces (0: none).
double setTriangleEstimateOverride(double triangles);

// Test seam: runs on the reading thread before the file is opened, so a
// test can hold a read in progress. Returns the hook it replaces.
std::function<void()> setReadStartHook(std::function<void()> hook);

// ".step" and ".stp" in any letter case; everything else is read as IGES.
bool isStepPath(const QString& path);

// Reads the file the way the canvas imports it: free curves on
// `activeLevel`, bodies from the product structure (names, layers,
// placements) or, without one, every solid (else shell, else face) as
// "Solid k" on consecutive levels from the first level not in `usedLevels`.
// Parts without faces give no body. Bodies are meshed for display
// (meshForDisplay), so showing them meshes nothing more. False when the
// file cannot be read or transfers to a null shape, when `progress` was
// cancelled, and when the display mesh would pass kMaxDisplayTriangles
// (with progress->refusal set). Needs no display and touches only what it
// reads, so it may run on any thread; OCCT failures after the read escape
// as Standard_Failure.
bool readStepOrIges(const QString& path, int activeLevel, const std::set<int>& usedLevels,
                    const LayerLevels& knownLayers, StepIgesContent& content, ReadProgress* progress = nullptr);

// Test seam of CanvasWidget::importStepOrIges: runs once the file's content
// is built and shown, just before it is committed; a hook that throws stands
// for any failure there. Returns the hook it replaces.
std::function<void()> setImportCommitHook(std::function<void()> hook);

} // namespace canvas

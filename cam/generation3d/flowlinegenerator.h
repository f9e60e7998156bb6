#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Surface flowline finishing: passes along the iso-parameter lines of picked
// CAD faces, or, without faces, analytic strokes, rings or a spiral on the
// cone stored in the operation.
class FlowlineGenerator {
public:
    // Never throws for a generation failure: the toolpath is then empty and
    // the reason is in errorMessage. Empty pointers change nothing. The face
    // branch clears isDirty on success; the cone branch leaves it set.
    // keepGoing returning false stops the run (an empty function never does).
    static void generate(std::shared_ptr<FlowlineOperation> op, std::shared_ptr<Tool> tool,
                         const std::function<bool()>& keepGoing = {});

    // The face engine. Writes the toolpath on success; throws
    // std::runtime_error with the user message otherwise (the toolpath is
    // then as the caller left it). With autoFitPlanarDepth it rewrites depth
    // and topOfStock first; they stay even when a later step fails.
    static void generateTrimmedSurfaceFlowline(std::shared_ptr<FlowlineOperation> op, std::shared_ptr<Tool> tool,
                                               const std::function<bool()>& keepGoing = {});

    // Lowest and highest tool-tip Z the picked faces can need, unrounded.
    // Throws only std::runtime_error.
    static std::pair<double, double> planarTipLimits(const FlowlineOperation& op, const Tool& tool);
};

namespace flowline {

// Iterative Douglas-Peucker in 3D; fewer than three points come back as given.
std::vector<geom::Point> simplify(const std::vector<geom::Point>& points, double tolerance);

// Counters of the last face-engine run on this thread, for the benchmark.
struct EngineStats {
    std::size_t samples = 0;
    std::size_t strokes = 0;
    std::size_t moves = 0;
    double gougeCheckSeconds = 0.0;
};
EngineStats lastEngineStats();

} // namespace flowline
} // namespace cam

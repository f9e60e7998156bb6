#pragma once

#include "services/mesh.h"
#include "services/result.h"
#include "services/vec3.h"
#include "services/verification_model.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vortak::toolpath {

struct GougeCheckOptions {
    // How far the part's mesh may lie outside its true surface (its chord
    // error), mm: a cut may run this far, and kGougeTolerance more, below
    // the mesh's surface and that far into its walls (GougeChecker::toleranceFor).
    double chordError = 0.0;
    // Worker threads; 0 one per core.
    int threads = 0;
};

// A cut may run this much deeper than the mesh's chord error allows.
constexpr double kGougeTolerance = 0.02;
// The shallowest gouge the sampling along every feed move is sure to see.
constexpr double kSmallestGouge = 0.05;

struct GougeCheckResult {
    std::int32_t gougingMoves = 0;
    // The first feed move that cuts into the part, with its deepest point
    // and how far that point lies below the surface.
    std::int32_t firstGougeMove = -1;
    core::Vec3 firstGougePoint;
    double firstGougeDepth = 0.0;
    // The move that cuts deepest (the first of them), its deepest point and
    // how far that lies below the surface.
    std::int32_t deepestGougeMove = -1;
    core::Vec3 deepestGougePoint;
    double deepestGouge = 0.0;
    std::uint64_t samples = 0; // points dropped onto the part
    // Names the first gouge and, when another move cuts deeper, the
    // deepest; empty without a gouge.
    std::string message;
};

// Whether the feed moves of a toolpath cut into the part given as a mesh:
// along every feed move, lines and arcs alike, the operation's cutter is
// dropped onto the mesh, and a point that runs below the dropped height
// gouges. A cutter of another shape than flat, ball, bull nose or cone is
// checked as the cylinder that holds it.
class GougeChecker {
public:
    // Fails ("gouge-check-cancelled") when `keepGoing` returned false: it is
    // asked now and then, possibly from several threads at once.
    static core::Result<GougeCheckResult> check(const Toolpath& toolpath, const Mesh3D& mesh,
                                                const model::Tool& tool, const GougeCheckOptions& options = {},
                                                const std::function<bool()>& keepGoing = {});

    // The cutter dropped onto the mesh for a tool: its own shape when it has
    // one the drop knows, else a flat cylinder as wide.
    static model::Tool droppedCutter(const model::Tool& tool);

    // That cutter made `tolerance` thinner on every side, its tip, corner
    // and point as they were: a cut along a wall is not taken for one into
    // it, and a depth below a floor or a cone's flank is the cutter's own.
    static model::Tool wornCutter(const model::Tool& tool, double tolerance);

    // How far a cut may run below the mesh of a part whose chord error is
    // `chordError` (mm): that error as high as it stands under the cutter,
    // and kGougeTolerance more.
    static double toleranceFor(const model::Tool& tool, double chordError);

    // Along-move distance between checked points for this cutter: a gouge
    // of kSmallestGouge over a tolerance `tolerance` is deeper than the
    // tolerance over at least this length.
    static double sampleStep(const model::Tool& cutter, double tolerance);
};

} // namespace vortak::toolpath

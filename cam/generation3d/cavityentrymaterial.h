#pragma once

// The material an entry of the cavity mill may meet: the stock block less
// every feed move before it, swept with its cutter as the check before
// posting sweeps them (services/machined_stock): first the toolpaths a rest
// mill's input workpiece replayed, then the operation's own moves so far.
// Its answers err towards material.

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "cam/generation3d/ipwengine.h"
#include "cam/generation3d/modelslicer.h"
#include "cam/model/tool.h"
#include "cam/model/toolpath.h"
#include "services/verification_model.h"

namespace vortak::simulation {
class MachinedStock;
}

namespace cam {

class CavityEntryMaterial {
public:
    static constexpr double kNone = -std::numeric_limits<double>::infinity();

    // The block's XY box and top. A cutter of a shape the check does not
    // sweep removes nothing.
    CavityEntryMaterial(double xmin, double ymin, double xmax, double ymax, double top, const Tool& tool,
                        const IPWEngine* input);
    ~CavityEntryMaterial();
    CavityEntryMaterial(const CavityEntryMaterial&) = delete;
    CavityEntryMaterial& operator=(const CavityEntryMaterial&) = delete;

    // Whether material stands more than a hundredth above h under the
    // operation's cutter, its flat end widened by `widen` (the helix radius
    // of a helix), swept from a to b or come down at a when they meet, once
    // `moves` are cut; the moves only grow between calls. With `disc`, under
    // the flat cylinder that holds the cutter instead.
    bool meetsAbove(const std::vector<ToolpathMove>& moves, const Pt2& a, const Pt2& b, double widen, double h,
                    bool disc = false);
    // How high material may stand there: kNone when none stands above
    // `low`, `high` when some stands above `high`, else a height at most
    // 0.02 mm above the material.
    double topUnder(const std::vector<ToolpathMove>& moves, const Pt2& a, const Pt2& b, double widen, double low,
                    double high, bool disc = false);

private:
    bool meets(const Pt2& a, const Pt2& b, double widen, double h, bool disc);

    double m_top;
    vortak::model::Tool m_cutter;
    std::vector<vortak::toolpath::Toolpath> m_program;
    std::unique_ptr<vortak::simulation::MachinedStock> m_material;
};

} // namespace cam

// Selected CAD faces of Flowline and Cavity Mill operations become chains.

#include <variant>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/faceboundarychains.h"
#include "cam/model/operations.h"

namespace cam {

namespace {

constexpr int kFlowlineCurveSegments = 24;
constexpr int kCavityCurveSegments = 32;

void appendLines(Operation& target, const std::vector<geom::GeometryChain>& chains)
{
    for (const geom::GeometryChain& chain : chains) {
        for (const geom::ChainElement& element : chain.elements)
            target.geometry.push_back(element.entity);
    }
}

} // namespace

void CamOperationDialog::chainSelectedFaces()
{
    if (!operation || !operation->chains.empty())
        return;
    if (auto* flowline = dynamic_cast<FlowlineOperation*>(operation.get())) {
        if (!flowline->hasSelectedFaces())
            return;
        std::vector<geom::GeometryChain> chains =
            faceBoundaryChains(flowline->selectedFaces, kFlowlineCurveSegments, false);
        appendLines(*flowline, chains);
        for (geom::GeometryChain& chain : chains)
            flowline->chains.push_back(std::move(chain));
    } else if (auto* cavity = dynamic_cast<CavityMillOperation*>(operation.get())) {
        if (!cavity->hasSelectedFaces())
            return;
        // The drawing takes the lines in sampling order; the chains go
        // largest first, so the outer boundary leads and the rest are islands.
        std::vector<geom::GeometryChain> chains =
            faceBoundaryChains(cavity->selectedFaces, kCavityCurveSegments, false);
        appendLines(*cavity, chains);
        sortChainsByAreaXY(chains);
        for (geom::GeometryChain& chain : chains)
            cavity->chains.push_back(std::move(chain));
    }
}

} // namespace cam

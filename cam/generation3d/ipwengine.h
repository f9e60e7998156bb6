#pragma once

#include <functional>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "cam/model/stock.h"
#include "cam/model/toolpath.h"
#include "geometry/clipper.h"

namespace cam {

// The material left at one height.
struct IPWLayer {
    double z = 0.0;
    clip::Paths region;
};

// The in-process workpiece: what is left of the blank after earlier roughing.
// Kept as horizontal layers (which cavity milling cuts into) and, once a
// replay has added anything, as a history of swept flat-end-mill cuts from
// which the material at any height is computed exactly instead. Regions are
// integer paths at 1,000,000 units per millimetre. No locking: one writer at
// a time; the const queries may be shared by readers.
class IPWEngine {
public:
    // The area swept at one tip height; it removes material at that height
    // and above.
    struct SweptCut {
        double z = 0.0;
        clip::Paths region;
    };
    // A toolpath a replay took in, as given, and its cutter.
    struct ReplayedPath {
        std::vector<ToolpathMove> moves;
        double cutterDiameter = 0.0;
    };

    IPWEngine();
    ~IPWEngine();

    // Layers every layerStep from the top down to the bottom (a step of
    // 0.05 mm or less becomes 1.0), each the blank's section there. Clears
    // the replay history.
    void initialize(const Stock& stock, double zTop, double zBottom, double layerStep, const TopoDS_Shape& blank);
    // initialize again from the stored inputs: back to the uncut blank. An
    // engine that was never initialised stays so.
    void reset();
    bool isInitialized() const;
    bool hasReplayedHistory() const;

    // Subtracts the region from the layer nearest to z (the upper on a tie).
    void removeMaterialAtZ(double z, const clip::Paths& region);
    // Subtracts the region from every layer between the two heights.
    void removeMaterialRange(double z1, double z2, const clip::Paths& region);

    clip::Paths getStockAtZ(double z) const;
    // Whether the swept cuts at or below z cover the whole region.
    bool isClearedByReplayAtZ(const clip::Paths& region, double z) const;
    // Adds the swept cuts of the toolpath's horizontal feed moves, and keeps
    // the toolpath among the replayed paths when it added any. Refuses
    // (false, nothing changes) toolpaths with arcs or non-finite moves and
    // cutters of 0.04 mm or less. The callback returns false to stop.
    bool replayFlatEndMill(const std::vector<ToolpathMove>& toolpath, double cutterDiameter,
                           const std::function<bool()>& cancel);
    // Material left at z outside the part grown by the allowance.
    clip::Paths computeRestMaterialAtZ(double z, const TopoDS_Shape& part, double allowance) const;

    const Stock& stock() const { return m_stock; }
    double topZ() const { return m_topZ; }
    double bottomZ() const { return m_bottomZ; }
    double layerStep() const { return m_layerStep; }
    const TopoDS_Shape& blankShape() const { return m_blankShape; }
    const std::vector<IPWLayer>& layers() const { return m_layers; }
    const std::vector<SweptCut>& sweptCuts() const { return m_sweptCuts; }
    // In the order they were replayed.
    const std::vector<ReplayedPath>& replayedPaths() const { return m_replayedPaths; }

private:
    // Index of the layer nearest to z; layers must not be empty.
    std::size_t nearestLayer(double z) const;

    Stock m_stock;
    double m_topZ = 0.0;
    double m_bottomZ = 0.0;
    double m_layerStep = 1.0;
    TopoDS_Shape m_blankShape;
    std::vector<IPWLayer> m_layers;
    std::vector<SweptCut> m_sweptCuts;
    std::vector<ReplayedPath> m_replayedPaths;
    bool m_replayed = false;
};

} // namespace cam

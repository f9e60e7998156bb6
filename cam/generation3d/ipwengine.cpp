/*
 * Keeps track of the material left of a blank while roughing cuts are taken from it, in two forms
 * that exist side by side. initialize slices the blank into layers and the remove methods subtract
 * regions from them, while replayFlatEndMill records swept areas by tip height and leaves the
 * layers alone. getStockAtZ chooses the form: once a replay has added a cut, it slices the blank
 * afresh at the queried height and subtracts the recorded sweeps. computeRestMaterialAtZ builds on
 * that answer. initialize has to come first, because without layers removal does nothing and a
 * replay refuses.
 */
#include "cam/generation3d/ipwengine.h"

#include <cmath>
#include <map>

#include "cam/generation3d/modelslicer.h"

namespace cam {

namespace {
constexpr double kSmallestStep = 0.05;
// In millimetres. Repeated subtraction of a step such as 0.1 drifts by rounding, and this slack
// keeps a last layer that lands a hair below the bottom.
constexpr double kLayerSlack = 0.0001;
constexpr double kQuerySlack = 0.0000001;
constexpr double kSmallestReplayCutter = 0.04;
// Taken off the cutter radius so that a sweep claims slightly less than the nominal width. The
// smallest cutter bound keeps the reduced radius positive: just above 0.04 mm it is still over
// 0.01 mm.
constexpr double kReplayShrink = 0.01;
constexpr double kReplayArcTolerance = 1000.0;
constexpr double kPartSectionTolerance = 0.05;

long long toUnits(double mm) { return std::llround(mm * ModelSlicer::CLIPPER_SCALE); }
} // namespace

IPWEngine::IPWEngine() = default;
IPWEngine::~IPWEngine() = default;

void IPWEngine::initialize(const Stock& stock, double zTop, double zBottom, double layerStep,
                           const TopoDS_Shape& blank)
{
    m_stock = stock;
    m_topZ = zTop;
    m_bottomZ = zBottom;
    m_layerStep = layerStep <= kSmallestStep ? 1.0 : layerStep;
    m_blankShape = blank;
    // Cleared before the early returns below, so inputs that cannot be layered leave an engine
    // that reports itself uninitialised.
    m_layers.clear();
    m_sweptCuts.clear();
    m_replayedPaths.clear();
    m_replayed = false;
    if (m_topZ < m_bottomZ)
        std::swap(m_topZ, m_bottomZ);
    // NaN passes both comparisons above unchanged, so it has to be caught here, before the loop.
    if (!std::isfinite(m_topZ) || !std::isfinite(m_bottomZ) || !std::isfinite(m_layerStep))
        return;
    // Far from zero a step can be smaller than the spacing of doubles, so z
    // would stop falling part-way: such a range cannot be layered at all. The
    // spacing is widest at one of the two ends.
    const double lowest = m_bottomZ - kLayerSlack;
    // At 1e17, for example, doubles lie 16 apart, so subtracting a step of 1 gives the same number
    // back.
    if (m_topZ - m_layerStep == m_topZ || lowest + m_layerStep == lowest)
        return;
    // From 10 down to 7.5 in steps of 1 this makes layers at 10, 9 and 8; the bottom gets a layer
    // of its own only when a step lands on it.
    for (double z = m_topZ; z >= lowest; z -= m_layerStep) {
        IPWLayer layer;
        layer.z = z;
        layer.region = ModelSlicer::sliceBlankAtZ(m_stock, m_blankShape, z);
        m_layers.push_back(std::move(layer));
    }
}

void IPWEngine::reset()
{
    // An engine never initialised has no blank to return to; initialising it
    // from the defaults would leave one layer at Z 0 that callers then take
    // for a real workpiece.
    if (!isInitialized()) {
        m_sweptCuts.clear();
        m_replayedPaths.clear();
        m_replayed = false;
        return;
    }
    // initialize takes these two by reference and assigns to the members, so it is given copies.
    const Stock stock = m_stock;
    const TopoDS_Shape blank = m_blankShape;
    initialize(stock, m_topZ, m_bottomZ, m_layerStep, blank);
}

bool IPWEngine::isInitialized() const { return !m_layers.empty(); }
bool IPWEngine::hasReplayedHistory() const { return m_replayed; }

std::size_t IPWEngine::nearestLayer(double z) const
{
    std::size_t best = 0;
    double bestDist = std::abs(m_layers[0].z - z);
    for (std::size_t i = 1; i < m_layers.size(); ++i) {
        const double d = std::abs(m_layers[i].z - z);
        // Layers run from the top down and only a strictly smaller distance wins: with layers at
        // 10 and 9, a z of 9.5 picks 10.
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

void IPWEngine::removeMaterialAtZ(double z, const clip::Paths& region)
{
    if (region.empty() || m_layers.empty())
        return;
    IPWLayer& layer = m_layers[nearestLayer(z)];
    layer.region = clip::Clipper::Difference(layer.region, region);
}

void IPWEngine::removeMaterialRange(double z1, double z2, const clip::Paths& region)
{
    if (region.empty() || m_layers.empty())
        return;
    const double low = std::min(z1, z2), high = std::max(z1, z2);
    for (IPWLayer& layer : m_layers) {
        if (layer.z >= low - kLayerSlack && layer.z <= high + kLayerSlack)
            layer.region = clip::Clipper::Difference(layer.region, region);
    }
}

clip::Paths IPWEngine::getStockAtZ(double z) const
{
    if (m_replayed) {
        // Written as a negated range test so that a NaN height also returns nothing.
        if (!(z >= m_bottomZ - kQuerySlack && z <= m_topZ + kQuerySlack))
            return {};
        clip::Paths material = ModelSlicer::sliceBlankAtZ(m_stock, m_blankShape, z);
        for (const SweptCut& cut : m_sweptCuts) {
            if (material.empty())
                break;
            // A flat cutter clears everything above its tip, so a cut at 5 counts at heights 5 and
            // 8 but not at 4.9.
            if (cut.z <= z + kQuerySlack)
                material = clip::Clipper::Difference(material, cut.region);
        }
        return material;
    }
    if (m_layers.empty())
        return ModelSlicer::sliceBlankAtZ(m_stock, m_blankShape, z);
    const IPWLayer& layer = m_layers[nearestLayer(z)];
    // A layer answers for heights up to one step away. With layers at 10, 9 and 8, a z of 7.2 gets
    // layer 8, while 6.5 gets the uncut blank's section.
    if (std::abs(layer.z - z) <= m_layerStep)
        return layer.region;
    return ModelSlicer::sliceBlankAtZ(m_stock, m_blankShape, z);
}

bool IPWEngine::isClearedByReplayAtZ(const clip::Paths& region, double z) const
{
    if (!m_replayed || region.empty() || !std::isfinite(z))
        return false;
    if (!(z >= m_bottomZ - kQuerySlack && z <= m_topZ + kQuerySlack))
        return false;
    // Starts from the region itself, not from the blank, so parts of it that lie outside the blank
    // must be swept too.
    clip::Paths left = region;
    for (const SweptCut& cut : m_sweptCuts) {
        if (cut.z > z + kQuerySlack)
            continue;
        left = clip::Clipper::Difference(left, cut.region);
        if (left.empty())
            return true;
    }
    return false;
}

bool IPWEngine::replayFlatEndMill(const std::vector<ToolpathMove>& toolpath, double cutterDiameter,
                                  const std::function<bool()>& cancel)
{
    if (!isInitialized() || toolpath.size() < 2 || !std::isfinite(cutterDiameter)
        || cutterDiameter <= kSmallestReplayCutter)
        return false;
    for (const ToolpathMove& m : toolpath) {
        if (m.isArc || !std::isfinite(m.position.x) || !std::isfinite(m.position.y)
            || !std::isfinite(m.position.z))
            return false;
    }
    // An empty callback never stops the replay.
    auto stopped = [&cancel]() { return cancel && !cancel(); };

    // Consecutive cutting segments at one exact height chain into open
    // polylines, so each height needs a single offset.
    std::map<double, clip::Paths> groups;
    bool previousCut = false;
    for (std::size_t i = 1; i < toolpath.size(); ++i) {
        if (i % 256 == 0 && stopped())
            return false;
        const ToolpathMove& prev = toolpath[i - 1];
        const ToolpathMove& m = toolpath[i];
        const double dx = m.position.x - prev.position.x;
        const double dy = m.position.y - prev.position.y;
        // Rapids, plunges, helices, ramps and moves at or above the blank's top add no sweep, and
        // each also ends the current chain.
        const bool cuts = !m.rapid && !m.isPlunge && !m.isHelix
                          && std::abs(m.position.z - prev.position.z) <= kQuerySlack
                          && std::hypot(dx, dy) >= kQuerySlack && m.position.z < m_topZ;
        if (!cuts) {
            previousCut = false;
            continue;
        }
        const clip::IntPoint a(toUnits(prev.position.x), toUnits(prev.position.y));
        const clip::IntPoint b(toUnits(m.position.x), toUnits(m.position.y));
        clip::Paths& group = groups[m.position.z];
        // The previous cut may belong to another height's group, so the end point is compared as
        // well. Moves (0,0) to (10,0) to (10,5) at one height become a single three-point
        // polyline.
        if (previousCut && !group.empty() && group.back().back() == a)
            group.back().push_back(b);
        else
            group.push_back({a, b});
        previousCut = true;
    }

    bool added = false;
    // A 10 mm cutter gives 5 - 0.01 = 4.99 mm, or 4,990,000 units, to each side of the path.
    const double delta = (0.5 * cutterDiameter - kReplayShrink) * ModelSlicer::CLIPPER_SCALE;
    for (const auto& [z, polylines] : groups) {
        if (stopped())
            return false;
        // Round joins and round ends reproduce the cutter's disc at corners and at both ends of a
        // polyline.
        clip::ClipperOffset offset(2.0, kReplayArcTolerance);
        offset.AddPaths(polylines, clip::jtRound, clip::etOpenRound);
        SweptCut cut;
        cut.z = z;
        offset.Execute(cut.region, delta, delta / ModelSlicer::CLIPPER_SCALE);
        m_sweptCuts.push_back(std::move(cut));
        added = true;
    }
    if (added)
        m_replayedPaths.push_back({toolpath, cutterDiameter});
    m_replayed = m_replayed || added;
    return added;
}

clip::Paths IPWEngine::computeRestMaterialAtZ(double z, const TopoDS_Shape& part, double allowance) const
{
    if (!isInitialized())
        return {};
    clip::Paths material = getStockAtZ(z);
    if (material.empty())
        return material;
    // The material region, not the raw section loops: their orientations are
    // arbitrary and an offset of them would shrink some and grow others.
    const clip::Paths partRegion = ModelSlicer::computePartSolidAtZ(part, z, kPartSectionTolerance);
    if (partRegion.empty())
        return material;
    // A negative allowance counts as zero, so the part is never shrunk and its own section never
    // shows up as rest material.
    return clip::Clipper::Difference(material, ModelSlicer::offsetPaths(partRegion, std::max(0.0, allowance)));
}

} // namespace cam

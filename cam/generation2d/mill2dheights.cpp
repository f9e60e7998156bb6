/*
 * Turns the stored heights of a 2.5D operation into absolute Z planes, checks their order, and
 * derives the tool tip of a 2D chamfer from them. The reference Z comes from the operation's own
 * geometry, whose points pass through one collector that rejects mixed levels. Resolved heights
 * travel in an array indexed by ZReferenceIndex; resolveMill2DZ writes them back into the
 * operation. The two-argument validation and the chamfer calculation read the operation's height
 * fields directly, so resolving has to come first. Bad input ends in std::runtime_error rather
 * than in a substitute value.
 */
#include "cam/generation2d/mill2dheights.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Accepts points one at a time; each must lie at the Z of the one before.
class ZCollector {
public:
    void feed(const geom::Point& p)
    {
        if (!std::isfinite(p.z))
            throw std::runtime_error("Chain Z is not finite.");
        if (m_has && std::abs(p.z - m_z) > 1e-5)
            throw std::runtime_error(
                "Relative chain Z requires coplanar geometry at one Z level. Split different-height "
                "chains into separate operations.");
        m_z = p.z;
        m_has = true;
    }
    bool has() const { return m_has; }
    double z() const { return m_z; }

private:
    bool m_has = false;
    double m_z = 0.0;
};

// The sign of the normal's Z does not matter, so a circle facing down passes too. Only the centre
// is fed to the collector, so a tilted circle would otherwise go unnoticed.
void requireHorizontal(const geom::Point& normal)
{
    if (std::abs(normal.x) > 1e-7 || std::abs(normal.y) > 1e-7)
        throw std::runtime_error("Chain-relative Z requires horizontal circles.");
}

void feedEntity(ZCollector& c, const geom::Entity& entity)
{
    std::visit(
        [&c](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Point>) {
                c.feed(e);
            } else if constexpr (std::is_same_v<T, geom::Line>) {
                c.feed(e.start);
                c.feed(e.end);
            } else if constexpr (std::is_same_v<T, geom::Circle>) {
                c.feed(e.center);
                requireHorizontal(e.normal);
            } else if constexpr (std::is_same_v<T, geom::Arc>) {
                // Nine samples from start to end, because a tilted arc can have both ends at one Z
                // and still rise between them.
                for (int i = 0; i <= 8; ++i)
                    c.feed(e.pointAt(i / 8.0));
            } else if constexpr (std::is_same_v<T, geom::Dimension>) {
                throw std::runtime_error("Unsupported geometry for chain-relative Z.");
            } else if constexpr (std::is_same_v<T, geom::Spline>) {
                // A curve whose control points share one Z stays at that Z, so no points on the
                // curve itself are needed.
                for (const geom::Point& p : e.controlPoints)
                    c.feed(p);
            } else if constexpr (std::is_same_v<T, geom::Ellipse>) {
                c.feed(e.center);
                requireHorizontal(e.normal);
            }
        },
        entity);
}

bool isContourFamily(const Operation& op)
{
    return dynamic_cast<const ContourOperation*>(&op) != nullptr;
}

} // namespace

bool isMill2D(const Operation& op)
{
    // Relies on the numeric order of the enum: inserting or moving one of its first six values
    // changes what counts as 2.5D here.
    const int t = static_cast<int>(op.type);
    return (t >= 0 && t <= 5) || op.type == OperationType::Engraving;
}

bool usesFeedPlane(const Operation& op)
{
    return op.type != OperationType::Drill;
}

double chainReferenceZ(const Operation& op)
{
    // One collector serves all the chains, so a chain at Z 0 and another at Z -5 throw. Each later
    // source is read only while no point has been found, and so is never compared with an earlier
    // one.
    ZCollector c;
    for (const geom::GeometryChain& chain : op.chains)
        for (const geom::ChainElement& element : chain.elements)
            feedEntity(c, element.entity);
    if (!c.has()) {
        if (const auto* drill = dynamic_cast<const DrillOperation*>(&op))
            for (const geom::Point& p : drill->holePoints)
                c.feed(p);
    }
    if (!c.has()) {
        if (const auto* thread = dynamic_cast<const ThreadOperation*>(&op))
            for (const geom::Point& p : thread->holeCenters)
                c.feed(p);
    }
    if (!c.has())
        for (const geom::Entity& e : op.geometry)
            feedEntity(c, e);
    if (!c.has())
        throw std::runtime_error("Select geometry before using chain-relative Z.");
    return c.z();
}

Mill2DHeights resolvedMill2DHeights(const Operation& op)
{
    // The order of the initializers has to match ZReferenceIndex. Mode 0 keeps these stored values
    // as absolute Z.
    Mill2DHeights h{{op.clearanceHeight, op.retractHeight, op.feedHeight, op.topOfStock, op.depth}};
    if (!isMill2D(op))
        return h;
    // Mode 1 adds the offset to the chain's Z, mode 2 to the resolved top of stock, which
    // therefore cannot use mode 2 itself. With the chain at 10, a top offset of -2 gives 8, and a
    // depth in mode 2 with offset -5 gives 3.
    auto resolve = [&](int index) {
        const int mode = op.zReferenceModes[index];
        if (mode < 0 || mode > 2 || (mode == 2 && index == ZRefTopOfStock))
            throw std::runtime_error("Invalid Z reference mode.");
        double& value = h[index];
        if (mode == 1)
            value = chainReferenceZ(op) + op.zReferenceOffsets[index];
        else if (mode == 2)
            value = h[ZRefTopOfStock] + op.zReferenceOffsets[index];
        // Covers absolute values as well. A NaN would make the plane comparisons in
        // validateMill2DHeights false and so get past them.
        if (!std::isfinite(value))
            throw std::runtime_error("Z parameters must be finite.");
    };
    resolve(ZRefTopOfStock);
    resolve(ZRefClearance);
    resolve(ZRefRetract);
    // For a drill the feed height stays as stored, and its mode is not checked.
    if (usesFeedPlane(op))
        resolve(ZRefFeed);
    resolve(ZRefDepth);
    return h;
}

void resolveMill2DZ(Operation& op)
{
    if (!isMill2D(op))
        return;
    // All heights are resolved before the first field is written, so a throw leaves the operation
    // unchanged. Modes and offsets stay as they are; a second call gives the same planes.
    const Mill2DHeights h = resolvedMill2DHeights(op);
    op.clearanceHeight = h[ZRefClearance];
    op.retractHeight = h[ZRefRetract];
    op.feedHeight = h[ZRefFeed];
    op.topOfStock = h[ZRefTopOfStock];
    op.depth = h[ZRefDepth];
}

void validateMill2DHeights(const Operation& op, const Tool& tool)
{
    validateMill2DHeights(op, tool, {{op.clearanceHeight, op.retractHeight, op.feedHeight, op.topOfStock, op.depth}});
}

void validateMill2DHeights(const Operation& op, const Tool& tool, const Mill2DHeights& h)
{
    const double clearance = h[ZRefClearance];
    const double retract = h[ZRefRetract];
    const double feed = h[ZRefFeed];
    const double top = h[ZRefTopOfStock];
    const double depth = h[ZRefDepth];
    if (!std::isfinite(tool.diameter) || tool.diameter <= 0.0)
        throw std::runtime_error("A positive, finite cutter diameter is required.");
    if (!usesFeedPlane(op)) {
        if (retract > clearance || top > retract)
            throw std::runtime_error(
                "Unsafe drilling/tapping Z planes: require Clearance >= Retract (R plane) >= Top of "
                "Stock. Feed Plane is not used by canned cycles.");
    } else if (retract > clearance || feed > retract || top > feed) {
        throw std::runtime_error(
            "Unsafe Z planes: require Clearance >= Retract >= Feed Plane >= Top of Stock. Check "
            "resolved absolute Z values.");
    }
    // Methods 2 and 3 use depth as the Z of a chamfer edge, from which calculateChamferDepth
    // derives the tip, so it may lie above the top of stock.
    bool chamferEdgeDepth = false;
    if (isContourFamily(op)) {
        const int method = static_cast<const ContourOperation&>(op).method;
        chamferEdgeDepth = method == 2 || method == 3;
    }
    if (!chamferEdgeDepth && depth > top)
        throw std::runtime_error(
            "Absolute final Depth must not exceed Top of Stock. Choose a relative reference "
            "explicitly when needed.");
    if (op.useDepthCuts
        && (!std::isfinite(op.maxRoughingStepDown) || op.maxRoughingStepDown <= 0.001))
        throw std::runtime_error("Depth cuts require a finite rough step greater than 0.001 mm.");
}

ChamferDepth calculateChamferDepth(const ContourOperation& op, const Tool& tool)
{
    if (op.compensation == 0)
        throw std::runtime_error(
            "2D Chamfer requires Left or Right edge compensation; a centered tool cannot honor "
            "chamfer width/tip clearance.");
    double angle = 0.0;
    double tipDiameter = 0.0;
    if (const auto* chamfer = dynamic_cast<const ChamferMill*>(&tool)) {
        angle = chamfer->includedAngle;
        tipDiameter = chamfer->tipDiameter;
    } else if (const auto* drill = dynamic_cast<const Drill*>(&tool)) {
        // A drill has no flat, so its tip diameter stays 0.
        angle = drill->tipAngle;
    } else if (const auto* engraver = dynamic_cast<const EngravingTool*>(&tool)) {
        angle = engraver->includedAngle;
        tipDiameter = engraver->tipDiameter;
    } else {
        throw std::runtime_error(
            "2D Chamfer requires a chamfer, spot/drill or engraving cutter with a defined included "
            "angle.");
    }
    // The angle limits keep the tangent below positive and finite, as it is also a divisor. The
    // negated comparisons reject NaN too.
    if (!std::isfinite(angle) || !(angle > 1.0 && angle < 179.0) || !std::isfinite(tipDiameter)
        || tipDiameter < 0.0 || !std::isfinite(tool.diameter) || !(tool.diameter > tipDiameter)
        || !std::isfinite(op.chamferTipClearance) || op.chamferTipClearance < 0.0)
        throw std::runtime_error(
            "2D Chamfer requires valid cutter angle/diameters and nonnegative bottom offset.");

    // Tangent of half the included angle: the radius the cone gains per millimetre of height. 90
    // degrees gives 1, 60 degrees about 0.577.
    const double t = std::tan(kPi * angle / 360.0);
    // Method 2 derives the width from the drop between chain and depth: chain 0, depth -2 and t =
    // 1 give 2. Otherwise the entered width counts.
    const double width = op.method == 2 ? (chainReferenceZ(op) - op.depth) * t : op.chamferWidth;
    if (!std::isfinite(width) || width < 0.0)
        throw std::runtime_error(
            "Chamfer width cannot be negative. Lower-edge Depth cannot be above stock top.");
    // Cone radius at the lower edge. Tip clearance 0.5, tip diameter 1 and t = 1 give 1.0; with
    // width 2 the upper edge needs radius 3, so a cutter of at least 6 mm.
    const double edgeOffset = op.chamferTipClearance * t + 0.5 * tipDiameter;
    if (edgeOffset + width > 0.5 * tool.diameter + 1e-7)
        throw std::runtime_error(
            "Chamfer width and tip clearance exceed the cutter's conical cutting diameter.");
    if (!std::isfinite(op.depth))
        throw std::runtime_error("Chamfer original edge Z must be finite.");
    // Outside method 2 depth is the upper edge: depth 0, width 2 and t = 1 put the lower edge at
    // -2, and clearance 0.5 puts the tip at -2.5.
    const double lowerEdge = op.method == 2 ? op.depth : op.depth - width / t;
    ChamferDepth result;
    result.tipZ = lowerEdge - op.chamferTipClearance;
    result.edgeOffset = edgeOffset;
    result.width = width;
    return result;
}

} // namespace cam

/*
 * Builds a toolpath that follows 3D chains at a sideways offset and a constant drop, for plain
 * contours and for chamfers cut with the cone of the tool. Each chain is flattened to points,
 * resampled to steps of at most 0.4 mm, and offset anew for each pass. The passes run from the
 * largest offset to the smallest, each with its own lead-in, cut and lead-out, joined by rapid
 * travel at clearance height. Moves gather in a MoveList that enforces the size limit, and the
 * operation receives them only once the whole path is complete.
 */
#include "cam/generation3d/contour3dgenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "cam/generation2d/generationlimits.h"
#include "cam/model/toolpath.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 0.4;

// Both ends are included, so a circle's first and last points coincide. An entity type not handled
// here gives an empty list, which extractPointsFromChain skips.
std::vector<geom::Point> entityPoints(const geom::Entity& entity)
{
    std::vector<geom::Point> points;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Line>) {
                points = {e.start, e.end};
            } else if constexpr (std::is_same_v<T, geom::Circle>) {
                for (int i = 0; i <= 64; ++i) {
                    const double a = 2.0 * kPi * i / 64.0;
                    points.emplace_back(e.center.x + e.radius * std::cos(a),
                                        e.center.y + e.radius * std::sin(a), e.center.z);
                }
            } else if constexpr (std::is_same_v<T, geom::Arc>) {
                for (int i = 0; i <= 64; ++i)
                    points.push_back(e.pointAt(i / 64.0));
            } else if constexpr (std::is_same_v<T, geom::Spline>) {
                points = e.samplePoints(-1);
            } else if constexpr (std::is_same_v<T, geom::Ellipse>) {
                points = e.samplePoints(64);
            }
        },
        entity);
    return points;
}

// The tool as a cone: at height h above the tip its radius is tipRadius + h * tanHalfAngle, until
// the full radius is reached.
struct Cutter {
    double radius = 0.0;
    double tipRadius = 0.0;
    double tanHalfAngle = 1.0;
};

// Reads the cone from the tool types that have one; other tools count as a 45 degree cone with no
// flat tip.
Cutter cutterValues(const Tool& tool)
{
    Cutter c;
    c.radius = tool.diameter / 2.0;
    double halfAngle = 45.0;
    double tip = 0.0;
    if (const auto* chamfer = dynamic_cast<const ChamferMill*>(&tool)) {
        halfAngle = chamfer->includedAngle / 2.0;
        tip = chamfer->tipDiameter / 2.0;
    } else if (const auto* engraver = dynamic_cast<const EngravingTool*>(&tool)) {
        halfAngle = engraver->includedAngle / 2.0;
        tip = engraver->tipDiameter / 2.0;
    } else if (const auto* drill = dynamic_cast<const Drill*>(&tool)) {
        halfAngle = drill->tipAngle / 2.0;
    }
    // Near 0 or 90 degrees the tangent would vanish or grow without bound, and chamferContact both
    // divides and multiplies by it.
    if (!std::isfinite(halfAngle) || halfAngle < 5.0 || halfAngle > 85.0)
        halfAngle = 45.0;
    if (!std::isfinite(tip))
        tip = 0.0;
    // The tip stays at least 0.1 mm smaller than the cutter, so some cone remains. A 6 mm cutter
    // with an 8 mm tip diameter gets a tip radius of 2.9 instead of 4.
    c.tipRadius = std::max(0.0, std::min(tip, c.radius - 0.1));
    c.tanHalfAngle = std::tan(halfAngle * kPi / 180.0);
    return c;
}

// Lists the sideways allowances in cutting order, from the outermost rough pass down to the wall
// stock. With 2 rough passes at 1.0, 2 finish passes at 0.2 and wall stock 0.1, the values are
// 2.5, 1.5, 0.3 and 0.1.
std::vector<double> passValues(const Contour3DOperation& op)
{
    const double w = op.stockToLeaveWalls;
    if (!op.useMultiPasses)
        return {w};
    const int rough = op.roughPasses;
    const int finish = op.contourFinishPasses;
    // The sum is formed in floating point because two large counts could overflow an int. The
    // check comes before the loops so that absurd counts fail without filling memory.
    if (static_cast<double>(std::max(rough, 0)) + std::max(finish, 0) > kMaxGenerationLevels)
        throw std::runtime_error(
            "3D contour would need more than 100,000 passes; reduce the pass counts.");
    std::vector<double> values;
    for (int i = rough; i >= 1; --i)
        values.push_back(i * op.roughSpacing + w + finish * op.contourFinishSpacing);
    for (int j = finish - 1; j >= 0; --j)
        values.push_back(w + j * op.contourFinishSpacing);
    return values;
}

// Lateral offset of the contact point and axial drop below the chain.
struct PassOffsets {
    double lateral = 0.0;
    double drop = 0.0;
};

struct ChamferContact {
    double radius = 0.0; // q
    double drop = 0.0;   // w + c
};

// Finds where on the cone the chamfer's upper edge touches, and how far the tip hangs below the
// chain for that. A 90 degree cutter of 10 mm with a sharp tip, width 1 and clearance 0.5 touches
// at radius 1.5 with the tip 1.5 lower.
ChamferContact chamferContact(const Contour3DOperation& op, const Cutter& cutter)
{
    const double w = std::max(0.02, op.chamferWidth);
    double c = std::max(0.0, op.chamferTipClearance);
    const double limit = cutter.radius - 0.15;
    double q = cutter.tipRadius + (w + c) * cutter.tanHalfAngle;
    if (q > limit) {
        // When the contact would lie beyond the cone, clearance is given up first and the width is
        // kept. With the same cutter, width 4 and clearance 2 ask for radius 6; the limit of 4.85
        // cuts the clearance to 0.85. Width 5 cannot be met even with 0.05 and ends in the error
        // below.
        c = std::max(0.05, (limit - cutter.tipRadius) / cutter.tanHalfAngle - w);
        q = cutter.tipRadius + (w + c) * cutter.tanHalfAngle;
    }
    // Even the least tip clearance leaves the contact beyond the cone.
    if (!(q <= limit + 1e-9))
        throw std::runtime_error(
            "Chamfer width and tip clearance exceed the cutter's conical cutting diameter.");
    return {q, w + c};
}

// One point of the offset path. (dx, dy) is the unit travel direction at the chain point it came
// from, and (mx, my) the unit normal toward the offset side, which stays zero without
// compensation. The lead-in and lead-out are built from both.
struct OffsetPoint {
    geom::Point at;
    double dx = 1.0;
    double dy = 0.0;
    double mx = 0.0;
    double my = 0.0;
};

// The unit direction from a to b in XY, false when they coincide there.
bool unitXY(const geom::Point& a, const geom::Point& b, double& ux, double& uy)
{
    ux = b.x - a.x;
    uy = b.y - a.y;
    const double len = std::hypot(ux, uy);
    if (len <= 1e-6)
        return false;
    ux /= len;
    uy /= len;
    return true;
}

// Where a convex vertex's offset lies: the sharp corner where the offset
// lines of both segments meet, so nothing along the offset comes nearer
// than `lateral` to the chain (a point on the bisector cuts across the
// corner). Past four times the offset the corner is squared off instead,
// by two points on the line `lateral` out across the bisector. Empty when
// the vertex is not convex toward the offset side.
std::vector<geom::Point> convexCorner(const geom::Point& prev, const geom::Point& at,
                                      const geom::Point& next, int compensation, double lateral,
                                      double z)
{
    double u1x, u1y, u2x, u2y;
    if ((compensation != 1 && compensation != 2) || !(lateral > 0.0) || !unitXY(prev, at, u1x, u1y)
        || !unitXY(at, next, u2x, u2y))
        return {};
    // Compensation 1 offsets to the left of travel and 2 to the right. Multiplying by the side
    // lets one sign test and one pair of normals serve both.
    const double side = compensation == 1 ? 1.0 : -1.0;
    // The cross product is negative when the path turns away from the offset side, where the
    // offset lines have a gap to bridge. A straight run or a turn toward the offset side is left
    // to the caller.
    if (!(side * (u1x * u2y - u1y * u2x) < -1e-9))
        return {};
    const double n1x = -side * u1y, n1y = side * u1x;
    const double n2x = -side * u2y, n2y = side * u2x;
    const double cosTurn = n1x * n2x + n1y * n2y;
    constexpr double kMiterLimit = 4.0;
    // The corner lies lateral / cos(turn/2) from the vertex, and 1 + cosTurn is twice the square
    // of that cosine, so the test compares the stretch with 4.
    if (1.0 + cosTurn > 2.0 / (kMiterLimit * kMiterLimit)) {
        // For travel along +X turning to -Y with the offset on the left, the normals are (0, 1)
        // and (1, 0). A lateral of 3 gives k = 3 and puts the corner 3 mm out in both X and Y.
        const double k = lateral / (1.0 + cosTurn);
        return {geom::Point(at.x + k * (n1x + n2x), at.y + k * (n1y + n2y), z)};
    }
    // tan(turn / 4) along each offset line reaches the line across the bisector.
    const double cosHalf = std::sqrt(std::max(0.0, (1.0 + cosTurn) / 2.0));
    // This cannot be zero: only turns with cosTurn at or below -0.875 get here, so the sine is at
    // least 0.968 and the division is sound.
    const double sinHalf = std::sqrt(std::max(0.0, (1.0 - cosTurn) / 2.0));
    const double t = lateral * (1.0 - cosHalf) / sinHalf;
    return {geom::Point(at.x + lateral * n1x + t * u1x, at.y + lateral * n1y + t * u1y, z),
            geom::Point(at.x + lateral * n2x - t * u2x, at.y + lateral * n2y - t * u2y, z)};
}

// Offsets each chain point along its normal, or by one or two corner points at convex turns. The
// result can therefore be longer than the input, and on a closed chain its beginning is repeated
// at the end.
std::vector<OffsetPoint> offsetPoints(const std::vector<geom::Point>& p, bool closed,
                                      int compensation, const PassOffsets& offsets)
{
    const std::size_t n = p.size();
    std::vector<OffsetPoint> out;
    out.reserve(n + 8);
    // Where each input point's offsets begin in `out`; a squared corner has two.
    std::vector<std::size_t> first(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        first[i] = out.size();
        // Neighbours wrap round on a closed chain. On an open one an end point stands in for its
        // own missing neighbour, so its direction comes from its single segment.
        const geom::Point& prev = closed ? p[(i + n - 1) % n] : p[i == 0 ? 0 : i - 1];
        const geom::Point& next = closed ? p[(i + 1) % n] : p[i + 1 < n ? i + 1 : n - 1];
        double dx = next.x - prev.x;
        double dy = next.y - prev.y;
        double len = std::hypot(dx, dy);
        // When the path doubles back, both neighbours coincide and give no direction, so the
        // segment ahead is used instead.
        if (len < 1e-6 && i + 1 < n) {
            dx = p[i + 1].x - p[i].x;
            dy = p[i + 1].y - p[i].y;
            len = std::hypot(dx, dy);
        }
        if (len <= 1e-6) {
            dx = 1.0;
            dy = 0.0;
        } else {
            dx /= len;
            dy /= len;
        }
        OffsetPoint o;
        o.dx = dx;
        o.dy = dy;
        if (compensation == 1) {
            o.mx = -dy;
            o.my = dx;
        } else if (compensation == 2) {
            o.mx = dy;
            o.my = -dx;
        }
        const double z = p[i].z - offsets.drop;
        // The ends of an open chain have only one segment and so no corner to bridge.
        const bool inner = closed || (i > 0 && i + 1 < n);
        const std::vector<geom::Point> corner =
            inner ? convexCorner(prev, p[i], next, compensation, offsets.lateral, z)
                  : std::vector<geom::Point>{};
        if (corner.empty()) {
            o.at = geom::Point(p[i].x + offsets.lateral * o.mx, p[i].y + offsets.lateral * o.my, z);
            out.push_back(o);
        }
        for (const geom::Point& c : corner) {
            o.at = c;
            out.push_back(o);
        }
    }
    // The overlap below reads first[k + 1], which for the last point is this entry.
    first[n] = out.size();
    if (closed) {
        // Run on past the start so the loop closes cleanly.
        double covered = 0.0;
        std::size_t k = 0;
        // Repeats at least the first point, then goes on until 1.5 mm of the chain is covered or
        // one lap is complete. At 0.4 mm spacing five points are repeated, reaching 1.6 mm.
        do {
            if (k > 0)
                covered += p[k - 1].distanceTo3D(p[k]);
            // Corner points are copied with their group, so the overlap follows exactly the path
            // already cut.
            for (std::size_t j = first[k]; j < first[k + 1]; ++j)
                out.push_back(out[j]);
            ++k;
        } while (covered < 1.5 && k < n);
    }
    return out;
}

// Collects moves and is the exact guard on their number; generate makes only an estimate
// beforehand.
class MoveList {
public:
    void add(double x, double y, double z, bool rapid, bool plunge = false)
    {
        if (m_moves.size() >= kMaxGenerationMoves)
            throw std::runtime_error(
                "3D contour exceeds five million moves; reduce the passes or the geometry.");
        ToolpathMove m;
        m.position = geom::Point(x, y, z);
        m.rapid = rapid;
        m.isPlunge = plunge;
        m_moves.push_back(m);
    }
    bool empty() const { return m_moves.empty(); }
    // Needs a non-empty list, and the reference does not survive the next add.
    const MovePoint& last() const { return m_moves.back().position; }
    Toolpath take() { return std::move(m_moves); }

private:
    Toolpath m_moves;
};

double polylineLength(const std::vector<geom::Point>& p)
{
    double length = 0.0;
    for (std::size_t i = 1; i < p.size(); ++i)
        length += p[i - 1].distanceTo3D(p[i]);
    return length;
}

} // namespace

// Joins the elements end to end. A gap is not an error here: both of its ends stay in the list and
// the path crosses it in a straight line.
std::vector<geom::Point> extractPointsFromChain(const geom::GeometryChain& chain)
{
    std::vector<geom::Point> result;
    for (const geom::ChainElement& element : chain.elements) {
        std::vector<geom::Point> points = entityPoints(element.entity);
        if (points.empty())
            continue;
        if (element.reversed)
            std::reverse(points.begin(), points.end());
        if (result.empty()) {
            result = std::move(points);
            continue;
        }
        // A copy, because the insert below may move the storage that back() refers to.
        const geom::Point end = result.back();
        const double toLast = points.back().distanceTo3D(end);
        // If the far end of the piece is nearer to the path's end, and within 1 mm of it, the
        // piece is turned round whatever its flag said. The first piece has nothing to be compared
        // with and keeps its flagged direction.
        if (toLast < points.front().distanceTo3D(end) && toLast < 1.0)
            std::reverse(points.begin(), points.end());
        const bool joined = points.front().distanceTo3D(end) < 0.0001;
        result.insert(result.end(), points.begin() + (joined ? 1 : 0), points.end());
    }
    return result;
}

// Keeps the original points and divides longer segments evenly, so corners survive. A 1 mm segment
// at step 0.4 becomes three parts of 0.333 mm.
std::vector<geom::Point> resamplePoints(const std::vector<geom::Point>& points, double step)
{
    if (points.size() < 2)
        return points;
    std::vector<geom::Point> out{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        const geom::Point& a = points[i - 1];
        const geom::Point& b = points[i];
        const double d = a.distanceTo3D(b);
        if (d <= step || d < 1e-6) {
            out.push_back(b);
            continue;
        }
        const int n = std::max(1, static_cast<int>(std::ceil(d / step)));
        for (int k = 1; k <= n; ++k) {
            const double t = static_cast<double>(k) / n;
            out.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }
    }
    return out;
}

// Also divides the segment from the last point back to the first, without repeating the first
// point at the end.
std::vector<geom::Point> resampleClosedPoints(const std::vector<geom::Point>& points, double step)
{
    if (points.size() < 3)
        return points;
    std::vector<geom::Point> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const geom::Point& a = points[i];
        const geom::Point& b = points[(i + 1) % points.size()];
        out.push_back(a);
        const double d = a.distanceTo3D(b);
        if (!(d > step))
            continue;
        const int n = std::max(1, static_cast<int>(std::ceil(d / step)));
        // Stops before k = n, because the end of this segment is added as the start of the next
        // one.
        for (int k = 1; k < n; ++k) {
            const double t = static_cast<double>(k) / n;
            out.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }
    }
    return out;
}

void Contour3DGenerator::generate(std::shared_ptr<Contour3DOperation> operation,
                                  std::shared_ptr<Tool> cutter)
{
    if (!operation || !cutter)
        return;
    Contour3DOperation& op = *operation;
    // Nothing to cut: an old path must not stay behind looking current.
    op.toolpath.clear();
    if (op.chains.empty())
        return;

    const bool chamfer = op.method == 2 || op.method == 3;
    const Cutter tool = cutterValues(*cutter);
    ChamferContact contact;
    // Fails before any chain is processed if the chamfer does not suit the cutter.
    if (chamfer)
        contact = chamferContact(op, tool);
    const std::vector<double> passes = passValues(op);

    MoveList moves;
    bool havePrevious = false;
    double previousClearance = 0.0;
    double lastClearance = op.clearanceHeight;
    double leadEndX = 0.0;
    double leadEndY = 0.0;
    for (const geom::GeometryChain& chain : op.chains) {
        std::vector<geom::Point> polyline = extractPointsFromChain(chain);
        if (polyline.size() < 2)
            continue;
        // Ends less than 0.5 mm apart count as closed even without the flag.
        const bool closed =
            chain.isClosed || polyline.front().distanceTo3D(polyline.back()) < 0.5;
        // The duplicate end point is removed because closed chains are treated as cyclic. A wider
        // gap keeps both points, and resampling closes it with a segment of its own.
        if (closed && polyline.size() >= 3
            && polyline.front().distanceTo3D(polyline.back()) < 0.2)
            polyline.pop_back();
        const double length = polylineLength(polyline);
        // Estimates the moves before the resampled points are allocated. 1000 mm with 10 passes
        // comes to 25,000. The negated comparison also rejects a length that is infinite or not a
        // number.
        if (!(length / kStep * static_cast<double>(std::max<std::size_t>(passes.size(), 1))
              <= static_cast<double>(kMaxGenerationMoves)))
            throw std::runtime_error(
                "3D contour exceeds five million moves; reduce the passes or the geometry.");
        const std::vector<geom::Point> p =
            closed ? resampleClosedPoints(polyline, kStep) : resamplePoints(polyline, kStep);
        if (p.size() < 2)
            continue;

        double zMax = p.front().z;
        for (const geom::Point& q : p)
            zMax = std::max(zMax, q.z);
        // The set heights are raised where needed to stay 5 mm and 15 mm above the chain's highest
        // point, so a chain lying high in space is still cleared.
        const double retract = std::max(op.retractHeight, zMax + 5.0);
        const double clearance = std::max(op.clearanceHeight, zMax + 15.0);

        for (double v : passes) {
            PassOffsets offsets;
            if (chamfer) {
                // The drop places the tip so that the cone meets the chain at contact.radius; the
                // lateral then has to be that same radius, not the full cutter radius used for
                // plain contours.
                offsets.drop = op.stockToLeaveFloors + contact.drop;
                offsets.lateral = op.compensation == 0 ? v : contact.radius + v;
            } else {
                offsets.drop = op.stockToLeaveFloors;
                offsets.lateral = op.compensation == 0 ? v : tool.radius + v;
            }
            const std::vector<OffsetPoint> o = offsetPoints(p, closed, op.compensation, offsets);
            const OffsetPoint& f = o.front();
            const OffsetPoint& g = o.back();
            const bool side = op.compensation != 0;
            // The lead-in starts 2 mm before the first point and, with compensation, 1 mm farther
            // out on the offset side, so the plunge lands clear of the finished wall. For travel
            // along +X offset to the left, that is (-2, +1) from the first point; the lead-out
            // ends at (+2, +1) from the last.
            const double lx = f.at.x - 2.0 * f.dx + (side ? f.mx : 0.0);
            const double ly = f.at.y - 2.0 * f.dy + (side ? f.my : 0.0);
            const double ex = g.at.x + 2.0 * g.dx + (side ? g.mx : 0.0);
            const double ey = g.at.y + 2.0 * g.dy + (side ? g.my : 0.0);

            if (havePrevious) {
                // Up to the higher of the two clearances before any sideways
                // travel, so a lower chain is never reached by a diagonal drop.
                const double travel = std::max(previousClearance, clearance);
                // Rises straight up from where the previous pass ended before it moves sideways.
                moves.add(leadEndX, leadEndY, travel, true);
                moves.add(lx, ly, travel, true);
            } else {
                moves.add(lx, ly, clearance, true);
            }
            // Comes down in stages: rapid to the retract plane and to feedHeight above the cut,
            // then at feed to the depth of the first point.
            moves.add(lx, ly, retract, true);
            moves.add(lx, ly, f.at.z + op.feedHeight, true);
            moves.add(lx, ly, f.at.z, false, true);
            // The first of these moves is the lead-in itself, from the plunge position to the
            // path.
            for (const OffsetPoint& q : o)
                moves.add(q.at.x, q.at.y, q.at.z, false);
            moves.add(ex, ey, g.at.z, false);
            moves.add(ex, ey, retract, true);

            havePrevious = true;
            previousClearance = clearance;
            lastClearance = clearance;
            leadEndX = ex;
            leadEndY = ey;
        }
    }
    if (!moves.empty()) {
        // Never down from a high chain's retract to a lower clearance plane.
        const geom::Point last = moves.last();
        moves.add(last.x, last.y, std::max(op.clearanceHeight, lastClearance), true);
    }
    // Assigned only at the end, so an exception on the way leaves the operation with an empty
    // toolpath rather than a partial one.
    op.toolpath = moves.take();
}

} // namespace cam

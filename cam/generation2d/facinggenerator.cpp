/*
 * Builds the facing toolpath in three layers. The generator turns the operation into pass
 * settings, a descending list of depth levels and a list of rectangles; emitLevel works out the
 * points of one rectangle at one level; Emitter turns those points into rapid, plunge and feed
 * moves. Each rectangle gets its own Emitter, so it is finished at all levels before the next one
 * begins. Moves gather in a local list that reaches the operation only at the end, so a failure
 * part way leaves no partial toolpath behind.
 */
#include "cam/generation2d/facinggenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include <Standard_Failure.hxx>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/mill2dheights.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;

const char* const kTooManyMoves =
    "Facing exceeds five million moves; reduce the area or the number of levels.";

// Points of a chain in travel order; facing only needs their bounding box.
std::vector<geom::Point> chainToPoints(const geom::GeometryChain& chain)
{
    std::vector<geom::Point> pts;
    auto addSkippable = [&pts](const geom::Point& p) {
        // Drops a point that nearly repeats the previous one, as happens where one element ends
        // and the next begins.
        if (!pts.empty() && pts.back().distanceTo3D(p) <= 1e-4)
            return;
        pts.push_back(p);
    };
    for (const geom::ChainElement& element : chain.elements) {
        const bool rev = element.reversed;
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, geom::Line>) {
                    addSkippable(rev ? e.end : e.start);
                    pts.push_back(rev ? e.start : e.end);
                } else if constexpr (std::is_same_v<T, geom::Circle>) {
                    const geom::Point& c = e.center;
                    addSkippable(geom::Point(c.x + e.radius, c.y, c.z));
                    // Step 64 returns to the start angle, so the ring is closed with 65 points.
                    // Reversal is ignored because it would not change the bounding box.
                    for (int i = 1; i <= 64; ++i) {
                        const double a = 2.0 * kPi * i / 64.0;
                        pts.emplace_back(c.x + e.radius * std::cos(a), c.y + e.radius * std::sin(a),
                                         c.z);
                    }
                } else if constexpr (std::is_same_v<T, geom::Arc>) {
                    // Aims at chords of about 0.1 along the arc. A quarter turn of radius 10 is
                    // 15.708 long, which gives 158 steps; short arcs still get 32.
                    const double steps = std::ceil(std::abs(e.endAngle - e.startAngle) * e.radius / 0.1);
                    // Guard the count against wild radii read from a file.
                    const int n = std::isfinite(steps) ? static_cast<int>(std::clamp(steps, 32.0, 100000.0)) : 32;
                    addSkippable(rev ? e.endPoint() : e.startPoint());
                    for (int i = 1; i <= n; ++i) {
                        const double t = static_cast<double>(i) / n;
                        pts.push_back(e.pointAt(rev ? 1.0 - t : t));
                    }
                } else if constexpr (std::is_same_v<T, geom::Spline>) {
                    // The visited entity is const, so the reversal is done on a copy.
                    geom::Spline copy = e;
                    if (rev)
                        copy.reverse();
                    for (const geom::Point& p : copy.samplePoints(-1))
                        addSkippable(p);
                } else if constexpr (std::is_same_v<T, geom::Ellipse>) {
                    std::vector<geom::Point> samples = e.samplePoints(64);
                    if (rev)
                        std::reverse(samples.begin(), samples.end());
                    for (const geom::Point& p : samples)
                        addSkippable(p);
                }
            },
            element.entity);
    }
    return pts;
}

// Filled by brace lists in the order x0, x1, y0, y1, so the member order must not change.
struct Box {
    double x0, x1, y0, y1;
};

// Appends the moves for the pass points of one area and remembers where the
// cutter is.
class Emitter {
public:
    Emitter(Toolpath& moves, const Operation& op, int style)
        : m_moves(moves), m_op(op), m_style(style)
    {
    }

    // Chooses how to reach the start of a pass. The first start of an area comes down from
    // clearance height, a start at the depth already reached is fed to directly, and any other
    // start goes through the retract height.
    void passStart(const geom::Point& p)
    {
        if (!m_started) {
            rapid(p.x, p.y, m_op.clearanceHeight);
            if (m_op.feedHeight < m_op.clearanceHeight)
                rapid(p.x, p.y, m_op.feedHeight);
            plunge(p);
        } else if (std::abs(p.z - m_last.z) <= 0.001 && m_style != 1) {
            // Links neighbouring passes through the material. Style 1 is excluded because its
            // passes all run the same way, so the link would lead back across the whole area.
            feed(p);
        } else {
            // Lifts straight up at the old position before travelling sideways, so that the rapid
            // move does not drag through stock.
            rapid(m_last.x, m_last.y, m_op.retractHeight);
            rapid(p.x, p.y, m_op.retractHeight);
            if (m_op.feedHeight < m_op.retractHeight)
                rapid(p.x, p.y, m_op.feedHeight);
            plunge(p);
        }
        m_last = p;
        m_started = true;
    }

    void point(const geom::Point& p)
    {
        feed(p);
        m_last = p;
        m_started = true;
    }

    bool started() const { return m_started; }
    const geom::Point& last() const { return m_last; }

private:
    void append(const ToolpathMove& m)
    {
        // Checked before each append, so the list stops at the limit instead of growing until
        // memory runs out.
        if (m_moves.size() >= kMaxGenerationMoves)
            throw std::runtime_error(kTooManyMoves);
        m_moves.push_back(m);
    }
    void rapid(double x, double y, double z)
    {
        ToolpathMove m;
        m.position = geom::Point(x, y, z);
        m.rapid = true;
        append(m);
    }
    void plunge(const geom::Point& p)
    {
        ToolpathMove m;
        m.position = geom::Point(p.x, p.y, p.z);
        m.isPlunge = true;
        append(m);
    }
    void feed(const geom::Point& p)
    {
        ToolpathMove m;
        m.position = geom::Point(p.x, p.y, p.z);
        append(m);
    }

    // One list shared by the emitters of all areas, so the move limit counts the whole operation
    // and not a single area.
    Toolpath& m_moves;
    const Operation& m_op;
    int m_style;
    // Starts false for each area, which forces the first approach to come from clearance height.
    bool m_started = false;
    geom::Point m_last;
};

// Operation values already converted to lengths from the cutter diameter, and shared unchanged by
// all areas and levels.
struct PassSettings {
    int style = 0;
    bool alongY = false;
    double radius = 0.0;
    double stepover = 0.0;
    double across = 0.0;
    double along = 0.0;
    double approach = 0.0;
    double exit = 0.0;
};

// Passes are worked out in (u, v): u along the passes, v across them.
void emitLevel(Emitter& out, const Box& box, double z, const PassSettings& s)
{
    const double u0 = s.alongY ? box.y0 : box.x0;
    const double u1 = s.alongY ? box.y1 : box.x1;
    const double v0 = s.alongY ? box.x0 : box.y0;
    const double v1 = s.alongY ? box.x1 : box.y1;
    // Swaps the axes back, so the code below handles both directions without further cases. The
    // swap also mirrors the turning sense of rings and spirals.
    auto at = [&](double u, double v) {
        return s.alongY ? geom::Point(v, u, z) : geom::Point(u, v, z);
    };

    // Rectangular rings from the outside in, each side moving inward by one stepover per ring. A
    // 100 by 60 box with no overlap and stepover 25 gives rings of 100 by 60 and 50 by 10, then
    // ends at the centre.
    if (s.style == 3) {
        double ua = u0 - s.along;
        double ub = u1 + s.along;
        double va = v0 - s.along;
        double vb = v1 + s.along;
        bool first = true;
        auto push = [&](const geom::Point& p) {
            if (first)
                out.passStart(p);
            else
                out.point(p);
            first = false;
        };
        while (true) {
            // The negated comparisons also stop on NaN. A box without width or height at this
            // point yields no move at all.
            if (!(ub > ua) || !(vb > va))
                return;
            push(at(ua, va));
            push(at(ub, va));
            push(at(ub, vb));
            push(at(ua, vb));
            ua += s.stepover;
            ub -= s.stepover;
            va += s.stepover;
            vb -= s.stepover;
            if (!(ub > ua) || !(vb > va)) {
                push(at((u0 + u1) / 2.0, (v0 + v1) / 2.0));
                return;
            }
            push(at(ua, va));
        }
    }

    // Spiral from the rim to the centre, the radius falling evenly to zero.
    if (s.style == 4) {
        const double cu = (u0 + u1) / 2.0;
        const double cv = (v0 + v1) / 2.0;
        // Half the diagonal, so that the spiral reaches the corners.
        const double rmax = std::hypot(u1 - u0, v1 - v0) / 2.0 + s.along;
        if (!(rmax > 0.0)) {
            out.passStart(at(cu, cv));
            return;
        }
        // Rounding up keeps the distance between turns at or below the stepover. An 80 by 60 box
        // without overlap has a radius of 50; with stepover 20 that is 2.5, so 3 turns about 16.7
        // apart.
        const double turns = std::ceil(rmax / s.stepover);
        // Tested while still a double, because converting a huge or NaN value to an integer is
        // undefined. The negated form refuses NaN too.
        if (!(turns * 64.0 <= static_cast<double>(kMaxGenerationMoves)))
            throw std::runtime_error(kTooManyMoves);
        const long long m = 64LL * static_cast<long long>(turns);
        for (long long i = 0; i <= m; ++i) {
            const double theta = 2.0 * kPi * static_cast<double>(i) / 64.0;
            const double r = (1.0 - static_cast<double>(i) / static_cast<double>(m)) * rmax;
            const geom::Point p = at(cu + r * std::cos(theta), cv + r * std::sin(theta));
            if (i == 0)
                out.passStart(p);
            else
                out.point(p);
        }
        return;
    }

    // Straight passes (styles 0, 1, 2 and any unknown value).
    std::vector<double> positions;
    // Centre lines of the outermost passes, placed so that the cutter edge passes the box edge by
    // the across overlap. For a box from 0 to 100, radius 10 and overlap 5 they lie at 5 and 95.
    const double p0 = v0 + s.radius - s.across;
    const double p1 = v1 - s.radius + s.across;
    if (s.style != 2 && p0 < p1) {
        // Passes are spread evenly instead of leaving a narrow last one. From 5 to 95 with
        // stepover 12 there are 8 gaps, hence 9 passes 11.25 apart. As p0 is below p1 there are at
        // least two, so the division by n - 1 holds.
        const double count = std::ceil((p1 - p0) / s.stepover) + 1.0;
        if (!(count <= static_cast<double>(kMaxGenerationMoves)))
            throw std::runtime_error(kTooManyMoves);
        const int n = static_cast<int>(count);
        for (int i = 0; i < n; ++i)
            positions.push_back(p0 + i * (p1 - p0) / (n - 1));
    } else {
        // Style 2, or a box too narrow for two passes, gets a single pass along the middle.
        positions.push_back((v0 + v1) / 2.0);
    }
    const double us = u0 - s.along;
    const double ue = u1 + s.along;
    const std::size_t n = positions.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Style 1 cuts each pass in the same direction; the others alternate.
        const bool forward = s.style == 1 || i % 2 == 0;
        double start = forward ? us : ue;
        double end = forward ? ue : us;
        const double outward = forward ? -1.0 : 1.0; // away from the box at the pass start
        // On the first pass the approach distance replaces the along overlap. With u0 at 0,
        // overlap 10 and approach 15, the start moves from -10 to -15. The last pass does the same
        // with the exit distance, and each level repeats both.
        if (i == 0)
            start += outward * (s.approach - s.along);
        if (i + 1 == n)
            end -= outward * (s.exit - s.along);
        out.passStart(at(start, positions[i]));
        out.point(at(end, positions[i]));
    }
}

} // namespace

void FacingGenerator::generate(std::shared_ptr<FacingOperation> op, std::shared_ptr<Tool> tool,
                               const Stock& stock)
{
    if (!op || !tool)
        throw std::runtime_error("Facing requires an operation and cutter.");
    // Cleared before anything can throw, so a failed run does not leave the previous toolpath in
    // place.
    op->toolpath.clear();
    try {
        resolveMill2DZ(*op);
        validateMill2DHeights(*op, *tool);

        const double d = tool->diameter;
        PassSettings s;
        s.style = op->style;
        s.radius = d / 2.0;
        // Here the percentage is used as a fraction: 0.6 with a diameter of 20 gives 12. The
        // values below are divided by 100. The floor of 0.1 keeps the ring loop advancing and is
        // also the result for NaN.
        s.stepover = std::max(0.1, d * op->stepoverPercentage);
        s.across = d * op->acrossOverlap / 100.0;
        s.along = d * op->alongOverlap / 100.0;
        s.approach = d * op->approachDistance / 100.0;
        s.exit = d * op->exitDistance / 100.0;
        const double bottom = op->depth + op->stockToLeave;

        std::vector<double> levels;
        if (op->useDepthCuts && op->maxRoughingStepDown > 0.001) {
            // Refuses too many levels before the loop runs; written negated so that NaN is refused
            // as well.
            if (!((op->topOfStock - bottom) / op->maxRoughingStepDown <= kMaxGenerationLevels))
                throw std::runtime_error(
                    "Facing would need more than 100,000 depth levels; increase the step down.");
            double z = op->topOfStock;
            // The tolerance prevents an extra sliver level from rounding. From 0 down to -5 in
            // steps of 2 the levels are -2, -4 and -5.
            while (z > bottom + 0.001) {
                z = std::max(bottom, z - op->maxRoughingStepDown);
                levels.push_back(z);
            }
        }
        // Reached without depth cuts, with a tiny step down, or when the top is not above the
        // bottom.
        if (levels.empty())
            levels.push_back(bottom);

        double a = op->passAngle;
        if (std::isfinite(a)) {
            a = std::fmod(a, 360.0);
            if (a > 180.0)
                a -= 360.0;
            else if (a <= -180.0)
                a += 360.0;
        }
        // The angle only selects an axis: 270 folds to -90 and runs along Y, while 30 and exactly
        // 45 run along X. A non-finite angle fails the comparison and also gives X.
        s.alongY = std::abs(std::abs(a) - 90.0) < 45.0;

        // The stock block starts at its origin corner; a cylinder is centred on its axis.
        Box stockBox;
        if (stock.method == 2) {
            const double r = stock.finalDiameter() / 2.0;
            stockBox = {stock.xOrigin - r, stock.xOrigin + r, stock.yOrigin - r, stock.yOrigin + r};
        } else {
            const double x0 = stock.xOrigin - stock.offsetXMinus;
            const double y0 = stock.yOrigin - stock.offsetYMinus;
            stockBox = {x0, x0 + stock.finalXLength(), y0, y0 + stock.finalYLength()};
        }

        std::vector<Box> areas;
        for (const geom::GeometryChain& chain : op->chains) {
            const std::vector<geom::Point> pts = chainToPoints(chain);
            // A chain without usable extent, such as one holding only a point entity, faces the
            // whole stock.
            if (pts.size() < 2) {
                areas.push_back(stockBox);
                continue;
            }
            Box b{pts[0].x, pts[0].x, pts[0].y, pts[0].y};
            for (const geom::Point& p : pts) {
                b.x0 = std::min(b.x0, p.x);
                b.x1 = std::max(b.x1, p.x);
                b.y0 = std::min(b.y0, p.y);
                b.y1 = std::max(b.y1, p.y);
            }
            areas.push_back(b);
        }
        if (areas.empty())
            areas.push_back(stockBox);

        Toolpath moves;
        for (const Box& box : areas) {
            Emitter out(moves, *op, s.style);
            for (double z : levels)
                emitLevel(out, box, z, s);
            if (out.started()) {
                // This final retract bypasses the Emitter, so it needs its own limit check.
                if (moves.size() >= kMaxGenerationMoves)
                    throw std::runtime_error(kTooManyMoves);
                ToolpathMove m;
                m.position = geom::Point(out.last().x, out.last().y, op->clearanceHeight);
                m.rapid = true;
                moves.push_back(m);
            }
        }
        op->toolpath = std::move(moves);
        // Cleared only on success, so a failed operation keeps whatever state it had.
        op->isDirty = false;
    } catch (const Standard_Failure& failure) {
        op->toolpath.clear();
        // Only kernel failures are reworded; the runtime errors thrown above pass through with
        // their own text.
        throw std::runtime_error(std::string("Facing failed in the geometry kernel: ")
                                 + failure.GetMessageString());
    }
}

} // namespace cam

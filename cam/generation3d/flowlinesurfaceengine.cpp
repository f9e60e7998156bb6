/*
 * Turns picked CAD faces into a finishing toolpath by sampling rows of surface points and
 * offsetting each to a tool-tip position. For each face the passes follow one surface parameter
 * and step across the other; rows are refined to tolerance, cut at trim and depth limits, and
 * collected as strokes. The strokes are then ordered and linked into moves, whereas a spiral
 * writes its moves directly. Fixture and gouge checks run on the complete list, and the operation
 * receives its new toolpath only after both have passed.
 */
#include "cam/generation3d/flowlinegenerator.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pnt2d.hxx>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "cam/generation3d/flowlinelinking.h"
#include "cam/generation3d/flowlineplanar.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kMaxSamples = 20000000;
constexpr std::size_t kMaxStrokes = 2000000;
constexpr int kMaxBisection = 18;

// Kept per thread, so the figures must be read on the thread that ran the engine. A run that
// throws while sampling leaves them at their defaults.
thread_local flowline::EngineStats gStats;

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// An invalid sample is either outside the trim, with its point left at the origin, or outside the
// depth range. Its point must not enter a path.
struct Sample {
    geom::Point point = geom::Point(0.0, 0.0, 0.0);
    bool valid = false;
};

bool finite(const geom::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double distance3D(const geom::Point& a, const geom::Point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

QString mm(double value) { return QString::number(value, 'f', 3); }

// The state of one engine call shared by the sampling steps.
struct Engine {
    // Both are held by reference and must outlive the engine. Changes to them after construction
    // are seen by the next sample.
    const FlowlineOperation& op;
    const flowline::LinkContext& link;
    double R = 0.0;
    double r = 0.0;
    double maxSegment = 0.1;
    std::size_t samples = 0;
    std::size_t cancelCounter = 0;
    std::vector<flowline::Stroke> strokes;
    // Points of the stroke being built, in travel order. It must be flushed before passRow or
    // faceIndex changes, because those label the stroke when it is stored.
    std::vector<geom::Point> run;

    // Per face.
    const BRepAdaptor_Surface* surface = nullptr;
    // Like the surface, this points at a local of the face loop, so it has to be set again for
    // each face before sampling.
    const BRepTopAdaptor_FClass2d* classifier = nullptr;
    bool faceReversed = false;
    double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
    bool alongU = true;
    int passRow = 0;
    std::size_t faceIndex = 0;

    Engine(const FlowlineOperation& operation, const flowline::LinkContext& context) : op(operation), link(context) {}

    // Maps a, the fraction along a pass, and b, the fraction across the passes, to surface
    // parameters. With alongU and u from 0 to 4, a = 0.25 gives u = 1; otherwise a drives v.
    // alongU and the bounds must be set first.
    gp_Pnt2d uvAt(double a, double b) const
    {
        if (alongU)
            return gp_Pnt2d(uMin + a * (uMax - uMin), vMin + b * (vMax - vMin));
        return gp_Pnt2d(uMin + b * (uMax - uMin), vMin + a * (vMax - vMin));
    }

    // Reads the untrimmed surface, so it also works where the face has a hole.
    double surfaceZ(double a, double b) const
    {
        const gp_Pnt2d uv = uvAt(a, b);
        return surface->Value(uv.X(), uv.Y()).Z();
    }

    // Gives the tool-tip position for one surface point. Points outside the trim return early, so
    // singular or downward spots there do no harm; inside it they stop the run, even at heights
    // beyond the depth range.
    Sample sampleAt(double a, double b)
    {
        ++samples;
        if (samples >= kMaxSamples)
            fail("Flowline sampling limit exceeded; increase stepover/tolerance or split the selected area.");
        flowline::checkCancel(link, cancelCounter);
        const gp_Pnt2d uv = uvAt(a, b);
        const TopAbs_State state = classifier->Perform(uv, Standard_True);
        if (state != TopAbs_IN && state != TopAbs_ON)
            return Sample();
        gp_Pnt p;
        gp_Vec du, dv;
        surface->D1(uv.X(), uv.Y(), p, du, dv);
        gp_Vec n = du.Crossed(dv);
        if (faceReversed)
            n.Reverse();
        // planarTipLimits makes the same flip for planes. If only one of them did, the fitted
        // depth would belong to the other side of the face.
        if (op.flowOffset == 1)
            n.Reverse();
        if (!(n.Magnitude() > 1e-10))
            fail("Surface singularity encountered; split/reselect this face.");
        n.Normalize();
        if (n.Z() < -1e-7)
            fail("Undercut/downward-facing surface is not accessible to 3-axis Flowline.");
        // Only the flat part of the cutter, R - r, needs this extra sideways shift. On a level
        // face the normal has no horizontal direction, so the shift is zero and a division by zero
        // is avoided.
        const double h = std::hypot(n.X(), n.Y());
        const double k = h > 1e-10 ? (R - r) / h : 0.0;
        const double lift = r + op.stockToLeave;
        Sample s;
        // With normal (0.6, 0, 0.8) and no allowance, a ball of R = r = 5 moves by x + 3 and z + 4
        // - 5 = -1. A flat cutter of R = 5 has r = 0 and k = 5 / 0.6, so it moves by x + 5 and z +
        // 0.
        s.point = geom::Point(p.X() + lift * n.X() + k * n.X(), p.Y() + lift * n.Y() + k * n.Y(),
                              p.Z() + lift * n.Z() - r);
        if (!finite(s.point))
            fail("Invalid surface derivative/cutter offset.");
        s.valid = s.point.z >= op.depth - 1e-7 && s.point.z <= op.topOfStock + 1e-7;
        return s;
    }

    // A run of fewer than two points holds no cutting move and is dropped. Thinning may use half
    // the chord tolerance; refineSpan spends the other half.
    void flushStroke()
    {
        if (run.size() >= 2) {
            if (strokes.size() >= kMaxStrokes)
                fail("Flowline stroke limit exceeded.");
            strokes.push_back({flowline::simplify(run, op.chordTolerance / 2.0), passRow, faceIndex});
        }
        run.clear();
    }

    // Halves a span until it is straight and short enough, adding its end points to the run. The
    // left half goes first, so points arrive in travel order. Parameters may also fall from t0 to
    // t1, as they do on a backward row.
    void refineSpan(double t0, const Sample& s0, double t1, const Sample& s1, int depth, double b)
    {
        const double tm = (t0 + t1) / 2.0;
        const Sample sm = sampleAt(tm, b);
        const bool allValid = s0.valid && s1.valid && sm.valid;
        // Mixed validity means that a trim or depth limit lies inside the span, so halving closes
        // in on it. A span with three invalid samples is not split any further.
        const bool sameValidity = s0.valid == s1.valid && s1.valid == sm.valid;
        bool split = !sameValidity;
        if (allValid) {
            const geom::Point mid((s0.point.x + s1.point.x) / 2.0, (s0.point.y + s1.point.y) / 2.0,
                                  (s0.point.z + s1.point.z) / 2.0);
            // The midpoint must lie within half the chord tolerance of the chord, and the chord
            // may not exceed 1.5 times the segment length, for example 0.15 at 0.1.
            split = distance3D(sm.point, mid) > op.chordTolerance / 2.0
                 || distance3D(s0.point, s1.point) > 1.5 * maxSegment;
        }
        if (split && depth < kMaxBisection) {
            refineSpan(t0, s0, tm, sm, depth + 1, b);
            refineSpan(tm, sm, t1, s1, depth + 1, b);
            return;
        }
        // Running out of halvings is an error only for a span that is valid throughout. A span
        // across a limit ends here normally, narrowed to 1/262144 of its first width.
        if (split && allValid)
            fail("Cutter path tolerance could not be resolved; no partial path retained.");
        // The stroke ends at the last valid point, so the next valid span starts a new one and no
        // feed crosses the gap.
        if (!allValid) {
            flushStroke();
            return;
        }
        // Neighbouring spans share an end point, so the start is stored only for the first span of
        // a run.
        if (run.empty())
            run.push_back(s0.point);
        run.push_back(s1.point);
    }

    void addCrossing(const gp_Pnt2d& p, std::vector<double>& params) const
    {
        const double t = alongU ? (p.X() - uMin) / (uMax - uMin) : (p.Y() - vMin) / (vMax - vMin);
        // The ends 0 and 1 are already in the regular grid, so only crossings strictly between
        // them are added.
        if (t > 0.0 && t < 1.0)
            params.push_back(t);
    }

    // Samples one row and stores its strokes. Rows run from 0 to passes inclusive, so 4 passes
    // give 5 rows at b = 0, 0.25, 0.5, 0.75 and 1, and both borders are covered.
    void passRowStrokes(const TopoDS_Face& face, int k, int passes, int segments, bool reversedOrder)
    {
        passRow = k;
        double b = static_cast<double>(k) / passes;
        if (reversedOrder)
            b = 1.0 - b;
        // Either setting alone turns the row round, and both together cancel out. Zigzag then
        // turns every odd row once more, so rows 0, 1, 2 run forward, backward, forward when the
        // side is not flipped.
        const bool sideFlip = (op.flowStart == 1) != !op.climbMilling;
        const bool zigzagOdd = op.cuttingStyle == 1 && (k % 2) == 1;
        const bool backwards = sideFlip != zigzagOdd;

        std::vector<double> params;
        params.reserve(static_cast<std::size_t>(segments) + 8);
        for (int i = 0; i <= segments; ++i)
            params.push_back(static_cast<double>(i) / segments);

        // Where the iso line crosses the trim boundary, so strokes end there.
        const gp_Pnt2d a = uvAt(0.0, b);
        const gp_Pnt2d bEnd = uvAt(1.0, b);
        const double length = a.Distance(bEnd);
        if (length > 0.0) {
            Handle(Geom2d_Line) line = new Geom2d_Line(a, gp_Dir2d(bEnd.X() - a.X(), bEnd.Y() - a.Y()));
            // The line has a unit direction, so its parameter is the distance in parameter space
            // and the row spans 0 to length.
            Handle(Geom2d_TrimmedCurve) iso = new Geom2d_TrimmedCurve(line, 0.0, length);
            for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
                const TopoDS_Edge edge = TopoDS::Edge(it.Current());
                double first = 0.0, last = 0.0;
                Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
                if (pcurve.IsNull())
                    fail("Trim edge has no surface parameter curve; repair the CAD face.");
                if (!(last - first > 1e-12))
                    continue;
                Handle(Geom2d_TrimmedCurve) trimmed = new Geom2d_TrimmedCurve(pcurve, first, last);
                Geom2dAPI_InterCurveCurve inter(iso, trimmed, 1e-9);
                for (int i = 1; i <= inter.NbPoints(); ++i)
                    addCrossing(inter.Point(i), params);
                // A trim edge that lies along the row gives an overlap instead of a point. Both of
                // its ends matter, since validity may change at either.
                for (int i = 1; i <= inter.NbSegments(); ++i) {
                    Handle(Geom2d_Curve) c1, c2;
                    inter.Segment(i, c1, c2);
                    if (c1.IsNull())
                        continue;
                    addCrossing(c1->Value(c1->FirstParameter()), params);
                    addCrossing(c1->Value(c1->LastParameter()), params);
                }
            }
        }
        std::sort(params.begin(), params.end());
        std::vector<double> kept;
        kept.reserve(params.size());
        for (double t : params) {
            // A crossing that falls on a grid value, or one found on two edges meeting at a
            // corner, would otherwise create a span of no width.
            if (kept.empty() || std::abs(t - kept.back()) > 1e-12)
                kept.push_back(t);
        }
        if (backwards)
            std::reverse(kept.begin(), kept.end());

        for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
            const Sample s1 = sampleAt(kept[i + 1], b);
            const Sample s0 = sampleAt(kept[i], b);
            refineSpan(kept[i], s0, kept[i + 1], s1, 0, b);
        }
        // Closes the row, so that a run cannot continue into the next one.
        flushStroke();
    }
};

// Estimates the longest extent of the face in one direction, as the largest derivative on a 17 by
// 17 grid times the parameter range. For a cylinder of radius 10 with a full turn in u this is 10
// * 6.283 = 62.83.
double gridLength(const BRepAdaptor_Surface& surface, const Engine& e, bool alongParameter)
{
    // alongParameter true: the parameter the passes follow.
    const bool useU = alongParameter == e.alongU;
    double best = 0.0;
    for (int i = 0; i <= 16; ++i) {
        for (int j = 0; j <= 16; ++j) {
            const gp_Pnt2d uv = e.uvAt(i / 16.0, j / 16.0);
            gp_Pnt p;
            gp_Vec du, dv;
            surface.D1(uv.X(), uv.Y(), p, du, dv);
            const double value = useU ? du.Magnitude() * (e.uMax - e.uMin) : dv.Magnitude() * (e.vMax - e.vMin);
            // Returned at once because std::max would silently drop a NaN; the caller tests for a
            // finite value.
            if (!std::isfinite(value))
                return value;
            best = std::max(best, value);
        }
    }
    return best;
}

} // namespace

namespace flowline {

// Keeps the end points and, between two kept points, the one farthest from their chord as long as
// it is off by more than the tolerance. An explicit stack replaces recursion, so long runs cannot
// exhaust the call stack. At tolerance 0.005, a middle point 0.004 off the chord is dropped.
std::vector<geom::Point> simplify(const std::vector<geom::Point>& points, double tolerance)
{
    const std::size_t n = points.size();
    if (n < 3)
        return points;
    std::vector<bool> keep(n, false);
    keep.front() = true;
    keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        const geom::Point& a = points[i];
        const geom::Point& b = points[j];
        const double abx = b.x - a.x, aby = b.y - a.y, abz = b.z - a.z;
        const double len2 = abx * abx + aby * aby + abz * abz;
        double worst = -1.0;
        std::size_t worstIndex = j;
        for (std::size_t m = i + 1; m < j; ++m) {
            const geom::Point& p = points[m];
            double t = 0.0;
            // When both ends coincide, as on a closed run, there is no direction to project on,
            // and t = 0 measures the distance to that point.
            if (len2 > 1e-20)
                t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby + (p.z - a.z) * abz) / len2, 0.0, 1.0);
            const double dx = p.x - (a.x + t * abx);
            const double dy = p.y - (a.y + t * aby);
            const double dz = p.z - (a.z + t * abz);
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d > worst) {
                worst = d;
                worstIndex = m;
            }
        }
        if (worstIndex < j && worst > tolerance) {
            keep[worstIndex] = true;
            stack.push_back({i, worstIndex});
            stack.push_back({worstIndex, j});
        }
    }
    std::vector<geom::Point> out;
    for (std::size_t m = 0; m < n; ++m) {
        if (keep[m])
            out.push_back(points[m]);
    }
    return out;
}

EngineStats lastEngineStats() { return gStats; }

} // namespace flowline

// Needs non-null pointers. A failure leaves by exception with the toolpath not yet assigned, but
// depth and stock top may already have been overwritten by the fitting.
void FlowlineGenerator::generateTrimmedSurfaceFlowline(std::shared_ptr<FlowlineOperation> opPtr,
                                                       std::shared_ptr<Tool> toolPtr,
                                                       const std::function<bool()>& keepGoing)
{
    gStats = flowline::EngineStats();
    FlowlineOperation& op = *opPtr;
    const Tool& tool = *toolPtr;
    const int type = static_cast<int>(tool.type);

    if (!tool.cuttingProfile.isEmpty())
        fail("Custom profiles are supported by stock simulation; Flowline compensation currently requires "
             "standard flat, ball or bull geometry.");
    if (type < 0 || type > 2)
        fail("Flowline supports flat, ball and bull-nose end mills only.");

    // Without picked faces the fitting is skipped, so the face check further down reports the
    // error.
    if (op.autoFitPlanarDepth && !flowline::pickedFaces(op).empty()) {
        const auto [lo, hi] = planarTipLimits(op, tool);
        // Rounds outwards to 0.001, so the fitted window cannot shut out the extreme points:
        // -3.1416 becomes -3.142 and 1.2341 becomes 1.235.
        op.depth = std::floor(lo * 1000.0) / 1000.0;
        op.topOfStock = std::ceil(hi * 1000.0) / 1000.0;
    }

    if (!std::isfinite(tool.diameter) || !(tool.diameter > 0.0))
        fail("Flowline requires a positive tool diameter.");
    if (!std::isfinite(op.stepDown) || op.stepDown < 0.001 || !std::isfinite(op.chordTolerance)
        || op.chordTolerance < 0.001 || op.chordTolerance > 0.1 || !std::isfinite(op.stockToLeave)
        || op.stockToLeave < 0.0)
        fail("Invalid surface stepover, chord tolerance or finish allowance.");
    if (!std::isfinite(op.topOfStock) || !std::isfinite(op.depth) || op.depth > op.topOfStock
        || !std::isfinite(op.clearanceHeight) || !std::isfinite(op.retractHeight) || !std::isfinite(op.feedHeight))
        fail("Flowline heights must be finite; final absolute depth must not exceed stock top.");

    std::vector<TopoDS_Face> faces = flowline::pickedFaces(op);
    if (faces.empty())
        fail("Select at least one valid CAD face.");
    // From here on, face indices and the face count refer to the merged list, which can be shorter
    // than the selection.
    faces = flowline::mergedPlanarSelections(faces);

    const double R = tool.diameter / 2.0;
    const double r = flowline::compensationCornerRadius(tool);
    if (!std::isfinite(r) || r < 0.0 || r > R)
        fail("Tool corner radius must be between zero and tool radius.");

    flowline::LinkContext link;
    Bnd_Box protection;
    if (!op.partShape.IsNull())
        BRepBndLib::AddOptimal(op.partShape, protection, Standard_False, Standard_False);
    for (const TopoDS_Face& face : faces) {
        if (face.IsNull())
            fail("The selected face no longer exists. Reselect geometry.");
        BRepBndLib::AddOptimal(face, protection, Standard_False, Standard_False);
    }
    double protectedTop = protection.IsVoid() ? -1e100 : protection.CornerMax().Z();
    for (const TopoDS_Shape& check : op.checkShapes) {
        if (check.IsNull())
            continue;
        Bnd_Box box;
        BRepBndLib::AddOptimal(check, box, Standard_False, Standard_False);
        if (box.IsVoid())
            continue;
        link.fixtureBoxes.push_back(box);
        protectedTop = std::max(protectedTop, box.CornerMax().Z());
    }

    // With retract at 15, stock top at 10 and protected geometry up to 14, the result is max(15,
    // 12, 16) = 16. Fixtures count as protected geometry too.
    const double requiredClearance = std::max({op.retractHeight, op.topOfStock + 2.0, protectedTop + 2.0});
    if (op.clearanceHeight < requiredClearance) {
        // Rounded up to what the field can show; an exact value stays as it is.
        const double shown = std::ceil(requiredClearance * 1000.0 - 1e-6) / 1000.0;
        const QString text =
            QStringLiteral("Clearance %1 mm is below the required %2 mm. Protected geometry top Z: %3 mm; "
                           "effective tool-tip top: %4 mm; retract: %5 mm. Heights are absolute; the "
                           "geometry/tip limit includes a 2 mm margin.")
                .arg(mm(op.clearanceHeight), mm(shown), mm(protectedTop), mm(op.topOfStock), mm(op.retractHeight));
        throw std::runtime_error(text.toStdString());
    }

    link.clearanceHeight = op.clearanceHeight;
    link.feedHeight = op.feedHeight;
    link.stepDown = op.stepDown;
    link.chordTolerance = op.chordTolerance;
    link.cuttingStyle = op.cuttingStyle;
    link.target = op.partShape;
    link.toolType = tool.type;
    link.overallLength = tool.overallLength;
    link.shankDiameter = tool.shankDiameter;
    link.radius = R;
    link.cornerRadius = r;
    link.requiredClearance = requiredClearance;
    link.keepGoing = keepGoing;

    Engine engine(op, link);
    engine.R = R;
    engine.r = r;
    // Twice the chord tolerance, held between 0.01 and 0.1: a tolerance of 0.01 gives 0.02, and
    // 0.002 gives 0.01.
    engine.maxSegment = std::min(0.1, std::max(0.01, 2.0 * op.chordTolerance));
    flowline::MoveList list;

    for (std::size_t f = 0; f < faces.size(); ++f) {
        const TopoDS_Face& face = faces[f];
        BRepAdaptor_Surface surface(face, Standard_True);
        BRepTopAdaptor_FClass2d classifier(face, 1e-7);
        engine.surface = &surface;
        engine.classifier = &classifier;
        engine.faceReversed = face.Orientation() == TopAbs_REVERSED;
        engine.faceIndex = f;
        engine.uMin = surface.FirstUParameter();
        engine.uMax = surface.LastUParameter();
        engine.vMin = surface.FirstVParameter();
        engine.vMax = surface.LastVParameter();
        if (!std::isfinite(engine.uMin) || !std::isfinite(engine.uMax) || !std::isfinite(engine.vMin)
            || !std::isfinite(engine.vMax) || !(engine.uMax > engine.uMin) || !(engine.vMax > engine.vMin))
            fail("Flowline requires a bounded, non-degenerate CAD face.");

        const double um = (engine.uMin + engine.uMax) / 2.0;
        const double vm = (engine.vMin + engine.vMax) / 2.0;
        const double dzU = std::abs(surface.Value(engine.uMin, vm).Z() - surface.Value(engine.uMax, vm).Z());
        const double dzV = std::abs(surface.Value(um, engine.vMin).Z() - surface.Value(um, engine.vMax).Z());
        // Passes follow the parameter along which the height changes less, which keeps them closer
        // to level. This must be settled before the lengths and the row order, as both go through
        // uvAt.
        engine.alongU = dzU <= dzV;
        if (op.flowCutDir == 1)
            engine.alongU = !engine.alongU;

        const double along = gridLength(surface, engine, true);
        const double across = gridLength(surface, engine, false);
        if (!std::isfinite(along) || !std::isfinite(across) || !(along > 0.0) || !(across > 0.0))
            fail("Invalid surface metric.");
        // Written as negated comparisons so that a NaN fails as well. The limits also keep the
        // conversions to int below in range.
        if (!(across / op.stepDown < 100000.0) || !(along / engine.maxSegment < 200000.0))
            fail("Surface parameters exceed safe sampling limits.");
        // Rounding up keeps the step at or below stepDown for the measured extent: 10 across at
        // 0.3 gives 34 passes of about 0.294.
        const int passes = std::max(1, static_cast<int>(std::ceil(across / op.stepDown)));
        const int segments = std::max(16, static_cast<int>(std::ceil(along / engine.maxSegment)));

        // Starts from the higher end, judged on the middle line of the surface; flowStepDir can
        // turn this round.
        bool reversedOrder = engine.surfaceZ(0.5, 0.0) < engine.surfaceZ(0.5, 1.0);
        if (op.flowStepDir == 1)
            reversedOrder = !reversedOrder;

        // The spiral bypasses the strokes and fills the move list itself. It accepts one face
        // only, so the later linking step gets no strokes to add.
        if (op.cuttingStyle == 2) {
            const GeomAbs_SurfaceType kind = surface.GetType();
            if (faces.size() != 1 || !engine.alongU || (kind != GeomAbs_Cylinder && kind != GeomAbs_Cone)
                || !(std::abs((engine.uMax - engine.uMin) - 2.0 * kPi) < 1e-5) || tool.type != ToolType::BallMill)
                fail("Spiral requires one complete 360-degree conical/cylindrical CAD face and a ball mill.");
            const double chord = std::sqrt(std::max(1e-8, 8.0 * op.chordTolerance * R));
            // The count is a whole number, so every turn uses the same angles. With tolerance 0.01
            // and R = 5 the chord is 0.632; a length of 62.83 then needs 100 points, raised to
            // 128.
            const double perRevolution = std::clamp(std::ceil(along / chord), 128.0, 2048.0);
            const double total = perRevolution * passes;
            if (!(total < 2000000.0))
                fail("Spiral exceeds the move limit; increase stepover or chord tolerance.");
            const long n = static_cast<long>(perRevolution);
            const long count = static_cast<long>(total);
            std::vector<geom::Point> points;
            points.reserve(static_cast<std::size_t>(count) + 1);
            for (long i = 0; i <= count; ++i) {
                // The angle wraps after n points while b advances evenly, by 1 / passes per turn.
                // The last index is a multiple of n and would wrap to 0, so it is set to 1, the
                // same seam reached from the other side.
                double a = i == count ? 1.0 : static_cast<double>(i % n) / n;
                if (op.flowStart == 1)
                    a = 1.0 - a;
                double b = static_cast<double>(i) / count;
                if (reversedOrder)
                    b = 1.0 - b;
                const Sample s = engine.sampleAt(a, b);
                // The spiral is one unbroken feed with no way to retract over a gap, so a single
                // invalid sample rejects it.
                if (!s.valid)
                    fail("Spiral crosses a trim boundary or the requested depth range; select a complete face and "
                         "fit the depth.");
                points.push_back(s.point);
            }
            const geom::Point& first = points.front();
            const geom::Point& last = points.back();
            list.append(geom::Point(first.x, first.y, op.clearanceHeight), true, false);
            // Rapids down to the feed height, but no lower than the required clearance and no
            // higher than the clearance height. With 10, 16 and 50 this is 16; the plunge covers
            // the rest.
            list.append(geom::Point(first.x, first.y,
                                    std::clamp(std::max(op.feedHeight, requiredClearance), first.z,
                                               op.clearanceHeight)),
                        true, false);
            list.append(first, false, true);
            for (std::size_t i = 1; i < points.size(); ++i)
                list.append(points[i], false, false);
            list.append(geom::Point(last.x, last.y, op.clearanceHeight), true, false);
            continue;
        }

        for (int k = 0; k <= passes; ++k)
            engine.passRowStrokes(face, k, passes, segments, reversedOrder);
    }

    // Recorded before linking, so these two figures remain available when a later check throws.
    gStats.samples = engine.samples;
    gStats.strokes = engine.strokes.size();
    flowline::orderAndLink(engine.strokes, faces.size(), link, list);
    if (list.moves.empty())
        fail("No accessible surface lies inside the requested absolute depth range.");
    // Both checks throw on a violation and need the finished list, since links and retracts are
    // tested along with the cuts.
    flowline::checkFixtures(link, list.moves);
    const auto gougeStart = std::chrono::steady_clock::now();
    flowline::checkGouge(link, list.moves);
    gStats.gougeCheckSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - gougeStart).count();
    // The count has to be read before the list is moved into the operation.
    gStats.moves = list.moves.size();
    op.toolpath = std::move(list.moves);
}

} // namespace cam

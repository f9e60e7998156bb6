/*
 * Turns a contour-area operation into a finished toolpath, or into no toolpath at all. generate
 * clears the operation's old result, sets up one Context and hands it to run, which calls prepare,
 * the wanted pass builders and then linkStrokes. The steps communicate through that Context:
 * prepare fills in limits, region, check bodies, boundary polygon and pass frame, the planned
 * strokes collect in it, and linking turns them into moves. Order matters inside prepare, because
 * the region feeds the contact mesh and the cutting angle feeds the boundary and the frame. The
 * operation receives its toolpath and signature only after the last move has passed its checks.
 */
#include "cam/generation3d/contourareagenerator.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "cam/generation3d/contourareacontext.h"
#include "cam/generation3d/contourareasignature.h"
#include "geometry/strokes.h"

namespace cam {

namespace contourarea {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Largest number of grid nodes, (nU + 1) * (nV + 1), that setUpFrame accepts for the shallow
// passes.
constexpr long kGridBudget = 200000;
// The contact mesh lies within this share of the tolerance of the part; past
// its triangle budget the kernel answers every contact question instead.
constexpr double kMeshDeflectionShare = 0.25;

bool finite(double value)
{
    return std::isfinite(value);
}

double dist3(const Point& a, const Point& b)
{
    return a.distanceTo3D(b);
}

// Leaves the operation dirty, with no path, engine version or signature. generate calls it before
// any work and again on each failure it catches, so a path from an earlier run cannot be taken for
// the current one.
void resetResult(ContourAreaOperation& op)
{
    op.toolpath.clear();
    op.isDirty = true;
    op.contourAreaEngineVersion = 0;
    op.areaGeneratedSignature.clear();
}

// IsSame compares the underlying shape and its location but ignores orientation, so a reversed
// reference to the same body counts as already present.
bool containsSame(const std::vector<TopoDS_Shape>& shapes, const TopoDS_Shape& shape)
{
    for (const TopoDS_Shape& s : shapes) {
        if (s.IsSame(shape))
            return true;
    }
    return false;
}

} // namespace

Context::Context(ContourAreaOperation& operation, const Tool& cutter) : op(operation), tool(cutter) {}

void Context::report(const QString& text) const
{
    if (progress && *progress)
        (*progress)(text);
}

// The callback returns true to go on and false to stop; without a callback the run cannot be
// cancelled. Throwing here ends the run through the catch blocks in generate, which clear the
// result.
void Context::checkCancel() const
{
    if (onWorkerThread())
        return;
    if (cancel && *cancel && !(*cancel)())
        throw std::runtime_error("Generation cancelled; no partial toolpath was retained.");
}

void Context::flushStroke() { flushStroke(current, strokes); }

// Closes the run being collected. A run needs two points to give a move, so a single point is
// dropped without a stroke. The steep flag is read from the context at this moment, so flush
// before changing currentSteep. The final clear also puts the moved-from vector back into a known
// empty state for the next run.
void Context::flushStroke(std::vector<Point>& run, std::vector<PlannedStroke>& out) const
{
    if (run.size() >= 2) {
        PlannedStroke stroke;
        stroke.points = std::move(run);
        stroke.steep = currentSteep;
        out.push_back(std::move(stroke));
    }
    run.clear();
}

// Tests only the XY position, in the pass frame, against the closed polygon; Z plays no part.
// Without a polygon every point is inside. Points within 1e-7 of an edge count as inside, which
// lets a pass end exactly on the boundary; the rest is decided by counting edge crossings on a ray
// towards +u.
bool Context::insideBoundary(const Point& p) const
{
    if (boundaryPolygon.empty())
        return true;
    const FramePoint q = toFrame(p.x, p.y);
    const std::size_t n = boundaryPolygon.size();
    bool inside = false;
    for (std::size_t k = 0; k < n; ++k) {
        // From the closing edge (last -> first) onward.
        const FramePoint& a = boundaryPolygon[(k + n - 1) % n];
        const FramePoint& b = boundaryPolygon[k];
        const double eu = b.u - a.u;
        const double ev = b.v - a.v;
        const double len2 = eu * eu + ev * ev;
        // An edge of zero length has no direction to project onto, and dividing by len2 would
        // fail.
        if (len2 > 0.0) {
            const double t = std::clamp(((q.u - a.u) * eu + (q.v - a.v) * ev) / len2, 0.0, 1.0);
            const double du = a.u + t * eu - q.u;
            const double dv = a.v + t * ev - q.v;
            if (std::sqrt(du * du + dv * dv) <= 1e-7)
                return true;
        }
        // The comparison is strict for both ends, so a vertex shared by two edges is counted once
        // when the ray passes through it. It also rules out a.v == b.v before the division on the
        // right is reached.
        if ((q.v < a.v) != (q.v < b.v) && q.u < a.u + (q.v - a.v) * (b.u - a.u) / (b.v - a.v))
            inside = !inside;
    }
    return inside;
}

// Cuts the segment at each crossing with the polygon and keeps the pieces whose midpoint is
// inside. For a segment of length 10 that enters at 2 and leaves at 6, params becomes 0, 0.2, 0.6,
// 1; the midpoints 0.1 and 0.8 are outside and 0.4 is inside, so one piece from 2 to 6 comes back.
// Z is interpolated along with X and Y.
std::vector<std::pair<Point, Point>> Context::clipToBoundary(const Point& a, const Point& b) const
{
    if (boundaryPolygon.empty())
        return {{a, b}};
    const FramePoint fa = toFrame(a.x, a.y);
    const FramePoint fb = toFrame(b.x, b.y);
    const double du = fb.u - fa.u;
    const double dv = fb.v - fa.v;
    std::vector<double> params{0.0, 1.0};
    const std::size_t n = boundaryPolygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const FramePoint& p = boundaryPolygon[i];
        const FramePoint& q = boundaryPolygon[(i + 1) % n];
        const double eu = q.u - p.u;
        const double ev = q.v - p.v;
        const double den = du * ev - dv * eu;
        // Parallel edges give no single crossing. A purely vertical move has du = dv = 0, so it
        // skips every edge and is kept or dropped whole by its midpoint.
        if (std::abs(den) < 1e-12)
            continue;
        const double wu = p.u - fa.u;
        const double wv = p.v - fa.v;
        const double t = (wu * ev - wv * eu) / den;
        const double sParam = (wu * dv - wv * du) / den;
        if (t > 0.0 && t < 1.0 && sParam >= 0.0 && sParam <= 1.0)
            params.push_back(t);
    }
    std::sort(params.begin(), params.end());
    const auto at = [&](double t) {
        return Point(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    };
    std::vector<std::pair<Point, Point>> pieces;
    for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        const double t0 = params[i];
        const double t1 = params[i + 1];
        // A crossing at a polygon vertex can be found on both adjoining edges, which leaves two
        // equal parameters; the length test drops the empty piece between them.
        if (t1 - t0 > 1e-10 && insideBoundary(at((t0 + t1) / 2.0)))
            pieces.emplace_back(at(t0), at(t1));
    }
    return pieces;
}

double Context::distanceTo(const TopoDS_Shape& a, const TopoDS_Shape& b) const
{
    BRepExtrema_DistShapeShape engine(a, b, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    require(engine.IsDone() && engine.NbSolution() > 0, "Contour Area CAD clearance calculation failed.");
    return engine.Value();
}

// Only the first shape is loaded here, so the calling thread's engine must already hold the target
// as its second. On failure value is left untouched and the caller decides what to do.
bool Context::distanceToTarget(const TopoDS_Shape& shape, double& value)
{
    BRepExtrema_DistShapeShape& distance = active().distance;
    distance.LoadS1(shape);
    if (!distance.Perform() || !distance.IsDone() || distance.NbSolution() < 1)
        return false;
    value = distance.Value();
    return true;
}

// Two coincident points are not a closed stroke. linkStrokes relies on the minimum of three, since
// it removes the repeated last point and still needs two left.
bool isClosedStroke(const std::vector<Point>& points)
{
    return points.size() > 2 && dist3(points.front(), points.back()) <= 1e-7;
}

namespace {

// An empty selection means the whole target. Otherwise each selected face must be found among the
// target's own faces, so a face left over from an earlier model is refused. regionFaces is
// appended to and is expected to be empty on entry.
void buildRegion(Context& ctx)
{
    BRep_Builder builder;
    builder.MakeCompound(ctx.machiningRegion);
    if (ctx.op.selectedFaces.empty()) {
        builder.Add(ctx.machiningRegion, ctx.target);
    } else {
        TopTools_IndexedMapOfShape targetFaces;
        TopExp::MapShapes(ctx.target, TopAbs_FACE, targetFaces);
        for (const TopoDS_Face& face : ctx.op.selectedFaces) {
            require(!face.IsNull(), "Missing selected face; reselect geometry.");
            require(targetFaces.Contains(face), "Selected face does not belong to the target; reselect geometry.");
            builder.Add(ctx.machiningRegion, face);
        }
    }
    for (TopExp_Explorer it(ctx.machiningRegion, TopAbs_FACE); it.More(); it.Next())
        ctx.regionFaces.push_back(TopoDS::Face(it.Current()));
}

// Merges the operation's own bodies with the caller's, without repeats. run writes the merged list
// back to the operation, so repeated generation with the same bodies does not make it grow.
void collectCheckBodies(Context& ctx, const std::vector<TopoDS_Shape>& checkShapes)
{
    ctx.checkBodies = ctx.op.nonTargetShapes;
    for (const TopoDS_Shape& shape : checkShapes) {
        if (!containsSame(ctx.checkBodies, shape))
            ctx.checkBodies.push_back(shape);
    }
    // The workpiece's blank encloses the part: it stays among the other
    // bodies (and in the fingerprint) but is never a collision body.
    for (const TopoDS_Shape& body : ctx.checkBodies) {
        if (!ctx.blank.IsNull() && !body.IsNull() && body.IsSame(ctx.blank))
            continue;
        ctx.collisionBodies.push_back(body);
    }
    if (ctx.collisionBodies.empty())
        return;
    require(finite(ctx.tool.overallLength) && ctx.tool.overallLength > ctx.ballRadius
                && finite(ctx.tool.shankDiameter) && ctx.tool.shankDiameter >= 0.0,
            "Define tool length and shank diameter for Contour Area check geometry.");
    // checkBoxes is filled in the same order as collisionBodies, and envelopeClearOfChecks looks a
    // box up by the body index stored with each solid; the two lists must stay in step. A null
    // body gets this far and is refused here.
    for (const TopoDS_Shape& body : ctx.collisionBodies) {
        require(!body.IsNull(), "Contour Area check geometry is missing.");
        Bnd_Box box;
        BRepBndLib::AddOptimal(body, box, Standard_False, Standard_False);
        require(!box.IsVoid() && !box.IsOpen(), "Contour Area check geometry has invalid bounds.");
        ctx.checkBoxes.push_back(box);
    }
    // Has to follow the loop above, since the probe's solids are taken from the finished list of
    // collision bodies.
    ctx.loadCheckSolids(ctx.probe, false);
}

// Turns the boundary chain into a polygon in the pass frame. The chain must be closed, connected
// within 1e-6 and level in Z. The angle's cosine and sine must be set beforehand, because toFrame
// uses them.
void buildBoundary(Context& ctx)
{
    const geom::GeometryChain& chain = ctx.op.machiningBoundary;
    require(chain.isClosed && !chain.elements.empty(), "Select a complete closed machining boundary.");
    // Curves are sampled to a tenth of the operation's tolerance: 0.05 gives a chord error of
    // 0.005.
    const double chord = std::max(0.0001, ctx.op.tolerance * 0.1);
    std::vector<Point> points;
    for (const geom::ChainElement& element : chain.elements) {
        std::vector<geom::Point> sampled = geom::strokePoints(element.entity, chord);
        if (element.reversed)
            std::reverse(sampled.begin(), sampled.end());
        require(!sampled.empty(), "Empty machining boundary entity.");
        std::size_t first = 0;
        if (!points.empty()) {
            require(dist3(points.back(), sampled.front()) <= 1e-6, "Machining boundary is disconnected.");
            // The element's first point repeats the last one already stored, so it is skipped.
            first = 1;
        }
        for (std::size_t i = first; i < sampled.size(); ++i)
            points.emplace_back(sampled[i]);
    }
    require(points.size() >= 4 && dist3(points.front(), points.back()) <= 1e-6,
            "Machining boundary must close exactly.");
    // The polygon is treated as closed by its users, which join the last point to the first;
    // keeping the repeated point would add an edge of almost no length.
    points.pop_back();
    for (const Point& p : points)
        require(std::abs(p.z - points.front().z) <= 1e-6, "Machining boundary must lie in an XY plane.");

    // This face, flattened to Z 0, serves only the validity check and is then discarded.
    BRepBuilderAPI_MakePolygon polygon;
    for (const Point& p : points)
        polygon.Add(gp_Pnt(p.x, p.y, 0.0));
    polygon.Close();
    require(polygon.IsDone(), "Invalid machining boundary wire.");
    BRepBuilderAPI_MakeFace face(polygon.Wire(), Standard_True);
    require(face.IsDone() && BRepCheck_Analyzer(face.Face()).IsValid(),
            "Machining boundary must be a simple valid closed region.");
    for (const Point& p : points)
        ctx.boundaryPolygon.push_back(ctx.toFrame(p.x, p.y));
}

// Finds the rectangle in the pass frame that holds the target's XY box. With a 10 by 10 box at the
// origin and a 45 degree angle, u runs from 0 to 14.14 and v from -7.07 to 7.07.
void setUpFrame(Context& ctx)
{
    ctx.umin = ctx.vmin = 1e100;
    ctx.umax = ctx.vmax = -1e100;
    for (double x : {ctx.xmin, ctx.xmax}) {
        for (double y : {ctx.ymin, ctx.ymax}) {
            const FramePoint f = ctx.toFrame(x, y);
            ctx.umin = std::min(ctx.umin, f.u);
            ctx.umax = std::max(ctx.umax, f.u);
            ctx.vmin = std::min(ctx.vmin, f.v);
            ctx.vmax = std::max(ctx.vmax, f.v);
        }
    }
    // A chord of length s on a circle of radius R departs from the arc by s * s / (8 * R), so this
    // step keeps that at half the tolerance or less. For R = 3 and tolerance 0.01 the step is
    // 0.346 and the departure 0.005; for R = 10 the cap of 0.5 applies.
    ctx.sampleStep = std::min(0.5, std::sqrt(4.0 * ctx.ballRadius * ctx.op.tolerance));
    // The grid limit concerns only shallow passes with pattern 0; otherwise nV keeps its default
    // of 1.
    if (!ctx.wantShallow || ctx.op.areaShallowPattern == 1)
        return;
    const double uCells = (ctx.umax - ctx.umin) / ctx.sampleStep;
    const double vCells = (ctx.vmax - ctx.vmin) / ctx.op.stepover;
    // The limits are tested as doubles before nV is cast, so a tiny stepover cannot overflow the
    // int. A 100 by 100 area with step 0.5 and stepover 0.5 has 201 * 201 = 40401 nodes and
    // passes; stepover 0.1 gives 201 * 1001 = 201201 and is refused.
    bool within = uCells < kGridBudget && vCells < kGridBudget;
    if (within) {
        const double nU = std::max(1.0, std::ceil(uCells));
        const double nV = std::max(1.0, std::ceil(vCells));
        within = (nU + 1.0) * (nV + 1.0) <= kGridBudget;
        ctx.nV = static_cast<int>(nV);
    }
    require(within, "Contour Area pass grid exceeds the calculation budget.");
}

} // namespace

// Works in dependency order: plain parameter checks, derived limits, bounds, region, contact data,
// check bodies, frame. Several lists in the context are appended to, so it expects a freshly made
// Context.
void prepare(Context& ctx, const std::vector<TopoDS_Shape>& checkShapes)
{
    ContourAreaOperation& op = ctx.op;
    const Tool& tool = ctx.tool;
    // Checked first because an infinite value would pass one-sided range tests such as stepover >
    // 0.
    for (double value : {tool.diameter, op.stepover, op.tolerance, op.stockToLeave, op.cuttingAngle,
                         op.minShallowAngle, op.maxShallowAngle, op.checkClearance, op.depth, op.topOfStock,
                         op.clearanceHeight, op.retractHeight, op.feedHeight, op.areaSteepStepdown,
                         op.areaOverlapAngle, op.areaMaxLinkDistance, op.areaEntryLeadLength})
        require(finite(value), "Contour Area parameters must be finite.");
    require(!ctx.target.IsNull(), "Select a target CAD model.");
    // buildRegion reads an empty selection as the full solid, so a selection the user has cleared
    // must be stopped before that.
    require(!(op.areaSelectionCleared && op.selectedFaces.empty()),
            "Add machining surfaces or explicitly select Full Solid.");
    op.targetShape = ctx.target;
    require(op.selectedFaceIndices.empty() || op.selectedFaceIndices.size() == op.selectedFaces.size(),
            "Saved face selection is incomplete; reselect geometry.");
    require(tool.diameter > 0.0 && op.stepover > 0.0 && op.tolerance >= 0.001 && op.tolerance <= 0.1
                && op.stockToLeave >= 0.0 && op.minShallowAngle >= 0.0 && op.maxShallowAngle >= op.minShallowAngle
                && op.maxShallowAngle < 90.0 && op.checkClearance >= 0.0 && op.topOfStock >= op.depth,
            "Invalid Contour Area cutter, spacing, tolerance, slope or depth limits.");
    require(op.areaMethod >= 0 && op.areaMethod <= 2 && op.areaShallowPattern >= 0 && op.areaShallowPattern <= 1,
            "Unknown Contour Area finishing mode or shallow pattern.");
    require(op.areaSteepStepdown > 0.0 && op.areaSteepStepdown <= 10.0 && op.areaOverlapAngle >= 0.0
                && op.areaOverlapAngle <= 15.0,
            "Invalid Contour Area steep stepdown or overlap angle.");
    require(op.areaMaxLinkDistance > 0.0 && op.areaEntryLeadLength >= 0.0,
            "Invalid surface-link or entry lead distance.");

    // Method 0 makes shallow passes only, 1 steep only, 2 both.
    ctx.wantShallow = op.areaMethod != 1;
    ctx.wantSteep = op.areaMethod != 0;
    // The overlap widens both ranges around maxShallowAngle, and only when both kinds are made.
    // With 45 degrees and an overlap of 5, shallow passes reach up to 50 and steep ones start at
    // 40.
    const double overlap = op.areaMethod == 2 ? op.areaOverlapAngle : 0.0;
    ctx.shallowUpperAngle = std::min(89.9, op.maxShallowAngle + overlap);
    ctx.steepLowerAngle = std::max(0.0, op.maxShallowAngle - overlap);
    ctx.ballRadius = tool.diameter / 2.0;

    // The collision pieces start at the ball centre, one ball radius over the tip, so flutes
    // shorter than that would turn the first piece upside down.
    require(finite(tool.fluteLength) && tool.fluteLength >= ctx.ballRadius && finite(tool.overallLength)
                && tool.overallLength >= tool.fluteLength && finite(tool.shankDiameter)
                && tool.shankDiameter > 0.0,
            "Define valid ball cutter flute length, overall length and shank diameter.");
    if (op.areaCheckHolder)
        require(finite(op.areaHolderTipOffset) && op.areaHolderTipOffset >= tool.fluteLength
                    && op.areaHolderTipOffset <= tool.overallLength && finite(op.areaHolderDiameter)
                    && op.areaHolderDiameter >= tool.shankDiameter && finite(op.areaHolderLength)
                    && op.areaHolderLength > 0.0,
                "Enter the measured tip-to-holder distance, holder diameter and holder length. Holder distance must "
                "lie between flute and overall length.");

    ctx.contactTolerance = op.tolerance * 0.05;
    // Distance from ball centre to part at contact. A ball radius of 3, stock 0.1 and tolerance
    // 0.01 give 3.1005.
    ctx.contactRadius = ctx.ballRadius + op.stockToLeave + ctx.contactTolerance;

    BRepBndLib::AddOptimal(ctx.target, ctx.targetBox, Standard_False, Standard_False);
    require(!ctx.targetBox.IsVoid() && !ctx.targetBox.IsOpen(), "Target has no finite bounds.");
    ctx.targetBox.Get(ctx.xmin, ctx.ymin, ctx.zmin, ctx.xmax, ctx.ymax, ctx.zmax);
    const double above = ctx.zmax + op.stockToLeave + op.tolerance;
    require(op.clearanceHeight > above && op.retractHeight > above && op.clearanceHeight >= op.retractHeight,
            "Contour Area clearance and retract must be above the entire target model.");

    // The region comes first: the region mesh, the probe and the contact mesh below are made after
    // regionFaces is filled.
    buildRegion(ctx);

    startRegionMesh(ctx);
    ctx.loadProbe(ctx.probe, false);
    ctx.mesh.reset();
    if (ctx.useMesh)
        ctx.mesh = ContactMesh::build(ctx.target, ctx.regionFaces, op.tolerance * kMeshDeflectionShare,
                                      ctx.meshTriangleBudget);
    // Cosine falls as the slope grows, so the upper angle gives the smaller number: 50 degrees
    // gives 0.643, while a minimum of 0 gives 1.
    ctx.upperSlopeCos = std::cos(ctx.shallowUpperAngle * kPi / 180.0);
    ctx.lowerSlopeCos = std::cos(op.minShallowAngle * kPi / 180.0);
    ctx.dropCount = 0;
    ctx.probe.dropCache.clear();
    ctx.probe.linkCache.clear();
    ctx.workers.clear();

    collectCheckBodies(ctx, checkShapes);

    // Set before buildBoundary and setUpFrame, which both convert points with toFrame; the
    // defaults would leave them unrotated.
    ctx.angle = op.cuttingAngle * kPi / 180.0;
    ctx.c = std::cos(ctx.angle);
    ctx.s = std::sin(ctx.angle);
    if (op.useMachiningBoundary)
        buildBoundary(ctx);

    setUpFrame(ctx);
}

namespace {

// Strokes are linked largely in the order they were planned, so areaSteepFirst decides which kind
// is cut first.
void run(Context& ctx, const std::vector<TopoDS_Shape>& checkShapes)
{
    ContourAreaOperation& op = ctx.op;
    prepare(ctx, checkShapes);

    if (ctx.wantSteep && op.areaSteepFirst)
        ctx.buildSteepPasses();
    if (ctx.wantShallow)
        ctx.buildShallowPasses();
    if (ctx.wantSteep && !op.areaSteepFirst)
        ctx.buildSteepPasses();

    ctx.report(QStringLiteral("Qualifying entries and linking nearby passes..."));
    ctx.linkStrokes();
    require(!ctx.moves.empty(), "No accessible surface lies inside the selected faces, slope and depth limits.");
    // The closing retract goes through appendMove unverified, so it is checked like other moves.
    const Point last = ctx.moves.back().position;
    ctx.appendMove(Point(last.x, last.y, op.clearanceHeight), true, false, false);

    // Nothing before this point writes the new path to the operation. The merged bodies are stored
    // before the signature is computed, so that the signature describes the operation as it is
    // kept.
    op.toolpath = std::move(ctx.moves);
    op.nonTargetShapes = ctx.checkBodies;
    op.areaGeneratedSignature = contourAreaSignature(op, ctx.tool);
    op.areaSignatureFormat = kContourAreaSignatureFormat;
    op.isDirty = false;
    op.contourAreaEngineVersion = kContourAreaEngineVersion;
}

} // namespace

} // namespace contourarea

void ContourAreaGenerator::generate(std::shared_ptr<ContourAreaOperation> op, std::shared_ptr<Tool> tool,
                                    const TopoDS_Shape& target, const Stock& stock,
                                    const std::vector<TopoDS_Shape>& checkShapes,
                                    const std::function<void(const QString&)>& progress,
                                    const TopoDS_Shape& blank, const std::function<bool()>& cancel,
                                    const RapidFloor& rapidFloor)
{
    (void)stock;
    // Stands outside the try block, because the handlers dereference op.
    contourarea::require(op != nullptr, "Missing Contour Area operation.");
    contourarea::resetResult(*op);
    try {
        contourarea::require(tool && tool->type == ToolType::BallMill && tool->cuttingProfile.isEmpty(),
                             "Contour Area currently requires a standard ball end mill.");
        contourarea::Context ctx(*op, *tool);
        ctx.target = target;
        ctx.blank = blank;
        ctx.progress = &progress;
        ctx.cancel = &cancel;
        ctx.rapidFloor = &rapidFloor;
        contourarea::run(ctx, checkShapes);
    } catch (const std::runtime_error&) {
        contourarea::resetResult(*op);
        throw;
    } catch (const Standard_Failure&) {
        contourarea::resetResult(*op);
        throw std::runtime_error("Contour Area calculation failed; no path was kept.");
    } catch (const std::exception&) {
        contourarea::resetResult(*op);
        throw std::runtime_error("Contour Area calculation failed; no path was kept.");
    }
}

} // namespace cam

/*
 * Joins separate cutting strokes into one move list and tests the result against the part and the
 * fixtures. orderAndLink picks the strokes greedily and asks canStayDown whether the cutter may
 * remain low between two of them; without that proof it travels at clearance height. checkFixtures
 * and checkGouge work on a finished move list and throw std::runtime_error at the first problem.
 * All of them read the tool sizes, heights, tolerance, target and callback from one LinkContext,
 * so the links and the later checks rest on the same numbers.
 */
#include "cam/generation3d/flowlinelinking.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <memory>
#include <cmath>
#include <stdexcept>

#include "cam/generation3d/shapehelpers.h"

namespace cam {
namespace flowline {

const char* const kCancelledText = "Generation cancelled; no partial toolpath was retained.";

namespace {

double distance3D(const geom::Point& a, const geom::Point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double distanceXY(const geom::Point& a, const geom::Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The Boolean runs non-destructively: the target is shared with the document
// and the display.
bool isClearOfTarget(const LinkContext& context, const TopoDS_Shape& solid)
{
    BRepAlgoAPI_Common common;
    TopTools_ListOfShape arguments;
    arguments.Append(solid);
    TopTools_ListOfShape tools;
    tools.Append(context.target);
    common.SetArguments(arguments);
    common.SetTools(tools);
    common.SetNonDestructive(Standard_True);
    common.Build();
    // A failed Boolean counts as not clear, which costs a retract instead of risking a collision.
    if (!common.IsDone() || common.HasErrors())
        return false;
    const TopoDS_Shape result = common.Shape();
    if (result.IsNull())
        return true;
    // Only a common part that has a face counts as an overlap.
    return !TopExp_Explorer(result, TopAbs_FACE).More();
}

TopoDS_Shape cylinderAt(double x, double y, double z0, double radius, double height)
{
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z0), gp_Dir(0, 0, 1)), radius, height).Shape();
}

// Returns true only when the whole tool can be shown to miss the part and the fixtures on the
// straight move from p to q. False also covers everything that could not be decided, such as a
// missing target, unusable tool sizes or a kernel failure, and the caller then has to retract.
bool canStayDownUnchecked(const LinkContext& c, const geom::Point& p, const geom::Point& q)
{
    if (c.target.IsNull())
        return false;
    if (distance3D(p, q) > c.neighbourReach())
        return false;
    const double r = c.cornerRadius;
    // The sweeps below extend up the tool's length, so it must reach beyond the corner radius. The
    // negated comparisons reject NaN too.
    if (!std::isfinite(c.overallLength) || !(c.overallLength > r) || !std::isfinite(c.shankDiameter)
        || !(c.shankDiameter > 0.0))
        return false;
    // One radius, the wider of cutter and shank, stands for the tool over its full length.
    const double e = c.envelopeRadius();
    const double zLow = std::min(p.z, q.z);
    const double zHigh = std::max(p.z, q.z);

    // Encloses the tool at both ends of the move. A fixture box that merely overlaps this box
    // refuses the link, even where the round tool would miss it.
    Bnd_Box linkBox;
    linkBox.Update(std::min(p.x, q.x) - e, std::min(p.y, q.y) - e, zLow, std::max(p.x, q.x) + e,
                   std::max(p.y, q.y) + e, zHigh + c.overallLength + e);
    for (const Bnd_Box& fixture : c.fixtureBoxes) {
        if (!linkBox.IsOut(fixture))
            return false;
    }

    const double xy = distanceXY(p, q);
    const double dz = q.z - p.z;
    // For a flat end on a purely vertical or purely level move the swept volume can be built
    // exactly from cylinders and a box, so it is intersected with the part directly.
    if (c.toolType == ToolType::EndMill && (xy < 1e-9 || std::abs(dz) < 1e-9)) {
        // Raises the bottom of the solids slightly so that a cutter resting on a finished floor is
        // not reported as cutting it. The height gives the same amount back, so the top stays at
        // the higher end plus the tool length.
        const double lift = std::min(1e-5, c.chordTolerance / 4.0);
        const double z0 = zLow + lift;
        const double height = c.overallLength + std::abs(dz) - lift;
        if (!isClearOfTarget(c, cylinderAt(p.x, p.y, z0, e, height)))
            return false;
        // On a vertical move the first cylinder already spans both heights.
        if (xy < 1e-9)
            return true;
        if (!isClearOfTarget(c, cylinderAt(q.x, q.y, z0, e, height)))
            return false;
        // The vector (wx, wy) is perpendicular to the move and e long. From (0, 0) to (4, 0) with
        // e = 3 it is (0, 3), giving a rectangle 6 wide that fills the space between the two end
        // cylinders.
        const double wx = e * -(q.y - p.y) / xy;
        const double wy = e * (q.x - p.x) / xy;
        const TopoDS_Face base = quadrilateralFace(gp_Pnt(p.x + wx, p.y + wy, z0), gp_Pnt(q.x + wx, q.y + wy, z0),
                                          gp_Pnt(q.x - wx, q.y - wy, z0), gp_Pnt(p.x - wx, p.y - wy, z0));
        if (base.IsNull())
            return false;
        BRepPrimAPI_MakePrism prism(base, gp_Vec(0, 0, height));
        if (!prism.IsDone())
            return false;
        return isClearOfTarget(c, prism.Shape());
    }

    // Other cutters: the sheet swept by the corner-circle centre line up the
    // tool's length, kept the envelope radius away from the part.
    const double h = c.overallLength - r;
    TopoDS_Shape swept;
    if (xy >= 1e-9) {
        const gp_Pnt pa(p.x, p.y, p.z + r);
        const gp_Pnt qa(q.x, q.y, q.z + r);
        swept = quadrilateralFace(pa, qa, gp_Pnt(qa.X(), qa.Y(), qa.Z() + h), gp_Pnt(pa.X(), pa.Y(), pa.Z() + h));
        if (swept.IsNull())
            return false;
    } else {
        // A vertical move would make the sheet degenerate, so a line from the lower corner centre
        // to the higher tool end replaces it.
        const double lo = zLow + r;
        BRepBuilderAPI_MakeEdge edge(gp_Pnt(p.x, p.y, lo), gp_Pnt(p.x, p.y, zHigh + r + h));
        if (!edge.IsDone())
            return false;
        swept = edge.Edge();
    }
    BRepExtrema_DistShapeShape distance(swept, c.target);
    if (!distance.IsDone())
        return false;
    // With e = 3 and a tolerance of 0.01 the part must stay 2.994999 away. A ball standing on a
    // floor passes, since its centre is one radius up. A bull nose with e = 5 and corner 1
    // standing on a floor is refused, since its centre line starts only 1 above it; the test errs
    // towards retracting.
    return distance.Value() >= e - c.chordTolerance / 2.0 - 1e-6;
}

} // namespace

// Largest gap at which two stroke ends count as the same point; a chord tolerance of 0.01 gives
// 1e-5.
double LinkContext::joinDistance() const { return std::min(1e-5, chordTolerance / 4.0); }

// Longest link worth trying at low height. With tolerance 0.01, step 0.5 and radius 3 it is 0.01 +
// max(2, 6) = 6.01.
double LinkContext::neighbourReach() const { return chordTolerance + std::max(4.0 * stepDown, 2.0 * radius); }

double LinkContext::envelopeRadius() const { return std::max(radius, shankDiameter / 2.0); }

void checkCancel(const LinkContext& context, std::size_t& counter, std::size_t every)
{
    if (!context.keepGoing)
        return;
    // The counter is compared before it is raised, so the first call asks the callback at once and
    // then each `every`-th call does. `every` must not be 0.
    if (counter++ % every != 0)
        return;
    if (!context.keepGoing())
        throw std::runtime_error(kCancelledText);
}

// All moves enter the list here, so a non-finite position or an oversized path stops the run
// before it is stored.
void MoveList::append(const geom::Point& position, bool rapid, bool plunge)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        throw std::runtime_error("Non-finite cutter position encountered.");
    if (moves.size() >= kMaxMoves)
        throw std::runtime_error("Flowline exceeds two million moves; increase stepover/tolerance.");
    ToolpathMove m;
    m.position = geom::Point(position.x, position.y, position.z);
    m.rapid = rapid;
    m.isPlunge = plunge;
    moves.push_back(m);
}

// Adds no handling of its own; an exception from the kernel passes through to the caller.
bool canStayDown(const LinkContext& context, const geom::Point& p, const geom::Point& q)
{
    return canStayDownUnchecked(context, p, q);
}

// Emits each stroke exactly once, choosing the next one by its distance from the last end point.
// Each stroke needs at least one point, and in zig-zag mode strokes may be reversed in place, so
// the caller's vector can change. The scans over all strokes make the cost grow with the square of
// their number.
void orderAndLink(std::vector<Stroke>& strokes, std::size_t faceCount, const LinkContext& c, MoveList& list)
{
    const std::size_t count = strokes.size();
    std::vector<bool> cut(count, false);
    std::size_t current = 0;
    std::size_t emitted = 0;
    geom::Point lastEnd(0.0, 0.0, 0.0);
    // Start values chosen so that pass 0 is not taken for the successor of a previous pass, and no
    // face index below faceCount equals the last face.
    int lastPass = -2;
    std::size_t lastFace = faceCount;
    const double join = c.joinDistance();
    const double reach = c.neighbourReach();
    const bool zigzag = c.cuttingStyle == 1;
    const bool ball = c.toolType == ToolType::BallMill;
    std::size_t cancelCounter = 0;

    auto approachHeight = [&](const geom::Point& first) {
        // With feed height 2, required clearance 5, clearance height 15 and a start at Z -3 the
        // approach stops at 5. std::clamp needs first.z to be no higher than the clearance height.
        return std::clamp(std::max(c.feedHeight, c.requiredClearance), first.z, c.clearanceHeight);
    };

    while (emitted < count) {
        checkCancel(c, cancelCounter, 1);
        // Reached at the start of a new chain, when no continuation was found; the lowest-numbered
        // uncut stroke is taken.
        if (current >= count || cut[current]) {
            current = count;
            for (std::size_t i = 0; i < count; ++i) {
                if (!cut[i]) {
                    current = i;
                    break;
                }
            }
            if (current >= count)
                break;
        }
        Stroke& stroke = strokes[current];
        const geom::Point first = stroke.points.front();
        const geom::Point last = stroke.points.back();

        bool linked = false;
        if (emitted > 0 && list.moves.size() >= 2) {
            // Ends within the join distance need no collision test for a ball, but other cutters
            // are still tested. A neighbour is the next pass on the same face and may lie further
            // off; canStayDown limits that distance itself.
            const bool near = distance3D(lastEnd, first) <= join;
            const bool neighbour = zigzag && stroke.faceIndex == lastFace && stroke.pass == lastPass + 1;
            if ((near && (ball || canStayDown(c, lastEnd, first))) || (neighbour && canStayDown(c, lastEnd, first))) {
                // Each stroke ends with a retract. A low link has to take that move off again, or
                // the cutter would go up and then feed down to the next stroke.
                list.removeLast();
                list.append(first, false, false);
                linked = true;
            } else if (neighbour && distance3D(lastEnd, first) <= reach) {
                // Tries small hops when the direct link is blocked. Step 0.5 and radius 3 give
                // lifts of 0.5, 1 and 3.1. The values need not ascend (step 5 gives 5, 5, 3.1),
                // which is why a hop that is too high is skipped and does not end the loop.
                for (double lift : {std::max(0.1, c.stepDown), std::max(1.0, c.stepDown), c.radius + 0.1}) {
                    const double z = std::max(lastEnd.z, first.z) + lift;
                    if (z > c.clearanceHeight)
                        continue;
                    const geom::Point a(lastEnd.x, lastEnd.y, z);
                    const geom::Point b(first.x, first.y, z);
                    // All three legs must be clear before the retract is removed; otherwise the
                    // list stays untouched for the next attempt.
                    if (canStayDown(c, lastEnd, a) && canStayDown(c, a, b) && canStayDown(c, b, first)) {
                        list.removeLast();
                        list.append(a, false, false);
                        list.append(b, false, false);
                        list.append(first, false, false);
                        linked = true;
                        break;
                    }
                }
            }
        }
        if (!linked) {
            // The list already ends at clearance height above the last stroke, so this rapid is a
            // level traverse.
            list.append(geom::Point(first.x, first.y, c.clearanceHeight), true, false);
            list.append(geom::Point(first.x, first.y, approachHeight(first)), true, false);
            list.append(first, false, true);
        }
        for (std::size_t i = 1; i < stroke.points.size(); ++i)
            list.append(stroke.points[i], false, false);
        // Provisional retract, taken back if the next stroke links low; after the last stroke it
        // is the final retract.
        list.append(geom::Point(last.x, last.y, c.clearanceHeight), true, false);

        cut[current] = true;
        ++emitted;
        lastEnd = last;
        lastPass = stroke.pass;
        lastFace = stroke.faceIndex;

        // Next: a continuation across a face seam first, then (zig-zag) the
        // nearest stroke of the next row on this face.
        std::size_t choice = count;
        bool reversed = false;
        // Starting from the join distance means only strokes that practically touch the last end
        // qualify as seam continuations.
        double best = join;
        for (std::size_t i = 0; i < count; ++i) {
            if (cut[i] || strokes[i].faceIndex == lastFace)
                continue;
            const double dFirst = distance3D(lastEnd, strokes[i].points.front());
            if (dFirst <= best) {
                choice = i;
                reversed = false;
                best = dFirst;
            }
            // Only zig-zag may run a stroke backwards; one-way cutting would lose its direction.
            // The strict comparison lets a stroke's start win over its own end at equal distance,
            // which avoids a needless reversal.
            if (zigzag) {
                const double dLast = distance3D(lastEnd, strokes[i].points.back());
                if (dLast < best) {
                    choice = i;
                    reversed = true;
                    best = dLast;
                }
            }
        }
        // Considers only the start of strokes in the next pass and never reverses them, so a row
        // whose near end is its last point is measured by its far end.
        if (choice == count && zigzag) {
            double nearest = reach;
            for (std::size_t i = 0; i < count; ++i) {
                if (cut[i] || strokes[i].faceIndex != lastFace || strokes[i].pass != lastPass + 1)
                    continue;
                const double d = distance3D(lastEnd, strokes[i].points.front());
                if (d < nearest) {
                    nearest = d;
                    choice = i;
                }
            }
        }
        // The points are turned before the next round reads front and back. With no choice,
        // current becomes count and the search for the first uncut stroke takes over.
        if (choice < count && reversed)
            std::reverse(strokes[choice].points.begin(), strokes[choice].points.end());
        current = choice;
    }
}

// Tests each move, rapids included, as a box around the tool at both ends. The box is larger than
// the real sweep, above all on diagonal moves, so it can report a fixture the tool would just
// miss.
void checkFixtures(const LinkContext& c, const std::vector<ToolpathMove>& moves)
{
    if (c.fixtureBoxes.empty())
        return;
    // Unlike in the link test, a shank diameter of 0 is accepted here, because the cutter radius
    // then sets the envelope.
    if (!std::isfinite(c.overallLength) || !(c.overallLength > 0.0) || !std::isfinite(c.shankDiameter)
        || !(c.shankDiameter >= 0.0))
        throw std::runtime_error("Define valid tool overall length and shank diameter for fixture checking.");
    const double e = std::max(c.radius, c.shankDiameter / 2.0) + 0.01;
    std::size_t cancelCounter = 0;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        checkCancel(c, cancelCounter);
        const auto& a = moves[i - 1].position;
        const auto& b = moves[i].position;
        Bnd_Box box;
        // The box reaches from just under the lower tip to the tool's top at the higher end, so
        // holding parts beside the shank are found too.
        box.Update(std::min(a.x, b.x) - e, std::min(a.y, b.y) - e, std::min(a.z, b.z) - 0.01,
                   std::max(a.x, b.x) + e, std::max(a.y, b.y) + e, std::max(a.z, b.z) + c.overallLength + 0.01);
        for (const Bnd_Box& fixture : c.fixtureBoxes) {
            if (!box.IsOut(fixture))
                throw std::runtime_error("Possible fixture collision (conservative tool envelope); move the "
                                         "fixture or revise the selected area/heights.");
        }
    }
}

namespace {

// The flat core of a cutter's tip: a horizontal disc whose points, grown by
// `grow`, make up the cutter's end. A ball is a point grown by its radius, a
// bull nose the disc inside its corners grown by the corner radius. A flat
// end has no corner to grow, so it is checked as a bull nose of two chord
// tolerances inscribed in it: that leaves no material beyond the tolerance
// in the cut undetected except in the rounded-off corner ring.
struct CutterCore {
    double radius = 0.0; // of the disc
    double height = 0.0; // of the disc above the tip
    double grow = 0.0;
};

// A bull nose of radius 5 with corner 1 gives a disc of radius 4 grown by 1; a flat end of radius
// 5 at tolerance 0.01 gives 4.98 grown by 0.02. The min keeps the disc radius from going negative
// when the corner exceeds the cutter radius.
CutterCore cutterCore(const LinkContext& c)
{
    CutterCore core;
    if (c.toolType == ToolType::BallMill) {
        core.grow = c.radius;
    } else {
        core.grow = std::min(c.radius, std::max(c.cornerRadius, 2.0 * c.chordTolerance));
        core.radius = c.radius - core.grow;
    }
    // The grown disc reaches down by `grow`, so at this height its lowest point is exactly the
    // tip.
    core.height = core.grow;
    return core;
}

// The disc of `radius` about a horizontal-plane centre.
TopoDS_Face discAt(const gp_Pnt& centre, double radius)
{
    const gp_Circ circle(gp_Ax2(centre, gp_Dir(0, 0, 1)), radius);
    BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(circle).Edge());
    BRepBuilderAPI_MakeFace face(gp_Pln(centre, gp_Dir(0, 0, 1)), wire.Wire(), Standard_True);
    return face.IsDone() ? face.Face() : TopoDS_Face();
}

// Where the core travels from a to b (disc centres): a point or a line for
// a ball, else the discs at both ends with the band between them, or the
// oblique cylinder a sloping move sweeps. Null when it cannot be built.
TopoDS_Shape sweptCore(const gp_Pnt& a, const gp_Pnt& b, double radius)
{
    const double xy = std::hypot(b.X() - a.X(), b.Y() - a.Y());
    const double dz = b.Z() - a.Z();
    // Also holds for a bull nose whose corner takes up the whole radius, since its disc shrinks to
    // a point.
    if (radius < 1e-9) {
        if (a.Distance(b) < 1e-9)
            return BRepBuilderAPI_MakeVertex(b).Vertex();
        BRepBuilderAPI_MakeEdge edge(a, b);
        return edge.IsDone() ? TopoDS_Shape(edge.Edge()) : TopoDS_Shape();
    }
    const TopoDS_Face start = discAt(a, radius);
    if (start.IsNull())
        return TopoDS_Shape();
    // Extruding the disc only yields a volume when the move has a vertical part; a level move
    // would flatten it, so that case is assembled from faces below.
    if (std::abs(dz) >= 1e-9) {
        BRepPrimAPI_MakePrism prism(start, gp_Vec(a, b));
        return prism.IsDone() ? prism.Shape() : TopoDS_Shape();
    }
    if (xy < 1e-9)
        return start;
    const TopoDS_Face end = discAt(b, radius);
    const double wx = radius * -(b.Y() - a.Y()) / xy;
    const double wy = radius * (b.X() - a.X()) / xy;
    const TopoDS_Face band = quadrilateralFace(gp_Pnt(a.X() + wx, a.Y() + wy, a.Z()), gp_Pnt(b.X() + wx, b.Y() + wy, b.Z()),
                                               gp_Pnt(b.X() - wx, b.Y() - wy, b.Z()), gp_Pnt(a.X() - wx, a.Y() - wy, a.Z()));
    if (end.IsNull() || band.IsNull())
        return TopoDS_Shape();
    // The three faces overlap in one plane and are not fused. That suffices, because the result is
    // only used for measuring distances.
    BRep_Builder builder;
    TopoDS_Compound swept;
    builder.MakeCompound(swept);
    builder.Add(swept, start);
    builder.Add(swept, band);
    builder.Add(swept, end);
    return swept;
}

} // namespace

// Measures how close the cutter's core comes to each face of the part on every feed move and
// throws when it is nearer than the growth radius less the tolerance. Rapids are not measured.
void checkGouge(const LinkContext& c, const std::vector<ToolpathMove>& moves)
{
    if (c.target.IsNull())
        return;
    const bool ball = c.toolType == ToolType::BallMill;
    const char* const failed =
        ball ? "Target-part ball clearance evaluation failed." : "Target-part cutter clearance evaluation failed.";
    const char* const gouge = ball ? "Ball cutter would gouge the target beyond chord tolerance; use a smaller tool "
                                     "or revise the selected surface."
                                   : "Cutter would gouge the target beyond chord tolerance; use a smaller tool or "
                                     "revise the selected surface.";
    const CutterCore core = cutterCore(c);
    // With a growth no larger than the tolerance the limit would be zero or negative, and no
    // distance could ever fall below it.
    if (!(core.grow > c.chordTolerance))
        throw std::runtime_error(failed);
    // A ball of radius 3 at tolerance 0.01 must keep its centre 2.989999 from the faces. The 1e-6
    // leaves room for rounding in the distance result.
    const double limit = core.grow - c.chordTolerance - 1e-6;

    // Distances are taken to the part's faces, not to the solid: OCCT's
    // point-in-solid test behind a solid distance misclassifies some points
    // above B-spline faces as inside and reports a gouge on a clean path.
    // Inside or outside follows from continuity instead: every rapid ends
    // with the core above the protected geometry, and a core whose distance
    // to the faces is positive never crosses them.
    struct Face {
        TopoDS_Shape shape;
        Bnd_Box box;
        std::unique_ptr<BRepExtrema_DistShapeShape> distance; // keeps the face loaded
    };
    std::vector<Face> faces;
    for (TopExp_Explorer it(c.target, TopAbs_FACE); it.More(); it.Next()) {
        Face f;
        f.shape = it.Current();
        // Boxes are computed from the geometry without triangulation or shape tolerance; tighter
        // boxes let more faces be skipped below.
        BRepBndLib::AddOptimal(f.shape, f.box, Standard_False, Standard_False);
        f.distance = std::make_unique<BRepExtrema_DistShapeShape>();
        f.distance->SetFlag(Extrema_ExtFlag_MIN);
        // The face is loaded once as the second shape, and each move then replaces only the first.
        f.distance->LoadS2(f.shape);
        faces.push_back(std::move(f));
    }
    Bnd_Box partBox;
    for (const Face& f : faces)
        partBox.Add(f.box);
    // A target without faces offers nothing to measure and passes.
    if (faces.empty() || partBox.IsVoid())
        return;
    const double partTop = partBox.CornerMax().Z();

    std::size_t cancelCounter = 0;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        if (moves[i].rapid)
            continue;
        checkCancel(c, cancelCounter);
        // Positions in the list are tool tips; adding the core height gives the disc centre.
        const gp_Pnt a(moves[i - 1].position.x, moves[i - 1].position.y, moves[i - 1].position.z + core.height);
        const gp_Pnt b(moves[i].position.x, moves[i].position.y, moves[i].position.z + core.height);
        // This is the starting condition for the continuity argument above: feeding may begin only
        // with the core above the whole part. The approach height chosen in orderAndLink has to
        // satisfy it, or the run fails here.
        if (moves[i - 1].rapid && !(a.Z() > partTop))
            throw std::runtime_error(failed);
        Bnd_Box reach;
        reach.Add(a);
        reach.Add(b);
        // Grown by the disc radius plus the limit, so that a face outside this box can be skipped
        // without missing a gouge.
        reach.Enlarge(core.radius + limit);
        TopoDS_Shape path;
        for (Face& f : faces) {
            // A face whose box lies beyond the limit cannot be closer.
            if (reach.IsOut(f.box))
                continue;
            // Built for the first face in reach and shared by the others, so moves far from the
            // part cost no kernel work.
            if (path.IsNull()) {
                path = sweptCore(a, b, core.radius);
                if (path.IsNull())
                    throw std::runtime_error(failed);
            }
            BRepExtrema_DistShapeShape& distance = *f.distance;
            distance.LoadS1(path);
            // A distance that could not be computed stops the run; it is not taken as clear.
            if (!distance.Perform() || !distance.IsDone())
                throw std::runtime_error(failed);
            if (distance.Value() < limit)
                throw std::runtime_error(gouge);
        }
    }
}

} // namespace flowline
} // namespace cam

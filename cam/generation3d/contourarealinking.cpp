// Orders the planned strokes, links them with the tool kept down where a
// checked link exists, enters the others from the clearance height, and
// checks every move against the target, the check bodies and the tool
// assembly before it is kept.
#include <algorithm>
#include <cmath>
#include <string>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>

#include "cam/generation3d/contourareacontext.h"
#include "cam/generation3d/shapehelpers.h"

namespace cam::contourarea {

namespace {

constexpr std::size_t kMoveBudget = 500000;
// Steep strokes from i up to i + 63 compete to be next, which bounds the search on long lists.
constexpr std::size_t kReorderWindow = 64;
constexpr double kPi = 3.14159265358979323846;
// An entry's rapid stops this far over the material left before it.
constexpr double kEntryClearance = 1.0;

double dist3(const Point& a, const Point& b)
{
    return a.distanceTo3D(b);
}

// The tool axis between the heights low and high over the tip as it moves
// from a to b: a planar face, a vertical edge for a plunge, or an edge or a
// point where the heights meet.
TopoDS_Shape sweptAxis(const Point& a, const Point& b, double low, double high)
{
    const gp_Pnt a0(a.x, a.y, a.z + low), b0(b.x, b.y, b.z + low);
    // The face needs some travel in XY; below this limit the outline would collapse to a line, so
    // the move is treated as vertical.
    if (std::hypot(b.x - a.x, b.y - a.y) >= 1e-9) {
        if (high <= low + 1e-9)
            return BRepBuilderAPI_MakeEdge(a0, b0).Shape();
        BRepBuilderAPI_MakePolygon outline(a0, b0, gp_Pnt(b.x, b.y, b.z + high), gp_Pnt(a.x, a.y, a.z + high),
                                           Standard_True);
        require(outline.IsDone(), "Assembly sweep construction failed.");
        BRepBuilderAPI_MakeFace face(outline.Wire(), Standard_True);
        require(face.IsDone(), "Assembly sweep construction failed.");
        return face.Face();
    }
    // A vertical move sweeps the axis over its own height plus the travel: low 3, high 20 and a
    // plunge from Z 10 to 0 give an edge from 3 to 30.
    const double zLow = std::min(a.z, b.z) + low;
    const double zHigh = std::max(a.z, b.z) + high;
    if (zHigh <= zLow + 1e-9)
        return BRepBuilderAPI_MakeVertex(a0).Shape();
    return BRepBuilderAPI_MakeEdge(gp_Pnt(a.x, a.y, zLow), gp_Pnt(a.x, a.y, zHigh)).Shape();
}

} // namespace

// The one place where linking adds a move. With verified false it runs the checks on the segment
// from the last kept position and throws on the first that fails, so an unsafe move ends the
// generation. Pass true only if that exact segment, or a straight run containing it, has already
// passed segmentSafe.
void Context::appendMove(const Point& p, bool rapid, bool plunge, bool verified)
{
    require(moves.size() < kMoveBudget, "Contour Area move count exceeds the calculation budget.");
    if (!verified) {
        // The first move has no predecessor, so it is checked as a tool standing still at p.
        const Point from = moves.empty() ? p : Point(moves.back().position);
        if (!moves.empty())
            require(linkClear(from, p), "Contour Area link would gouge the target; revise heights or selected area.");
        CheckContact contact;
        if (!envelopeClearOfChecks(from, p, &contact))
            throw std::runtime_error("Contour Area tool envelope may collide with check geometry at X "
                                     + fixedText(contact.point.X(), 3) + " Y " + fixedText(contact.point.Y(), 3) + " Z "
                                     + fixedText(contact.point.Z(), 3) + " (the " + contact.piece
                                     + "); revise the boundary, tool or clearance.");
        require(assemblyClearOfTarget(from, p),
                "Contour Area cutter shaft or holder may collide with the target; increase reach or revise the "
                "selected area.");
    }
    ToolpathMove move;
    move.position = p;
    move.rapid = rapid;
    move.isPlunge = plunge;
    moves.push_back(move);
}

// Measures from each piece's swept axis to the check solids and compares the result with radius
// plus clearance, which avoids building the swept volume itself. Stops at the first hit and then
// fills contact, if given.
bool Context::envelopeClearOfChecks(const Point& a, const Point& b, CheckContact* contact)
{
    if (checkBoxes.empty())
        return true;
    struct Piece {
        double low, high, radius; // heights over the tip of its axis, and its radius
        const char* name;
    };
    // With the holder checked, the shank ends where the holder begins; otherwise it runs to the
    // full tool length. The shank piece is left out when that leaves it no height.
    const double shankTop = op.areaCheckHolder ? op.areaHolderTipOffset : tool.overallLength;
    Piece pieces[3];
    int count = 0;
    // The axis starts at the ball centre, so its rounded lower end at ballRadius covers the ball
    // as well. The max keeps the piece from turning upside down.
    pieces[count++] = {ballRadius, std::max(ballRadius, tool.fluteLength), ballRadius, "flutes"};
    if (shankTop > tool.fluteLength)
        pieces[count++] = {tool.fluteLength, shankTop, tool.shankDiameter / 2.0, "shank"};
    if (op.areaCheckHolder)
        pieces[count++] = {op.areaHolderTipOffset, op.areaHolderTipOffset + op.areaHolderLength,
                           op.areaHolderDiameter / 2.0, "holder"};
    Probe& own = active();
    for (int i = 0; i < count; ++i) {
        const Piece& piece = pieces[i];
        const double reach = piece.radius + op.checkClearance;
        Bnd_Box box;
        // The box is grown by reach on every side, so a body whose box lies outside it cannot be
        // near enough to matter and needs no exact measurement.
        box.Update(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::min(a.z, b.z) + piece.low - reach,
                   std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach, std::max(a.z, b.z) + piece.high + reach);
        TopoDS_Shape axis;
        for (std::size_t k = 0; k < own.checkSolids.size(); ++k) {
            if (box.IsOut(checkBoxes[own.checkSolids[k].first]))
                continue;
            // Built only when some box overlaps, then reused for the other solids of this piece.
            if (axis.IsNull())
                axis = sweptAxis(a, b, piece.low, piece.high);
            std::unique_ptr<BRepExtrema_DistShapeShape>& engine = own.checkDistance[k];
            // The solid stays loaded in its engine, so later moves replace only the axis. Engines
            // belong to the calling thread's probe and must not be shared between threads.
            if (!engine) {
                engine = std::make_unique<BRepExtrema_DistShapeShape>();
                engine->SetFlag(Extrema_ExtFlag_MINMAX);
                engine->SetAlgo(Extrema_ExtAlgo_Grad);
                engine->LoadS2(own.checkSolids[k].second);
            }
            engine->LoadS1(axis);
            require(engine->Perform() && engine->IsDone() && engine->NbSolution() > 0,
                    "Contour Area CAD clearance calculation failed.");
            if (engine->Value() < reach) {
                if (contact) {
                    contact->point = engine->PointOnShape2(1);
                    contact->piece = piece.name;
                }
                return false;
            }
        }
    }
    return true;
}

// Tests one cylindrical piece of the tool, as its swept axis, against the target. A piece without
// height is clear. The bounding boxes are compared first, then the contact mesh is used if there
// is one, otherwise the exact shapes.
bool Context::axialSweepClear(const Point& a, const Point& b, double low, double high, double radius)
{
    if (high <= low + 1e-9)
        return true;
    const double zLow = std::min(a.z, b.z) + low;
    const double zHigh = std::max(a.z, b.z) + high;
    Bnd_Box box;
    box.Update(std::min(a.x, b.x), std::min(a.y, b.y), zLow, std::max(a.x, b.x), std::max(a.y, b.y), zHigh);
    // The tolerance is taken off because the flutes rest against the part while cutting: with
    // radius 3 and tolerance 0.01 the limit is 2.99, just below the contact distance, so a normal
    // cutting position is not refused.
    const double required = radius - op.tolerance;
    if (box.Distance(targetBox) >= required)
        return true;

    if (mesh) {
        // Facets may lie off the true surface by the deflection, so the mesh has to be that much
        // farther away to prove the same clearance. A deflection of 0.0025 raises 2.99 to 2.9925.
        const double margin = required + mesh->deflection();
        if (margin <= 0.0)
            return true;
        if (std::hypot(b.x - a.x, b.y - a.y) >= 1e-9)
            return mesh->quadClear(gp_XYZ(a.x, a.y, a.z + low), gp_XYZ(b.x, b.y, b.z + low),
                                   gp_XYZ(b.x, b.y, b.z + high), gp_XYZ(a.x, a.y, a.z + high), margin);
        return mesh->segmentClear(gp_XYZ(a.x, a.y, zLow), gp_XYZ(a.x, a.y, zHigh), margin);
    }
    double d = 0.0;
    require(distanceToTarget(sweptAxis(a, b, low, high), d), "Contour Area CAD clearance calculation failed.");
    return d >= required;
}

// Same pieces as envelopeClearOfChecks, but tested against the part and without checkClearance,
// since the tool is meant to work close to it.
bool Context::assemblyClearOfTarget(const Point& a, const Point& b)
{
    const double shankTop = op.areaCheckHolder ? op.areaHolderTipOffset : tool.overallLength;
    if (!axialSweepClear(a, b, ballRadius, tool.fluteLength, ballRadius))
        return false;
    if (!axialSweepClear(a, b, tool.fluteLength, shankTop, tool.shankDiameter / 2.0))
        return false;
    if (op.areaCheckHolder
        && !axialSweepClear(a, b, op.areaHolderTipOffset, op.areaHolderTipOffset + op.areaHolderLength,
                            op.areaHolderDiameter / 2.0))
        return false;
    return true;
}

// Gives the same three checks as appendMove, but as an answer instead of an exception, so callers
// can try another route. A distance calculation that fails still throws.
bool Context::segmentSafe(const Point& a, const Point& b)
{
    return linkClear(a, b) && envelopeClearOfChecks(a, b) && assemblyClearOfTarget(a, b);
}

// Both ends inside is not enough, since a segment can leave and re-enter a concave boundary. The
// lengths of the inside pieces must add up to the whole length, within 1e-7.
bool Context::rampInside(const Point& a, const Point& b) const
{
    if (boundaryPolygon.empty())
        return true;
    if (!insideBoundary(a) || !insideBoundary(b))
        return false;
    double inside = 0.0;
    for (const auto& piece : clipToBoundary(a, b))
        inside += dist3(piece.first, piece.second);
    return inside >= dist3(a, b) - 1e-7;
}

// Distance from p to the nearest point where the stroke could begin. A closed stroke can be
// rotated to start at any of its points, and an open steep one can be reversed when passes
// alternate; other strokes start at their first point.
double Context::strokeDistance(const PlannedStroke& stroke, const Point& p) const
{
    double d = dist3(p, stroke.points.front());
    if (isClosedStroke(stroke.points)) {
        for (const Point& q : stroke.points)
            d = std::min(d, dist3(p, q));
    } else if (stroke.steep && op.areaAlternateSteepPasses) {
        d = std::min(d, dist3(p, stroke.points.back()));
    }
    return d;
}

// With plane 5 the floor is asked from 4 upwards. An answer of 4 leaves the entry at 5, 9.5 raises
// it to 10.5, and a clearance height of 20 caps an answer of 30.
double Context::entryRapidEnd(const Point& p, double plane) const
{
    if (!rapidFloor || !*rapidFloor)
        return plane;
    const double floor = (*rapidFloor)(p.x, p.y, plane - kEntryClearance);
    require(std::isfinite(floor), "Contour Area entry height could not be found over the stock.");
    return std::min(op.clearanceHeight, std::max(plane, floor + kEntryClearance));
}

// Tries to reach the next stroke with the tool down, first by a straight feed and then by
// following the surface. On success out holds the points after from, ending at to; on failure it
// is empty, so no partial link is used.
bool Context::surfaceLink(const Point& from, const Point& to, std::vector<Point>& out)
{
    out.clear();
    const double length = dist3(from, to);
    if (!op.areaKeepToolDown || length > op.areaMaxLinkDistance)
        return false;
    // Already there: success with an empty list, and linkStrokes then adds no link move.
    if (length < 1e-8)
        return true;
    if (rampInside(from, to) && segmentSafe(from, to)) {
        out.push_back(to);
        return true;
    }
    if (!touchesSelectedSurface(from) || !touchesSelectedSurface(to))
        return false;
    // Steps are no longer than sampleStep in a straight line, and there are at least two. A link
    // of 2 with step 0.346 takes 6.
    const int n = std::max(2, static_cast<int>(std::ceil(length / sampleStep)));
    Point previous = from;
    for (int k = 1; k <= n; ++k) {
        Point q = to;
        // Inner points are dropped onto the surface without the slope test, so a link may cross
        // slopes that the passes leave out. The last point is the target itself, which makes the
        // link end exactly there.
        if (k < n) {
            const double t = static_cast<double>(k) / n;
            if (!cachedDrop(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, q, false)) {
                out.clear();
                return false;
            }
        }
        if (!rampInside(previous, q) || !segmentSafe(previous, q)) {
            out.clear();
            return false;
        }
        out.push_back(q);
        previous = q;
    }
    return true;
}

// Turns the strokes into moves one after another: choose and orient the stroke, link or enter to
// its start, then append its points. Each choice depends on where the previous stroke ended, so
// this part stays on the calling thread.
void Context::linkStrokes()
{
    const std::size_t count = strokes.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 10 == 0)
            report(QStringLiteral("Checking links and entries: %1 / %2").arg(i + 1).arg(count));
        checkCancel();

        // Reordering, reversing and rotating serve only to shorten links, so the first stroke, and
        // each stroke when the tool is not kept down, stays as planned.
        if (!moves.empty() && op.areaKeepToolDown) {
            const Point last = moves.back().position;
            if (strokes[i].steep) {
                std::size_t best = i;
                double bestDistance = strokeDistance(strokes[i], last);
                // Stops at the first stroke that is not steep, so steep and shallow groups do not
                // mix.
                for (std::size_t j = i + 1; j < std::min(count, i + kReorderWindow) && strokes[j].steep; ++j) {
                    const double d = strokeDistance(strokes[j], last);
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = j;
                    }
                }
                // Swapped only when a link is possible at that distance. The displaced stroke
                // takes the other's slot and is machined later.
                if (bestDistance <= op.areaMaxLinkDistance)
                    std::swap(strokes[i], strokes[best]);
            }
            std::vector<Point>& points = strokes[i].points;
            if (!isClosedStroke(points)) {
                if (strokes[i].steep && op.areaAlternateSteepPasses
                    && dist3(last, points.back()) < dist3(last, points.front()))
                    std::reverse(points.begin(), points.end());
            } else {
                // The repeated end point must go before rotating, or it would end up as a
                // duplicate in the middle. The new first point is then repeated to close the loop
                // again.
                points.pop_back();
                std::size_t nearest = 0;
                for (std::size_t k = 1; k < points.size(); ++k) {
                    if (dist3(last, points[k]) < dist3(last, points[nearest]))
                        nearest = k;
                }
                std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(nearest), points.end());
                points.push_back(points.front());
            }
        }

        const std::vector<Point>& points = strokes[i].points;
        const Point start = points.front();
        bool linked = false;
        if (!moves.empty()) {
            std::vector<Point> link;
            if (surfaceLink(moves.back().position, start, link)) {
                for (const Point& q : link)
                    appendMove(q, false, false, false);
                linked = true;
            }
        }
        if (!linked) {
            Point rampStart = start;
            // Looks for a sloping lead-in at full, half and quarter length, in eight directions 45
            // degrees apart. The first direction extends the stroke backwards from its start. A
            // lead of 4 starts 1 above the stroke, then 2 starts 0.5 above; the rise is at least
            // 0.05 and stops at the clearance height.
            if (op.areaEntryLeadLength > 0.0) {
                const Point& second = points[1];
                const double base = std::atan2(start.y - second.y, start.x - second.x);
                bool found = false;
                for (double scale : {1.0, 0.5, 0.25}) {
                    const double length = op.areaEntryLeadLength * scale;
                    for (int k = 0; k < 8 && !found; ++k) {
                        const double direction = base + k * kPi / 4.0;
                        const Point p(start.x + length * std::cos(direction), start.y + length * std::sin(direction),
                                      std::min(op.clearanceHeight, start.z + std::max(0.05, length * 0.25)));
                        const Point q(p.x, p.y, op.clearanceHeight);
                        // The lead-in must stay inside the boundary, and both the vertical descent
                        // to it and the ramp itself must be clear. The cheaper boundary test comes
                        // first.
                        if (rampInside(p, start) && segmentSafe(q, p) && segmentSafe(p, start)) {
                            rampStart = p;
                            found = true;
                        }
                    }
                    if (found)
                        break;
                }
                require(found, "No checked ramp entry fits this pass. Reduce Entry lead, revise the boundary or "
                               "choose explicit vertical entry (0).");
            }
            // Lift straight up before travelling, so the sideways move takes place at the
            // clearance height.
            if (!moves.empty()) {
                const Point last = moves.back().position;
                appendMove(Point(last.x, last.y, op.clearanceHeight), true, false, false);
            }
            appendMove(Point(rampStart.x, rampStart.y, op.clearanceHeight), true, false, false);
            // Rapid never goes below the lead-in's start: a feed height of 5 gives 5 for a start
            // at -3, but 8 for a start at 8. The remaining descent is fed.
            const double plane = std::max(rampStart.z, std::min(op.feedHeight, op.clearanceHeight));
            appendMove(Point(rampStart.x, rampStart.y, entryRapidEnd(rampStart, plane)), true, false, false);
            appendMove(rampStart, false, true, false);
            if (dist3(rampStart, start) > 1e-9)
                appendMove(start, false, true, false);
        }

        // Collinear runs of stroke points cost one check instead of one per
        // move; the runs' checks run on the worker threads.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        // Each pair holds the first and last point a run adds; its segment begins at the point
        // before the first. Runs follow each other without gaps, so each point after the first is
        // appended once.
        std::size_t k = 1;
        while (k < points.size()) {
            const Point previous = points[k - 1];
            const double du = points[k].x - previous.x;
            const double dv = points[k].y - previous.y;
            const double dw = points[k].z - previous.z;
            const double length = std::sqrt(du * du + dv * dv + dw * dw);
            std::size_t j = k;
            // A step of no length has no direction, so it forms a run of its own and the division
            // below is not reached.
            while (length > 1e-12 && j + 1 < points.size()) {
                const double eu = points[j + 1].x - previous.x;
                const double ev = points[j + 1].y - previous.y;
                const double ew = points[j + 1].z - previous.z;
                const double cx = dv * ew - dw * ev;
                const double cy = dw * eu - du * ew;
                const double cz = du * ev - dv * eu;
                // The cross product over the length is the next point's distance from the line of
                // the run's first step. From (0,0,0) through (1,0,0), the point (3,0,0) gives 0
                // and joins, while (3,0.1,0) gives 0.1 and ends the run. A negative dot product
                // means the point lies behind the start.
                const double off = std::sqrt(cx * cx + cy * cy + cz * cz) / length;
                if (off > 1e-10 || du * eu + dv * ev + dw * ew < 0.0)
                    break;
                ++j;
            }
            runs.emplace_back(k, j);
            k = j + 1;
        }
        // Worker threads write to different elements at the same time, which is allowed for char
        // but not for the packed bits of vector<bool>.
        std::vector<char> safe(runs.size(), 0);
        runInBatches(
            runs.size(),
            [&](std::size_t r) { safe[r] = segmentSafe(points[runs[r].first - 1], points[runs[r].second]) ? 1 : 0; },
            [&](std::size_t r) {
                const auto [first, last] = runs[r];
                // The result counts only if the tool really stands at the run's start; a link
                // skipped as shorter than 1e-8 can leave it slightly off. If that fails, or the
                // run was not safe, appendMove checks each move itself and throws with the precise
                // reason.
                const bool verified = dist3(moves.back().position, points[first - 1]) <= 1e-12 && safe[r];
                for (std::size_t m = first; m <= last; ++m)
                    appendMove(points[m], false, false, verified);
            });
    }
}

} // namespace cam::contourarea

/*
 * Samples the feed moves of a toolpath and compares the tip at each point with the height where
 * the cutter, dropped onto the part's mesh, comes to rest. A tip lower than that by more than the
 * tolerance counts as gouging, and a bisection over thinner cutters then tells how far in from the
 * cutter's edge the overlap reaches. The mesh is prepared once with its search index and then only
 * read.
 */
#include "tests/support/gougecheck.h"

#include "post/partmesh.h"
#include "services/verification_model.h"

#include <algorithm>
#include <cmath>

namespace gougecheck {

using vortak::core::Vec3;
using vortak::toolpath::Mesh3D;

namespace {

// The cutter of radius `radius`, the rest of its shape kept (a bull nose
// keeps as much of its corner as fits).
vortak::model::Tool withRadius(const vortak::model::Tool& cutter, double radius)
{
    vortak::model::Tool thinner = cutter;
    thinner.diameter = 2.0 * std::max(0.0, radius);
    thinner.cornerRadius = std::min(cutter.cornerRadius, std::max(0.0, radius));
    return thinner;
}

bool clears(const Mesh3D& part, const vortak::model::Tool& cutter, double radius, double x, double y, double z,
            double tolerance)
{
    return z >= part.dropCutter(x, y, withRadius(cutter, radius), 0.0) - tolerance;
}

Vec3 vec(const cam::MovePoint& p) { return Vec3(p.x, p.y, p.z); }

} // namespace

Mesh3D meshOf(const TopoDS_Shape& part, double deflection)
{
    // A copy, so the caller's shape keeps whatever triangulation it had.
    Mesh3D mesh = cam::triangulatedFaces(cam::meshableCopy(part), deflection);
    // One index for every radius the nick search tries.
    mesh.buildIndex(mesh.indexCellFor(3.0));
    return mesh;
}

vortak::model::Tool cutterOf(const cam::Tool& tool)
{
    vortak::model::Tool cutter;
    cutter.diameter = tool.diameter;
    if (tool.type == cam::ToolType::BallMill) {
        // Type 1 is a ball and 2 a bull nose; other tools keep the default type and corner radius.
        cutter.type = 1;
    } else if (const auto* bull = dynamic_cast<const cam::BullNoseMill*>(&tool)) {
        cutter.type = 2;
        cutter.cornerRadius = bull->cornerRadius;
    }
    return cutter;
}

double nickAt(const Mesh3D& part, const vortak::model::Tool& cutter, double x, double y, double z,
              const Options& options)
{
    // The nick is measured from this reduced radius, not from the cutter's full one.
    const double shrunk = std::max(0.0, 0.5 * cutter.diameter - options.radiusShrink);
    if (clears(part, cutter, shrunk, x, y, z, options.zTolerance))
        return 0.0;
    // Even a cutter of no width gouges here, so the overlap reaches the axis and the nick is the
    // whole radius.
    if (!clears(part, cutter, 0.0, x, y, z, options.zTolerance))
        return shrunk;
    // A thinner cutter with the same tip lies inside a thicker one, so the
    // radii that clear are all those below one radius.
    double gouging = shrunk;
    // The two tests above establish what the loop keeps: `clearing` clears and `gouging` does not.
    // nickResolution must be positive for the loop to end.
    double clearing = 0.0;
    while (gouging - clearing > options.nickResolution) {
        const double mid = 0.5 * (gouging + clearing);
        if (clears(part, cutter, mid, x, y, z, options.zTolerance))
            clearing = mid;
        else
            gouging = mid;
    }
    // With a radius of 3 and cutters clearing up to 2.4, the tries 1.5 and 2.25 clear and 2.625
    // gouges, closing in on a nick of 0.6. Since `clearing` stays on the clear side, the result is
    // never too small, and too large by at most nickResolution.
    return shrunk - clearing;
}

Summary check(const Mesh3D& part, const cam::Toolpath& toolpath, const vortak::model::Tool& cutter,
              const Options& options, const std::function<bool()>& keepGoing)
{
    Summary summary;
    const double shrunk = std::max(0.0, 0.5 * cutter.diameter - options.radiusShrink);
    const vortak::model::Tool dropped = withRadius(cutter, shrunk);
    const double step = options.sampleStep > 0.0 ? options.sampleStep : 0.1;

    auto visit = [&](const Vec3& p) {
        ++summary.samples;
        const double drop = part.dropCutter(p.x, p.y, dropped, 0.0);
        if (p.z >= drop - options.zTolerance)
            return;
        ++summary.gougingPoints;
        const double nick = nickAt(part, cutter, p.x, p.y, p.z, options);
        // The worst point is the one with the widest nick, and deepestCut is the depth at that
        // point; a tie keeps the earlier one. The count test records the first gouge even when its
        // nick is 0, as with a reduced radius of 0.
        if (nick > summary.widestNick || summary.gougingPoints == 1) {
            summary.widestNick = nick;
            summary.deepestCut = drop - p.z;
            summary.worst = cam::MovePoint(p.x, p.y, p.z);
        }
    };

    for (std::size_t i = 0; i < toolpath.size(); ++i) {
        // Asked before the first move and then every 256 moves; a cancelled summary holds what was
        // found so far.
        if (keepGoing && i % 256 == 0 && !keepGoing()) {
            summary.cancelled = true;
            return summary;
        }
        const cam::ToolpathMove& move = toolpath[i];
        if (move.rapid)
            continue;
        const Vec3 end = vec(move.position);
        // The first move has no start, so just its end point is checked.
        if (i == 0) {
            visit(end);
            continue;
        }
        const Vec3 start = vec(toolpath[i - 1].position);
        // The start of a cut after a rapid was not checked as a cut's end.
        if (toolpath[i - 1].rapid)
            visit(start);
        if (move.isArc) {
            vortak::toolpath::Move arc;
            arc.type = move.isCW ? 2 : 3;
            arc.position = end;
            arc.center = vec(move.center);
            const double sweep = vortak::toolpath::arcSweep(start, arc);
            const double radius = std::hypot(start.x - arc.center.x, start.y - arc.center.y);
            const double length = std::hypot(radius * sweep, end.z - start.z);
            // Length follows the helix, so a flat quarter turn of radius 2 is 3.14 long and a step
            // of 0.1 gives 32 samples. At least one sample is taken, so a move of no length still
            // has its end checked.
            const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
            for (int k = 1; k <= n; ++k)
                visit(vortak::toolpath::arcPoint(start, arc, sweep, static_cast<double>(k) / n));
        } else {
            const double length = (end - start).length();
            const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
            // Counting from 1 skips the start, already visited as the last cut's end or just above
            // after a rapid.
            for (int k = 1; k <= n; ++k)
                visit(start + (end - start) * (static_cast<double>(k) / n));
        }
    }
    return summary;
}

} // namespace gougecheck

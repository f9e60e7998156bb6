/*
 * Puts integer polygon booleans, offsetting and outline simplification behind the program's own
 * types, with the Clipper library doing the boolean and offset work. Paths are copied into library
 * types, processed, and copied back. Library exceptions in booleans and offsets are caught here
 * and become empty results, so an empty answer can mean failure as well as nothing left. An offset
 * is a two-step job: paths are collected with their join and end types, then Execute groups them
 * and runs the library. Point tests and simplification work directly on the program's own points.
 */
#include "geometry/clipper.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <exception>
#include <queue>

namespace clip {

namespace {

ClipperLib::Path toLib(const Path& path)
{
    ClipperLib::Path out;
    out.reserve(path.size());
    for (const IntPoint& p : path)
        out.emplace_back(p.X, p.Y);
    return out;
}

ClipperLib::Paths toLib(const Paths& paths)
{
    ClipperLib::Paths out;
    out.reserve(paths.size());
    for (const Path& p : paths)
        out.push_back(toLib(p));
    return out;
}

Path fromLib(const ClipperLib::Path& path)
{
    Path out;
    out.reserve(path.size());
    for (const ClipperLib::IntPoint& p : path)
        out.emplace_back(p.X, p.Y);
    return out;
}

Paths fromLib(const ClipperLib::Paths& paths)
{
    Paths out;
    out.reserve(paths.size());
    for (const ClipperLib::Path& p : paths)
        out.push_back(fromLib(p));
    return out;
}

// The library numbers its join types square, round, mitre; ours start with
// mitre, so the mapping must be explicit.
ClipperLib::JoinType toLib(JoinType jt)
{
    switch (jt) {
    case jtMiter: return ClipperLib::jtMiter;
    case jtSquare: return ClipperLib::jtSquare;
    case jtRound:
    default: return ClipperLib::jtRound;
    }
}

ClipperLib::EndType toLib(EndType et)
{
    switch (et) {
    case etClosedLine: return ClipperLib::etClosedLine;
    case etOpenButt: return ClipperLib::etOpenButt;
    case etOpenSquare: return ClipperLib::etOpenSquare;
    case etOpenRound: return ClipperLib::etOpenRound;
    case etClosedPolygon:
    default: return ClipperLib::etClosedPolygon;
    }
}

// Even-odd filling makes a nested outline a hole whatever its winding: a point inside both squares
// of a nested pair crosses two edges and counts as outside. The ok flag is cleared first and set
// only after a successful run, which lets a caller tell an empty result from a failure.
Paths boolean(ClipperLib::ClipType type, const Paths& subject, const Paths& clipPaths, bool* ok = nullptr)
{
    if (ok)
        *ok = false;
    try {
        ClipperLib::Clipper c;
        c.AddPaths(toLib(subject), ClipperLib::ptSubject, true);
        c.AddPaths(toLib(clipPaths), ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        if (!c.Execute(type, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
            return {};
        if (ok)
            *ok = true;
        return fromLib(out);
    } catch (const std::exception&) {
        // Coordinates beyond the library's range: no result, as for any
        // other input it cannot handle.
        return {};
    }
}

// The root of a library tree has no contour of its own, so copying starts at its children. An open
// child is skipped together with everything below it, and a node is moved into the list only once
// its own children are filled in.
void copyTree(const ClipperLib::PolyNode& from, std::vector<PolyNode>& to)
{
    for (const ClipperLib::PolyNode* child : from.Childs) {
        if (!child || child->IsOpen())
            continue;
        PolyNode node;
        node.contour = fromLib(child->Contour);
        node.isHole = child->IsHole();
        copyTree(*child, node.children);
        to.push_back(std::move(node));
    }
}

// Paths sharing one (join, end) pair, in the order the pairs first occur.
struct PathGroup {
    ClipperLib::JoinType joinType;
    ClipperLib::EndType endType;
    ClipperLib::Paths paths;
};

enum class GroupKind { All, Polygons, Others };

// One library run over the groups of the given kind, in group order.
ClipperLib::Paths offsetGroups(const std::vector<PathGroup>& groups, GroupKind kind,
                               double miterLimit, double arcTolerance, double delta)
{
    ClipperLib::ClipperOffset offsetter(miterLimit, arcTolerance);
    offsetter.MiterLimit = miterLimit;
    offsetter.ArcTolerance = arcTolerance;
    for (const PathGroup& g : groups) {
        const bool polygon = g.endType == ClipperLib::etClosedPolygon;
        // For Others the inner comparison is false, so the groups that are not polygons pass; for
        // Polygons it is the other way round.
        if (kind == GroupKind::All || polygon == (kind == GroupKind::Polygons))
            offsetter.AddPaths(g.paths, g.joinType, g.endType);
    }
    ClipperLib::Paths out;
    // Positive deltas grow closed polygons and negative ones shrink them.
    offsetter.Execute(out, delta);
    return out;
}

double perpendicularDistSqr(const IntPoint& p, const IntPoint& a, const IntPoint& b)
{
    // Converted to double before subtracting, so that large integer coordinates cannot overflow.
    const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
    const double dx = static_cast<double>(b.X) - ax;
    const double dy = static_cast<double>(b.Y) - ay;
    const double px = static_cast<double>(p.X) - ax;
    const double py = static_cast<double>(p.Y) - ay;
    const double len2 = dx * dx + dy * dy;
    // With both neighbours on one spot there is no line to measure from, so the plain distance to
    // that spot is used; a spike as long as the tolerance or shorter is then removable.
    if (len2 == 0.0)
        return px * px + py * py;
    // The cross product is the distance times the base length. For p (5,3) between (0,0) and
    // (10,0) it is -30, and 900 / 100 gives 9, the square of 3.
    const double cross = px * dy - py * dx;
    return cross * cross / len2;
}

// Repeatedly drops the point closest to the line through its current neighbours, as long as it
// lies within the distance. Paths of up to two points come back unchanged, whereas a longer one
// reduced below three points comes back empty.
Path simplifyClosed(const Path& path, double distance)
{
    const std::size_t n = path.size();
    if (n <= 2)
        return path;
    const double epsSqr = distance * distance;

    // Forms a ring of indices, so removing a point relinks its neighbours without shifting the
    // path.
    std::vector<std::size_t> prev(n), next(n);
    std::vector<double> dist(n);
    std::vector<unsigned> stamp(n, 0);
    std::vector<bool> removed(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }

    // Smallest distance first; stale entries are skipped by their stamp.
    using Entry = std::pair<double, std::pair<std::size_t, unsigned>>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    auto refresh = [&](std::size_t i) {
        dist[i] = perpendicularDistSqr(path[i], path[prev[i]], path[next[i]]);
        // Raised even when the point is not queued again, which also voids an older entry if the
        // point now lies beyond the tolerance.
        ++stamp[i];
        if (dist[i] <= epsSqr)
            queue.push({dist[i], {i, stamp[i]}});
    };
    for (std::size_t i = 0; i < n; ++i)
        refresh(i);

    std::size_t live = n;
    while (!queue.empty() && live >= 3) {
        const Entry top = queue.top();
        queue.pop();
        const std::size_t i = top.second.first;
        // A point may have several entries in the queue; only the one with the current stamp holds
        // its present distance.
        if (removed[i] || top.second.second != stamp[i])
            continue;
        removed[i] = true;
        --live;
        const std::size_t p = prev[i], q = next[i];
        next[p] = q;
        prev[q] = p;
        // Both neighbours now span a different line and need measuring again. With two points left
        // there is no outline, and the loop ends.
        if (live >= 3) {
            refresh(p);
            refresh(q);
        }
    }
    if (live < 3)
        return {};

    Path out;
    out.reserve(live);
    // Walking the original indices keeps the order and winding of the surviving points.
    for (std::size_t i = 0; i < n; ++i) {
        if (!removed[i])
            out.push_back(path[i]);
    }
    return out;
}

} // namespace

// Follows the sign of the area: the library answers true for zero or more, which is
// counter-clockwise with y pointing up.
bool Clipper::Orientation(const Path& path)
{
    return ClipperLib::Orientation(toLib(path));
}

// Signed, so the winding shows in the result; take the absolute value for a size.
double Clipper::Area(const Path& path)
{
    return ClipperLib::Area(toLib(path));
}

int Clipper::PointInPolygon(const IntPoint& point, const Path& path)
{
    // The library's own crossing test (Hormann and Agathos), run on our points
    // in place: callers test many points against large outlines, and copying
    // the outline into the library's type on every call dominated their time.
    // 1 inside, 0 outside, -1 on the boundary.
    const size_t count = path.size();
    if (count < 3)
        return 0;
    int result = 0;
    for (size_t i = 0; i < count; ++i) {
        // The last point pairs with the first, so the path must not need a repeated closing point.
        // CrossEdge updates result along the way, and a false return ends the test as a boundary
        // hit.
        if (!CrossEdge(point, path[i], path[i + 1 == count ? 0 : i + 1], result))
            return -1;
    }
    return result;
}

Paths Clipper::Difference(const Paths& subject, const Paths& clipPaths)
{
    return boolean(ClipperLib::ctDifference, subject, clipPaths);
}

Paths Clipper::Intersection(const Paths& subject, const Paths& clipPaths)
{
    return boolean(ClipperLib::ctIntersection, subject, clipPaths);
}

Paths Clipper::Difference(const Paths& subject, const Paths& clipPaths, bool* ok)
{
    return boolean(ClipperLib::ctDifference, subject, clipPaths, ok);
}

// Uses non-zero filling, unlike the difference and intersection. Overlapping outlines of the same
// winding merge, and a hole survives only if it is wound against its outer outline.
Paths Clipper::Union(const Paths& paths)
{
    try {
        ClipperLib::Clipper c;
        c.AddPaths(toLib(paths), ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        if (!c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
            return {};
        return fromLib(out);
    } catch (const std::exception&) {
        return {};
    }
}

// Fills like Union but keeps the nesting: the top level holds outer outlines, their children are
// holes, and islands inside a hole sit below it.
std::vector<PolyNode> Clipper::UnionTree(const Paths& paths)
{
    try {
        ClipperLib::Clipper c;
        c.AddPaths(toLib(paths), ClipperLib::ptSubject, true);
        ClipperLib::PolyTree tree;
        if (!c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
            return {};
        std::vector<PolyNode> out;
        copyTree(tree, out);
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

ClipperOffset::ClipperOffset(double miterLimit_, double arcTolerance_)
    : arcTolerance(arcTolerance_), miterLimit(miterLimit_)
{
}

ClipperOffset::~ClipperOffset() = default;

void ClipperOffset::AddPath(const Path& path, JoinType joinType, EndType endType)
{
    // The three lists run in parallel by index and must grow and clear together, since Execute
    // reads the types at the index of the path.
    paths.push_back(path);
    joinTypes.push_back(joinType);
    endTypes.push_back(endType);
}

void ClipperOffset::AddPaths(const Paths& set, JoinType joinType, EndType endType)
{
    for (const Path& p : set)
        AddPath(p, joinType, endType);
}

void ClipperOffset::Clear()
{
    // The miter limit and arc tolerance stay, so the object can be filled again with the same
    // settings.
    paths.clear();
    joinTypes.clear();
    endTypes.clear();
}

// Replaces the solution completely, leaving it empty without paths or after a library exception.
// The last argument is ignored, and the collected paths are kept, so another delta can be run on
// them.
void ClipperOffset::Execute(Paths& solution, double delta, double)
{
    solution.clear();
    if (paths.empty())
        return;

    std::vector<PathGroup> groups;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const ClipperLib::JoinType jt = toLib(joinTypes[i]);
        const ClipperLib::EndType et = toLib(endTypes[i]);
        PathGroup* group = nullptr;
        for (PathGroup& g : groups) {
            if (g.joinType == jt && g.endType == et) {
                group = &g;
                break;
            }
        }
        if (!group) {
            groups.push_back({jt, et, {}});
            // Taken after push_back, as growing the vector may move the groups and leave an
            // earlier pointer dangling.
            group = &groups.back();
        }
        group->paths.push_back(toLib(paths[i]));
    }

    bool anyPolygon = false, anyOther = false;
    for (const PathGroup& g : groups)
        (g.endType == ClipperLib::etClosedPolygon ? anyPolygon : anyOther) = true;

    try {
        // The library drops open paths and closed lines at a delta of zero or
        // below; they are widened by |delta| instead, so an inward offset of
        // a region still keeps its open strokes.
        if (delta > 0.0 || !anyOther) {
            solution = fromLib(offsetGroups(groups, GroupKind::All, miterLimit, arcTolerance, delta));
            return;
        }
        // With a delta of -5 the strokes are widened by 5 here, while the polygons shrink by 5 in
        // their own run below.
        ClipperLib::Paths others =
            offsetGroups(groups, GroupKind::Others, miterLimit, arcTolerance, std::fabs(delta));
        if (!anyPolygon) {
            solution = fromLib(others);
            return;
        }
        ClipperLib::Paths polygons = offsetGroups(groups, GroupKind::Polygons, miterLimit, arcTolerance, delta);
        // Merge both parts as one offset run would.
        ClipperLib::Clipper c;
        // Both parts enter as subjects under non-zero filling, so a widened stroke fuses with a
        // shrunken region it overlaps.
        c.AddPaths(polygons, ClipperLib::ptSubject, true);
        c.AddPaths(others, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        if (c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
            solution = fromLib(out);
    } catch (const std::exception&) {
        solution.clear();
    }
}

// Works in place and may leave the path empty, when simplifying takes it below three points.
void CleanPolygon(Path& path, double distance)
{
    if (path.size() <= 2)
        return;
    path = simplifyClosed(path, distance);
}

void CleanPolygons(Paths& set, double distance)
{
    Paths out;
    out.reserve(set.size());
    for (const Path& p : set) {
        if (p.empty())
            continue;
        Path s = simplifyClosed(p, distance);
        // Collapsed outlines are dropped, so indices in the set may shift. Paths of one or two
        // points stay, as simplifyClosed returns them unchanged.
        if (!s.empty())
            out.push_back(std::move(s));
    }
    set = std::move(out);
}

} // namespace clip

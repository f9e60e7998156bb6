/*
 * Turns shapes and blanks into closed integer outlines at a given height and does region
 * arithmetic on them. sliceShapeAtZ cuts a shape with a horizontal plane, samples the resulting
 * edges with sampleEdge2D and hands the pieces to assembleClosedPolygons, which chains them into
 * loops. Those loops have arbitrary orientation; computePartSolidAtZ resolves their nesting into a
 * material region, which the cut region is built from. A blank is sectioned from its shape or,
 * when that is null, from the stock's dimensions. A height that misses the shape and a section
 * that fails both give an empty list.
 */
#include "cam/generation3d/modelslicer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include <BRepAlgoAPI_Section.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZMargin = 0.001;
constexpr double kSampleSpacing = 0.4;
constexpr double kJoinTolerance = 0.3;
constexpr double kMinPolygonArea = 1.0e11; // 0.1 mm² in square units
constexpr double kInternalChordTolerance = 0.05;
// In path units, so 20000 is 0.02 mm: the deviation allowed when an offset's round corners are
// flattened into segments.
constexpr double kOffsetArcTolerance = 20000.0;
constexpr double kOffsetCleaning = 20000.0;

long long toUnitsRounded(double mm) { return std::llround(mm * ModelSlicer::CLIPPER_SCALE); }
// Drops the fraction toward zero, so it can differ from the rounded value by one unit, a millionth
// of a millimetre.
long long toUnitsTruncated(double mm) { return static_cast<long long>(mm * ModelSlicer::CLIPPER_SCALE); }

// A closed path from all points but the last, when it is big enough to keep.
bool closedPath(const std::vector<SlicerPt2D>& pts, ModelSlicer::Path& out)
{
    out.clear();
    if (pts.size() < 2)
        return false;
    out.reserve(pts.size() - 1);
    // The last point repeats the first, or nearly so, and paths close implicitly: a square given
    // as five points becomes four vertices.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        out.emplace_back(toUnitsRounded(pts[i].x), toUnitsRounded(pts[i].y));
    // The area is signed by orientation, which is arbitrary here, hence the absolute value.
    return out.size() >= 3 && std::abs(clip::Clipper::Area(out)) > kMinPolygonArea;
}

// Open piece ends hashed by cells of the join tolerance, so that each join
// looks at a few neighbours instead of every remaining piece.
class EndIndex {
public:
    explicit EndIndex(double cell) : m_cell(cell) {}

    void add(const SlicerPt2D& p, std::size_t piece) { m_cells[key(cellOf(p.x), cellOf(p.y))].push_back(piece); }

    // Every piece with an end in the 3x3 cells around p (may repeat).
    template <typename F>
    void forNear(const SlicerPt2D& p, F&& visit) const
    {
        // With cells as wide as the join tolerance, a point closer than the tolerance is at most
        // one cell away. At 0.3, an x of 0.35 lies in cell 1 and the search covers 0 to 0.9,
        // enough for matches between 0.05 and 0.65.
        const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                auto it = m_cells.find(key(cx + dx, cy + dy));
                if (it == m_cells.end())
                    continue;
                for (std::size_t piece : it->second)
                    visit(piece);
            }
        }
    }

private:
    // Floor rather than a plain cast, which would put -0.1 and 0.1 into the same cell 0 and make
    // that cell twice as wide.
    std::int64_t cellOf(double v) const { return static_cast<std::int64_t>(std::floor(v / m_cell)); }
    static std::uint64_t key(std::int64_t x, std::int64_t y)
    {
        // Unsigned arithmetic wraps, so negative cells are fine. Two cells that share a key only
        // cost extra visits, because the assembly measures every candidate's distance itself.
        return (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(y);
    }

    double m_cell;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_cells;
};

} // namespace

double SlicerPt2D::dist(const SlicerPt2D& o) const { return std::hypot(x - o.x, y - o.y); }
double Pt2::dist(const Pt2& o) const { return std::hypot(x - o.x, y - o.y); }

// Projects an edge to XY by dropping Z, which suits section edges lying in a horizontal plane.
// Points run in the curve's parameter direction, whatever the edge's orientation, so the assembly
// must be able to join pieces either way round. Null or degenerate edges and edges without a 3D
// curve give no points.
std::vector<SlicerPt2D> sampleEdge2D(const TopoDS_Edge& edge, double tolerance)
{
    std::vector<SlicerPt2D> pts;
    if (edge.IsNull() || BRep_Tool::Degenerated(edge))
        return pts;
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull())
        return pts;

    GeomAdaptor_Curve adaptor(curve, first, last);
    const GeomAbs_CurveType kind = adaptor.GetType();
    if (kind == GeomAbs_Line) {
        const gp_Pnt a = curve->Value(first), b = curve->Value(last);
        pts.emplace_back(a.X(), a.Y());
        pts.emplace_back(b.X(), b.Y());
        return pts;
    }

    const double span = last - first;
    int n = 0;
    if (kind == GeomAbs_Circle) {
        const double r = adaptor.Circle().Radius();
        // Intervals of about 0.4 mm, but at least 16 and at most 72 per arc.
        const int byLength = std::clamp(static_cast<int>(r * std::abs(span) / kSampleSpacing), 16, 72);
        const double t = std::max(0.00001, tolerance);
        // A chord spanning angle s strays r * (1 - cos(s / 2)) from its arc, and this solves for
        // s. Dividing by the larger of radius and tolerance avoids a zero divisor and keeps the
        // cosine from going below zero.
        const double c = std::clamp(1.0 - t / std::max(r, t), -1.0, 1.0);
        const double step = 2.0 * std::acos(c);
        const int byChord = step > 0.0 ? static_cast<int>(std::ceil(std::abs(span) / step)) : 0;
        // The chord count takes over on large arcs: a full circle of radius 100 at tolerance 0.05
        // needs 100 intervals, where the length rule stops at 72.
        n = std::max(byLength, byChord);
    } else {
        // The length is estimated from eight chords, which is enough to pick a count: 10.1 mm
        // gives 25 intervals.
        double length = 0.0;
        gp_Pnt prev = curve->Value(first);
        for (int i = 1; i <= 8; ++i) {
            const gp_Pnt p = curve->Value(first + span * i / 8.0);
            length += prev.Distance(p);
            prev = p;
        }
        n = std::clamp(static_cast<int>(length / kSampleSpacing), 12, 48);
    }
    pts.reserve(static_cast<std::size_t>(n) + 1);
    // Runs to n inclusive so that both ends of the edge are sampled; neighbouring pieces are
    // matched by these ends.
    for (int i = 0; i <= n; ++i) {
        const gp_Pnt p = curve->Value(first + span * i / n);
        pts.emplace_back(p.X(), p.Y());
    }
    return pts;
}

ModelSlicer::Paths assembleClosedPolygons(const std::vector<std::vector<SlicerPt2D>>& pieces,
                                          double cleaningDistance, double joinTolerance)
{
    ModelSlicer::Paths result;
    if (pieces.empty())
        return result;
    auto close = [joinTolerance](const SlicerPt2D& a, const SlicerPt2D& b) { return a.dist(b) < joinTolerance; };

    ModelSlicer::Path path;
    std::vector<const std::vector<SlicerPt2D>*> open;
    for (const auto& piece : pieces) {
        // A piece that closes on itself, such as a full circle, is a finished loop. If it is too
        // small it is dropped here and does not go on to be joined.
        if (piece.size() >= 3 && close(piece.front(), piece.back())) {
            if (closedPath(piece, path))
                result.push_back(path);
        } else if (piece.size() >= 2) {
            open.push_back(&piece);
        }
    }

    // Each join takes the remaining piece whose end lies nearest to an end of
    // the chain (the earlier piece on a tie); the index finds the candidates
    // near the two ends. Nearest rather than first-in-list: on finely faceted
    // sections several piece ends lie within the join tolerance, and taking
    // a farther one skips edges and closes a tiny loop early. For the same
    // reason a chain whose ends already meet keeps growing while a piece fits
    // closer than that gap. No cap on joins: a faceted section may need
    // thousands to close one loop.
    EndIndex index(std::max(joinTolerance, 1e-9));
    // Both ends are indexed because a piece may attach by either one.
    for (std::size_t i = 0; i < open.size(); ++i) {
        index.add(open[i]->front(), i);
        index.add(open[i]->back(), i);
    }
    std::vector<char> used(open.size(), 0);
    std::size_t remaining = open.size();
    std::size_t nextFirst = 0;
    // A backstop only: each pass uses up at least one piece, so there are never more passes than
    // open pieces.
    const std::size_t chainBudget = 4 * open.size() + 10;

    // The four ways a piece fits, in the order they are preferred on a tie.
    enum Fit { TailToFirst, TailToLast, HeadToLast, HeadToFirst };

    for (std::size_t chains = 0; remaining > 0 && chains < chainBudget; ++chains) {
        // Stays in range because remaining is above zero, so an unused piece exists. Pieces before
        // nextFirst are all used, so the scan never restarts.
        while (used[nextFirst])
            ++nextFirst;
        used[nextFirst] = 1;
        --remaining;
        std::deque<SlicerPt2D> chain(open[nextFirst]->begin(), open[nextFirst]->end());

        while (remaining > 0) {
            const SlicerPt2D head = chain.front();
            const SlicerPt2D tail = chain.back();
            // The value open.size() stands for no piece found.
            std::size_t best = open.size();
            Fit bestFit = TailToFirst;
            double bestDist = joinTolerance;
            auto consider = [&](std::size_t i) {
                if (used[i])
                    return;
                const auto& p = *open[i];
                const double d[4] = {tail.dist(p.front()), tail.dist(p.back()), head.dist(p.back()),
                                     head.dist(p.front())};
                for (int f = 0; f < 4; ++f) {
                    if (d[f] >= joinTolerance)
                        continue;
                    // The full tie order makes the choice independent of the order in which the
                    // index visits pieces, and of visiting one twice.
                    if (d[f] < bestDist || (d[f] == bestDist && (i < best || (i == best && f < bestFit)))) {
                        best = i;
                        bestFit = static_cast<Fit>(f);
                        bestDist = d[f];
                    }
                }
            };
            index.forNear(tail, consider);
            index.forNear(head, consider);

            if (chain.size() >= 3) {
                const double gap = head.dist(tail);
                // With the chain's ends 0.1 apart, a piece fitting at 0.02 is still joined, while
                // one at 0.2 is not and the loop counts as closed.
                if (gap < joinTolerance && !(best != open.size() && bestDist < gap))
                    break;
            }
            if (best == open.size())
                break;

            const auto& p = *open[best];
            used[best] = 1;
            --remaining;
            // Each join leaves out the new piece's touching point, so A, B joined to B, C becomes
            // A, B, C without a doubled vertex. Open pieces have at least two points, so at least
            // one is added.
            switch (bestFit) {
            case TailToFirst: chain.insert(chain.end(), p.begin() + 1, p.end()); break;
            case TailToLast: chain.insert(chain.end(), p.rbegin() + 1, p.rend()); break;
            case HeadToLast: chain.insert(chain.begin(), p.begin(), p.end() - 1); break;
            case HeadToFirst: chain.insert(chain.begin(), p.rbegin(), p.rend() - 1); break;
            }
        }

        // Closing is more lenient than joining: at the slicer's 0.3 mm tolerance, a final gap
        // below 0.6 mm is bridged by a straight edge. Chains with a wider gap are discarded.
        if (chain.size() >= 3 && chain.front().dist(chain.back()) < 2.0 * joinTolerance) {
            const std::vector<SlicerPt2D> pts(chain.begin(), chain.end());
            if (closedPath(pts, path))
                result.push_back(path);
        }
    }

    clip::CleanPolygons(result, cleaningDistance * ModelSlicer::CLIPPER_SCALE);
    return result;
}

ModelSlicer::Paths ModelSlicer::sliceShapeAtZ(const TopoDS_Shape& shape, double z, double chordTolerance)
{
    if (shape.IsNull() || !std::isfinite(z))
        return {};
    try {
        Bnd_Box box;
        BRepBndLib::Add(shape, box, true);
        if (box.IsVoid())
            return {};
        double xmin, ymin, zmin, xmax, ymax, zmax;
        box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
        // Skips the costly section when the plane clearly misses the shape; the margin still lets
        // through heights on its top or bottom face.
        if (z < zmin - kZMargin || z > zmax + kZMargin)
            return {};

        // The false flag postpones the computation until Build, so that the options set below take
        // effect. Curves on the surfaces are not requested because sampling reads only the 3D
        // curves.
        BRepAlgoAPI_Section section(shape, gp_Pln(gp_Pnt(0.0, 0.0, z), gp_Dir(0.0, 0.0, 1.0)), Standard_False);
        section.ComputePCurveOn1(Standard_False);
        section.Approximation(Standard_False);
        // The shape is usually the document's: a section must not raise its
        // tolerances.
        section.SetNonDestructive(Standard_True);
        section.Build();
        if (!section.IsDone())
            return {};

        std::vector<std::vector<SlicerPt2D>> pieces;
        for (TopExp_Explorer ex(section.Shape(), TopAbs_EDGE); ex.More(); ex.Next()) {
            std::vector<SlicerPt2D> pts = sampleEdge2D(TopoDS::Edge(ex.Current()), chordTolerance);
            if (pts.size() >= 2)
                pieces.push_back(std::move(pts));
        }
        // In millimetres. A chord tolerance of 0.01 gives 0.0005, while 0.05 would give 0.0025 and
        // is capped at 0.001.
        const double cleaning = std::clamp(0.05 * chordTolerance, 0.000001, 0.001);
        return assembleClosedPolygons(pieces, cleaning, kJoinTolerance);
    } catch (const Standard_Failure&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

ModelSlicer::Paths ModelSlicer::sliceBlankAtZ(const Stock& stock, double z)
{
    const StockZRange range = stockZRange(stock);
    // The negated form also turns away a NaN height.
    if (!(z >= range.bottom - kZMargin && z <= range.top + kZMargin))
        return {};
    Path path;
    // Method 2 is a round blank, approximated by 64 points on the circle. The chords lie slightly
    // inside it, by about 0.06 mm at a radius of 50.
    if (stock.method == 2) {
        const double r = stock.finalDiameter() / 2.0;
        path.reserve(64);
        for (int i = 0; i < 64; ++i) {
            const double a = i * 2.0 * kPi / 64.0;
            path.emplace_back(toUnitsRounded(stock.xOrigin + r * std::cos(a)),
                              toUnitsRounded(stock.yOrigin + r * std::sin(a)));
        }
    } else {
        // The far side is measured from the shifted corner, not from the origin: origin 0, minus
        // offset 2 and final length 104 span -2 to 102.
        const double minX = stock.xOrigin - stock.offsetXMinus;
        const double maxX = minX + stock.finalXLength();
        const double minY = stock.yOrigin - stock.offsetYMinus;
        const double maxY = minY + stock.finalYLength();
        path = {{toUnitsTruncated(minX), toUnitsTruncated(minY)},
                {toUnitsTruncated(maxX), toUnitsTruncated(minY)},
                {toUnitsTruncated(maxX), toUnitsTruncated(maxY)},
                {toUnitsTruncated(minX), toUnitsTruncated(maxY)}};
    }
    return {path};
}

ModelSlicer::Paths ModelSlicer::sliceBlankAtZ(const Stock& stock, const TopoDS_Shape& blank, double z)
{
    // A blank shape takes precedence, and the stock's dimensions are then not consulted.
    if (!blank.IsNull())
        return computePartSolidAtZ(blank, z, kInternalChordTolerance);
    return sliceBlankAtZ(stock, z);
}

ModelSlicer::Paths ModelSlicer::offsetPaths(const Paths& paths, double distance)
{
    // Distances below one path unit, and NaN, return the input unchanged and without cleaning.
    if (paths.empty() || !(std::abs(distance) >= 0.000001))
        return paths;
    clip::ClipperOffset offset(2.0, kOffsetArcTolerance);
    // The result depends on outer outlines and holes running in opposite directions. A distance of
    // 2 then grows a 10 mm square to 14 mm with rounded corners and narrows a 10 mm hole to 6 mm.
    offset.AddPaths(paths, clip::jtRound, clip::etClosedPolygon);
    Paths out;
    offset.Execute(out, distance * CLIPPER_SCALE, distance);
    clip::CleanPolygons(out, kOffsetCleaning);
    return out;
}

ModelSlicer::Paths ModelSlicer::computePartSolidAtZ(const TopoDS_Shape& shape, double z, double chordTolerance)
{
    Paths outlines = sliceShapeAtZ(shape, z, chordTolerance);
    // A single outline has no nesting to resolve and is returned with whatever orientation it was
    // assembled in.
    if (outlines.size() <= 1)
        return outlines;
    // Cleaning can leave outlines with too few points to enclose an area.
    outlines.erase(std::remove_if(outlines.begin(), outlines.end(), [](const Path& p) { return p.size() <= 2; }),
                   outlines.end());
    if (outlines.empty())
        return outlines;
    // Even-odd over all outlines: material lies at odd nesting depth, so the
    // result is right however deep islands and holes nest.
    return clip::Clipper::Difference(outlines, Paths());
}

ModelSlicer::Paths ModelSlicer::computeCutRegionAtZ(const TopoDS_Shape& part, const Stock& stock, double z,
                                                    double offset)
{
    // Uses the blank described by the stock's dimensions; no blank shape is taken into account
    // here.
    const Paths blank = sliceBlankAtZ(stock, z);
    if (blank.empty())
        return {};
    Paths partRegion = computePartSolidAtZ(part, z, kInternalChordTolerance);
    // Where the part has no section, the whole blank is to be cut.
    if (partRegion.empty())
        return blank;
    // A positive offset keeps the cut that far from the part; zero or a negative value leaves the
    // section as it is.
    if (offset > 0.0)
        partRegion = offsetPaths(partRegion, offset);
    return clip::Clipper::Difference(blank, partRegion);
}

std::vector<std::vector<geom::Point>> ModelSlicer::pathsToPoints(const Paths& paths, double z)
{
    std::vector<std::vector<geom::Point>> out;
    for (const Path& path : paths) {
        if (path.size() < 3)
            continue;
        std::vector<geom::Point> pts;
        pts.reserve(path.size() + 1);
        for (const clip::IntPoint& p : path)
            pts.emplace_back(p.X / CLIPPER_SCALE, p.Y / CLIPPER_SCALE, z);
        // Repeating the first point closes the polyline, which pathsToEntities relies on: a square
        // gives five points and so four lines, the closing edge included.
        pts.push_back(pts.front());
        out.push_back(std::move(pts));
    }
    return out;
}

std::vector<geom::Entity> ModelSlicer::pathsToEntities(const Paths& paths, double z)
{
    std::vector<geom::Entity> out;
    for (const auto& pts : pathsToPoints(paths, z)) {
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            out.emplace_back(geom::Line(pts[i], pts[i + 1]));
    }
    return out;
}

bool ModelSlicer::isPointInside(const geom::Point& point, const Paths& paths)
{
    const clip::IntPoint p(toUnitsRounded(point.x), toUnitsRounded(point.y));
    int count = 0;
    for (const Path& path : paths) {
        // The test gives 0 only for points outside, and a nonzero value on the boundary too, so a
        // point on an outline counts as within it.
        if (clip::Clipper::PointInPolygon(p, path) != 0)
            ++count;
    }
    // Odd nesting depth means material: inside a square the count is 1, and inside a hole in that
    // square it is 2, which is outside.
    return count % 2 == 1;
}

} // namespace cam

/*
 * Turns the wires of CAD faces into chains of straight lines that chain-based code can follow, and
 * ranks such chains by size. For each wire, its edges are sampled into points one by one, and
 * neighbouring points become the lines of one chain. Sorting runs last, over the chains of all
 * faces together, so with it on the result no longer tells which face a chain came from.
 */
#include "cam/model/faceboundarychains.h"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_CurveType.hxx>
#include <Standard_Failure.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

namespace cam {

namespace {

// The sampled points of one edge in the direction the wire follows it; empty
// when the edge gives no line.
std::vector<gp_Pnt> edgePoints(const TopoDS_Edge& edge, int curvedSegments)
{
    std::vector<gp_Pnt> points;
    // A degenerated edge, such as the pole of a sphere, has no 3D curve to sample.
    if (edge.IsNull() || BRep_Tool::Degenerated(edge))
        return points;
    try {
        BRepAdaptor_Curve curve(edge);
        const double first = curve.FirstParameter();
        const double last = curve.LastParameter();
        // Infinite parameters would put non-finite points into the chain, and a tiny range would
        // give lines of almost no length.
        if (!std::isfinite(first) || !std::isfinite(last) || std::abs(last - first) < 1e-6)
            return points;
        // At least one segment, so a curvedSegments of 0 or less neither divides by zero nor loses
        // the edge: it becomes its chord.
        const int n = curve.GetType() == GeomAbs_Line ? 4 : std::max(1, curvedSegments);
        points.reserve(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i)
            points.push_back(curve.Value(first + (last - first) * i / n));
    } catch (const Standard_Failure&) {
        // Drops the points gathered before the failure, so a half-sampled edge never reaches the
        // chain.
        return {};
    }
    // The adaptor evaluates the curve in its own direction and ignores the edge's orientation, so
    // a reversed edge is turned round here to run with the wire.
    if (edge.Orientation() == TopAbs_REVERSED)
        std::reverse(points.begin(), points.end());
    return points;
}

geom::GeometryChain wireChain(const TopoDS_Wire& wire, int curvedSegments)
{
    geom::GeometryChain chain;
    // Set without comparing the end points, and also on a chain that ends up with no elements.
    chain.isClosed = true;
    for (TopoDS_Iterator it(wire); it.More(); it.Next()) {
        if (it.Value().ShapeType() != TopAbs_EDGE)
            continue;
        const std::vector<gp_Pnt> points = edgePoints(TopoDS::Edge(it.Value()), curvedSegments);
        // Five points give four lines; an empty list skips the loop.
        for (std::size_t i = 1; i < points.size(); ++i) {
            const gp_Pnt& a = points[i - 1];
            const gp_Pnt& b = points[i];
            chain.elements.emplace_back().entity =
                geom::Line(geom::Point(a.X(), a.Y(), a.Z()), geom::Point(b.X(), b.Y(), b.Z()));
        }
    }
    return chain;
}

} // namespace

// A 10 by 10 square from the origin adds 0 + 100 + 100 + 0 = 200, giving 100. The absolute value
// makes the running direction irrelevant, and a vertical planar face's wire comes out near 0. No
// closing term is added for a gap between lines.
double chainAreaXY(const geom::GeometryChain& chain)
{
    double sum = 0.0;
    for (const geom::ChainElement& element : chain.elements) {
        if (const auto* line = std::get_if<geom::Line>(&element.entity))
            sum += line->start.x * line->end.y - line->end.x * line->start.y;
    }
    return std::abs(sum) * 0.5;
}

// Sorts pairs of area and index, so each area is computed once and the chains are moved only at
// the end. Chains of equal area keep their earlier order.
void sortChainsByAreaXY(std::vector<geom::GeometryChain>& chains)
{
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(chains.size());
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (!chains[i].elements.empty())
            order.emplace_back(chainAreaXY(chains[i]), i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<geom::GeometryChain> sorted;
    sorted.reserve(order.size());
    for (const auto& entry : order)
        sorted.push_back(std::move(chains[entry.second]));
    chains = std::move(sorted);
}

std::vector<geom::GeometryChain> faceBoundaryChains(const std::vector<TopoDS_Face>& faces, int curvedSegments,
                                                    bool sortByArea)
{
    std::vector<geom::GeometryChain> chains;
    for (const TopoDS_Face& face : faces) {
        if (face.IsNull())
            continue;
        for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
            geom::GeometryChain chain = wireChain(TopoDS::Wire(wires.Current()), curvedSegments);
            chains.push_back(std::move(chain));
        }
    }
    if (sortByArea)
        sortChainsByAreaXY(chains);
    return chains;
}

} // namespace cam

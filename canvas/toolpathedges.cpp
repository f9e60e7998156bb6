/*
 * Turns a list of toolpath moves into two compounds of OCCT edges, one for feed and one for rapid
 * moves, and counts the edges in each. buildToolpathEdges walks the moves in order and draws from
 * the last accepted position to the current one, as a straight segment or through arcEdges. Both
 * routes end in one EdgeSink, whose rapid flag picks the compound and so must be set before a move
 * is drawn.
 */
#include "canvas/toolpathedges.h"

#include <cmath>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

namespace canvas {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// About 6.233 rad, or 357 degrees: a longer sweep is treated as a full turn.
constexpr double kFullTurn = kTwoPi - 0.05;

bool finite(const cam::MovePoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

class EdgeSink {
public:
    EdgeSink(ToolpathEdges& edges) : m_edges(edges)
    {
        // Add needs an initialised compound, so both are made up front; with no moves the result
        // is two empty compounds, not null shapes.
        m_builder.MakeCompound(m_edges.feed);
        m_builder.MakeCompound(m_edges.rapid);
    }

    void setRapid(bool rapid) { m_rapid = rapid; }

    // An edge OCCT refuses (too short, degenerate) is left out.
    void add(BRepBuilderAPI_MakeEdge&& maker)
    {
        if (!maker.IsDone())
            return;
        m_builder.Add(m_rapid ? m_edges.rapid : m_edges.feed, maker.Edge());
        ++(m_rapid ? m_edges.rapidEdges : m_edges.feedEdges);
    }

    void line(const gp_Pnt& a, const gp_Pnt& b)
    {
        // The limit is on the squared distance, so points up to 1e-7 apart give no edge.
        if (a.SquareDistance(b) <= 1e-14)
            return;
        try {
            add(BRepBuilderAPI_MakeEdge(a, b));
        } catch (const Standard_Failure&) {
        }
    }

private:
    ToolpathEdges& m_edges;
    BRep_Builder m_builder;
    bool m_rapid = false;
};

// The arc turns about the Z axis through the centre's x and y; the centre's z is not used. d2 is
// the squared 3D distance between the two end positions.
void arcEdges(EdgeSink& sink, const cam::ToolpathMove& prev, const cam::ToolpathMove& cur, double d2)
{
    const gp_Pnt p(prev.position.x, prev.position.y, prev.position.z);
    const gp_Pnt c(cur.position.x, cur.position.y, cur.position.z);
    const double cx = cur.center.x;
    const double cy = cur.center.y;
    const double r = std::hypot(p.X() - cx, p.Y() - cy);
    if (r < 0.0001) {
        sink.line(p, c);
        return;
    }
    const double a0 = std::atan2(p.Y() - cy, p.X() - cx);
    const double a1 = std::atan2(c.Y() - cy, c.X() - cx);
    // Ends within 1e-4 of each other mean a whole circle. This is tested before the sweep is
    // computed, because rounding noise between the two angles could otherwise pass for a tiny arc.
    if (d2 <= 1e-8) {
        try {
            sink.add(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(cx, cy, p.Z()), gp::DZ()), r)));
        } catch (const Standard_Failure&) {
        }
        return;
    }
    // Comes after the circle test, so a large closed circle is still drawn round.
    if (r > 1000.0) {
        sink.line(p, c);
        return;
    }
    // The sweep is the angle travelled in the direction of motion. Counter-clockwise from 170 to
    // -170 degrees gives -340, and one added turn makes it 20.
    double sweep = cur.isCW ? a0 - a1 : a1 - a0;
    if (sweep <= 0.0)
        sweep += kTwoPi;
    const double sign = cur.isCW ? -1.0 : 1.0;
    const double r1 = std::hypot(c.X() - cx, c.Y() - cy);
    if (sweep <= kFullTurn && !cur.isHelix && std::abs(p.Z() - c.Z()) <= 0.0001) {
        // Two arcs join the same ends, and the middle point selects the right one:
        // counter-clockwise from 0 to 270 degrees it lies at 135, on the long way round. The mean
        // radius allows for ends not quite equally far from the centre.
        const double mid = a0 + sign * sweep / 2.0;
        const double rm = (r + r1) / 2.0;
        const gp_Pnt m(cx + rm * std::cos(mid), cy + rm * std::sin(mid), (p.Z() + c.Z()) / 2.0);
        try {
            GC_MakeArcOfCircle arc(p, m, c);
            if (arc.IsDone()) {
                sink.add(BRepBuilderAPI_MakeEdge(arc.Value()));
                return;
            }
        } catch (const Standard_Failure&) {
        }
        sink.line(p, c);
        return;
    }
    // Helical arcs, and any arc of (nearly) a full turn, as chords: ten per
    // quarter turn for the full ones, so a full helix shows as a coil.
    const int chords = sweep > kFullTurn ? 40 : 10;
    gp_Pnt last = p;
    for (int k = 1; k <= chords; ++k) {
        const double t = double(k) / chords;
        const double angle = a0 + sign * t * sweep;
        // Radius and height run linearly from start to end, so the last chord lands on the end
        // point. A full helix dropping 2 mm takes 40 chords of 9 degrees and 0.05 mm each.
        const double radius = t * r1 + (1.0 - t) * r;
        const gp_Pnt next(cx + radius * std::cos(angle), cy + radius * std::sin(angle),
                          t * c.Z() + (1.0 - t) * p.Z());
        sink.line(last, next);
        last = next;
    }
}

} // namespace

ToolpathEdges buildToolpathEdges(const std::vector<cam::ToolpathMove>& moves)
{
    ToolpathEdges edges;
    EdgeSink sink(edges);
    const cam::ToolpathMove* prev = nullptr;
    for (const cam::ToolpathMove& cur : moves) {
        // A skipped move leaves prev alone, so the next edge starts at the last finite position.
        if (!finite(cur.position) || (cur.isArc && !finite(cur.center)))
            continue;
        if (!prev) {
            prev = &cur;
            continue;
        }
        const double dx = cur.position.x - prev->position.x;
        const double dy = cur.position.y - prev->position.y;
        const double dz = cur.position.z - prev->position.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        // A closed arc also has no distance between its ends, so only straight moves are dropped
        // here.
        if (d2 <= 1e-8 && !cur.isArc) {
            prev = &cur;
            continue;
        }
        sink.setRapid(cur.rapid);
        if (cur.isArc)
            arcEdges(sink, *prev, cur, d2);
        else
            sink.line(gp_Pnt(prev->position.x, prev->position.y, prev->position.z),
                      gp_Pnt(cur.position.x, cur.position.y, cur.position.z));
        prev = &cur;
    }
    return edges;
}

} // namespace canvas

/*
 * Translates geometry chains into directed entity lists and into Open CASCADE wires, turns wires
 * back into lists, and measures, reverses and offsets those lists. Arcs in the lists are rebuilt
 * in the XY frame of xyArc, and curves that are neither lines nor circular are cut into short
 * lines. The wire path runs from a chain through one edge helper per entity type into a shared
 * builder, which also remembers gaps. Kernel failures while a wire is built end in a null wire,
 * and a failed offset ends in a false return with an empty result, so callers have to check for
 * both.
 */
#include "cam/generation2d/chainpreparation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <type_traits>
#include <variant>

#include <QtGlobal>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Ellipse.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Pnt.hxx>

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// The frame of the arcs made by xyArc: angles grow from +X around +Z, so ccw means
// counterclockwise seen from above.
const geom::Point kUp(0.0, 0.0, 1.0);
const geom::Point kXAxis(1.0, 0.0, 0.0);

gp_Pnt toPnt(const geom::Point& p)
{
    return gp_Pnt(p.x, p.y, p.z);
}

geom::Point fromPnt(const gp_Pnt& p)
{
    return geom::Point(p.X(), p.Y(), p.Z());
}

// Consecutive samples more than 1e-4 apart become lines.
void appendPolyline(const std::vector<geom::Point>& samples, EntityList& out)
{
    // Each line starts at the sample just before its end, even when the step leading there was too
    // short to keep. Fewer than two samples append nothing.
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1].distanceTo3D(samples[i]) > 1e-4)
            out.push_back(geom::Line(samples[i - 1], samples[i]));
}

void appendOrientedArc(const geom::Arc& arc, bool reversed, EntityList& out)
{
    geom::Point s = arc.startPoint();
    geom::Point e = arc.endPoint();
    if (reversed)
        std::swap(s, e);
    // Angles are taken from the end points again rather than copied, which puts them in xyArc's
    // frame and between -pi and pi. A counterclockwise arc from 0 to 90 degrees comes out reversed
    // as 90 to 0 degrees, clockwise.
    const double a0 = std::atan2(s.y - arc.center.y, s.x - arc.center.x);
    const double a1 = std::atan2(e.y - arc.center.y, e.x - arc.center.x);
    out.push_back(xyArc(arc.center, arc.radius, a0, a1, arc.ccw != reversed));
}

// The wire builder reports done again once a later edge touches the wire,
// so a gap is remembered here rather than read from its final state.
struct WireBuilder {
    BRepBuilderAPI_MakeWire wire;
    bool disconnected = false;
};

// Edges must come in chain order, because the builder accepts an edge only if it touches the wire
// made so far.
void addEdge(WireBuilder& builder, const TopoDS_Edge& edge)
{
    try {
        builder.wire.Add(edge);
        // Nothing resets the flag, so one gap anywhere is enough for createWireFromChain to refuse
        // the wire.
        if (!builder.wire.IsDone())
            builder.disconnected = true;
    } catch (const Standard_Failure&) {
        // The edge is lost.
    }
}

void addLineEdge(WireBuilder& wire, const geom::Point& s, const geom::Point& e)
{
    // The kernel cannot make a line edge from coincident points, so a line this short is passed
    // over without setting the gap flag.
    if (s.distanceTo3D(e) <= 1e-5)
        return;
    BRepBuilderAPI_MakeEdge edge(toPnt(s), toPnt(e));
    if (edge.IsDone())
        addEdge(wire, edge.Edge());
}

void addCircleEdges(WireBuilder& wire, const geom::Circle& c, bool reversed)
{
    // The direction is built into the geometry: the first half leaves the +X point through a,
    // which lies at +Y, or at -Y when reversed. Centre (10, 0) with radius 5 runs (15, 0), (10,
    // 5), (5, 0), (10, -5) and back; reversed, it passes (10, -5) first.
    const double s = reversed ? -1.0 : 1.0;
    const double z = c.center.z;
    const gp_Pnt r(c.center.x + c.radius, c.center.y, z);
    const gp_Pnt l(c.center.x - c.radius, c.center.y, z);
    const gp_Pnt a(c.center.x, c.center.y + s * c.radius, z);
    const gp_Pnt b(c.center.x, c.center.y - s * c.radius, z);
    GC_MakeArcOfCircle first(r, a, l);
    GC_MakeArcOfCircle second(l, b, r);
    if (!first.IsDone() || !second.IsDone())
        return;
    BRepBuilderAPI_MakeEdge e1(first.Value());
    BRepBuilderAPI_MakeEdge e2(second.Value());
    // Both halves are checked before either is added, so one that cannot be built does not leave
    // the other alone in the wire.
    if (!e1.IsDone() || !e2.IsDone())
        return;
    addEdge(wire, e1.Edge());
    addEdge(wire, e2.Edge());
}

void addArcEdge(WireBuilder& wire, const geom::Arc& arc, bool reversed)
{
    geom::Point s = arc.startPoint();
    geom::Point e = arc.endPoint();
    if (reversed)
        std::swap(s, e);
    // The middle point lies on the arc whichever way it is travelled, so swapping the two ends is
    // enough to reverse it; no orientation flag is needed on this path.
    GC_MakeArcOfCircle threePoint(toPnt(s), toPnt(arc.middlePoint()), toPnt(e));
    if (threePoint.IsDone()) {
        BRepBuilderAPI_MakeEdge edge(threePoint.Value());
        if (edge.IsDone())
            addEdge(wire, edge.Edge());
        return;
    }
    // Degenerate three-point arcs (e.g. a full sweep) go by the circle. The
    // x direction is fixed so that negated angles of a clockwise arc still
    // name the same points.
    const gp_Dir axis(0.0, 0.0, arc.ccw ? 1.0 : -1.0);
    const gp_Circ circ(gp_Ax2(toPnt(arc.center), axis, gp_Dir(1.0, 0.0, 0.0)), arc.radius);
    double a1 = arc.ccw ? arc.startAngle : -arc.startAngle;
    double a2 = arc.ccw ? arc.endAngle : -arc.endAngle;
    // Makes the range run forward, with equal angles read as a full turn: 0 to 0 becomes 0 to 2
    // pi. A clockwise arc from 90 to 0 degrees arrives here as -90 to 0 and stays as it is.
    while (a1 >= a2)
        a2 += kTwoPi;
    BRepBuilderAPI_MakeEdge edge(circ, a1, a2);
    if (!edge.IsDone())
        return;
    TopoDS_Edge built = edge.Edge();
    // The circle was built in the arc's own direction, so here reversal is left to the edge's
    // orientation, which appendWireEdge reads back.
    if (reversed)
        built.Reverse();
    addEdge(wire, built);
}

void addSplineEdge(WireBuilder& wire, const geom::Spline& sp, bool reversed)
{
    const int poles = static_cast<int>(sp.controlPoints.size());
    const int knots = static_cast<int>(sp.knots.size());
    // Knots are listed once each with a multiplicity beside them, so both lists must have the same
    // length.
    if (poles < 2 || knots < 2 || sp.multiplicities.size() != sp.knots.size())
        return;
    try {
        // Kernel arrays count from 1 here, hence the i + 1 below. For a non-periodic curve the
        // multiplicities must add up to poles + degree + 1, as in 4 + 4 = 8 for a cubic with 4
        // poles and 2 knots; otherwise the curve constructor throws and no edge is added.
        TColgp_Array1OfPnt p(1, poles);
        for (int i = 0; i < poles; ++i)
            p.SetValue(i + 1, toPnt(sp.controlPoints[static_cast<std::size_t>(i)]));
        TColStd_Array1OfReal k(1, knots);
        TColStd_Array1OfInteger m(1, knots);
        for (int i = 0; i < knots; ++i) {
            k.SetValue(i + 1, sp.knots[static_cast<std::size_t>(i)]);
            m.SetValue(i + 1, sp.multiplicities[static_cast<std::size_t>(i)]);
        }
        Handle(Geom_BSplineCurve) curve;
        // Weights are used only when there is one for each pole; any other number of them gives a
        // non-rational curve.
        if (static_cast<int>(sp.weights.size()) == poles) {
            TColStd_Array1OfReal w(1, poles);
            for (int i = 0; i < poles; ++i)
                w.SetValue(i + 1, sp.weights[static_cast<std::size_t>(i)]);
            curve = new Geom_BSplineCurve(p, w, k, m, sp.degree, sp.periodic, true);
        } else {
            curve = new Geom_BSplineCurve(p, k, m, sp.degree, sp.periodic);
        }
        BRepBuilderAPI_MakeEdge edge(curve);
        if (!edge.IsDone() || edge.Edge().IsNull()) {
            qWarning("Contour spline edge is null");
            return;
        }
        TopoDS_Edge built = edge.Edge();
        if (reversed)
            built.Reverse();
        addEdge(wire, built);
    } catch (const Standard_Failure& failure) {
        qWarning("Contour spline edge failed: %s", failure.GetMessageString());
    }
}

void addEllipseEdges(WireBuilder& wire, const geom::Ellipse& el, bool reversed)
{
    try {
        double a = std::max(1e-7, el.majorRadius);
        double b = std::max(1e-7, el.minorRadius);
        gp_Dir normal(el.normal.x, el.normal.y, el.normal.z);
        gp_Dir xDir(el.xDir.x, el.xDir.y, el.xDir.z);
        // gp_Elips requires that the major radius is not the smaller one, so the radii trade
        // places and the x direction turns a quarter to follow the longer axis. Radii 3 and 5 with
        // x direction +X and normal +Z become 5 and 3 with x direction -Y.
        if (a < b) {
            std::swap(a, b);
            xDir = xDir.Crossed(normal);
        }
        const gp_Elips elips(gp_Ax2(toPnt(el.center), normal, xDir), a, b);
        Handle(Geom_Ellipse) curve = new Geom_Ellipse(elips);
        TopoDS_Edge first = BRepBuilderAPI_MakeEdge(curve, 0.0, kPi).Edge();
        TopoDS_Edge second = BRepBuilderAPI_MakeEdge(curve, kPi, kTwoPi).Edge();
        // Reversing each half is not enough, the halves must change places too: travel then goes
        // from 2 pi to pi and on to 0 without a jump.
        if (reversed) {
            first.Reverse();
            second.Reverse();
            addEdge(wire, second);
            addEdge(wire, first);
        } else {
            addEdge(wire, first);
            addEdge(wire, second);
        }
    } catch (const Standard_Failure& failure) {
        qWarning("Contour ellipse edge failed: %s", failure.GetMessageString());
    }
}

// Length of the curve; a coarse chord sum when the kernel cannot measure it.
double curveLength(const BRepAdaptor_Curve& curve, double f, double l)
{
    try {
        const double length = GCPnts_AbscissaPoint::Length(curve, f, l);
        // A length that is not finite falls through to the chord sum as well. That sum tends to
        // come out short of the curve, but appendWireEdge uses the length only to choose its
        // sample count.
        if (std::isfinite(length))
            return length;
    } catch (const Standard_Failure&) {
    }
    double length = 0.0;
    gp_Pnt previous = curve.Value(f);
    for (int i = 1; i <= 200; ++i) {
        const gp_Pnt p = curve.Value(f + (l - f) * i / 200.0);
        length += previous.Distance(p);
        previous = p;
    }
    return length;
}

void appendWireEdge(const TopoDS_Edge& edge, EntityList& out)
{
    const BRepAdaptor_Curve curve(edge);
    const double f = curve.FirstParameter();
    const double l = curve.LastParameter();
    // The adaptor follows the underlying curve and ignores the edge's orientation, so each case
    // below has to apply reversed itself.
    const bool reversed = edge.Orientation() == TopAbs_REVERSED;
    switch (curve.GetType()) {
    case GeomAbs_Line: {
        geom::Point a = fromPnt(curve.Value(f));
        geom::Point b = fromPnt(curve.Value(l));
        if (reversed)
            std::swap(a, b);
        out.push_back(geom::Line(a, b));
        return;
    }
    case GeomAbs_Circle: {
        const gp_Circ circ = curve.Circle();
        const geom::Point center = fromPnt(circ.Location());
        const double r = circ.Radius();
        // With the axis pointing down, growing parameters run clockwise seen from above.
        bool ccw = circ.Axis().Direction().Z() > 0.0;
        // Both ends of a full circle give the same angle, which would leave an arc without sweep,
        // so it is split into two halves with distinct end angles.
        if (std::abs(l - f - kTwoPi) < 1e-6) {
            if (reversed)
                ccw = !ccw;
            if (ccw) {
                out.push_back(xyArc(center, r, 0.0, kPi, true));
                out.push_back(xyArc(center, r, kPi, kTwoPi, true));
            } else {
                out.push_back(xyArc(center, r, kTwoPi, kPi, false));
                out.push_back(xyArc(center, r, kPi, 0.0, false));
            }
            return;
        }
        // Edge parameters count from the circle's own x direction, which need not be +X, so the
        // angles are measured from the points instead.
        const gp_Pnt ps = curve.Value(f);
        const gp_Pnt pe = curve.Value(l);
        double a0 = std::atan2(ps.Y() - center.y, ps.X() - center.x);
        double a1 = std::atan2(pe.Y() - center.y, pe.X() - center.x);
        if (reversed) {
            std::swap(a0, a1);
            ccw = !ccw;
        }
        out.push_back(xyArc(center, r, a0, a1, ccw));
        return;
    }
    default:
        break;
    }
    // Chords of about 0.5 mm along the curve itself: the distance between the
    // end points says nothing for a closed or strongly bent edge.
    const double length = curveLength(curve, f, l);
    // A 20 mm edge gets 40 chords, a 2 mm edge the minimum of 10, and a 600 mm edge stops at 1000
    // instead of 1200. Samples are evenly spaced in the parameter, not in length, so chord lengths
    // can vary along the edge.
    const int n = static_cast<int>(std::clamp(std::ceil(length / 0.5), 10.0, 1000.0));
    std::vector<geom::Point> samples;
    samples.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i)
        samples.push_back(fromPnt(curve.Value(f + (l - f) * i / n)));
    if (reversed)
        std::reverse(samples.begin(), samples.end());
    appendPolyline(samples, out);
}

geom::Point xyDirection(const geom::Line& line)
{
    return geom::Point(line.end.x - line.start.x, line.end.y - line.start.y, 0.0);
}

// Line moved sideways by d along the left (or right) normal; ends keep their Z.
bool offsetLine(const geom::Point& a, const geom::Point& b, bool left, double d, geom::Line& out)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    // A line without length in XY, such as a vertical one, has no side to move to; the caller then
    // adds no piece for it.
    if (len < 1e-6)
        return false;
    const double ux = dx / len;
    const double uy = dy / len;
    // The left normal is the direction turned 90 degrees counterclockwise. For (0, 0) to (10, 0)
    // and d = 2, left gives y = 2 and right gives y = -2.
    const double nx = left ? -uy : uy;
    const double ny = left ? ux : -ux;
    out = geom::Line(geom::Point(a.x + d * nx, a.y + d * ny, a.z),
                     geom::Point(b.x + d * nx, b.y + d * ny, b.z));
    return true;
}

} // namespace

geom::Arc xyArc(const geom::Point& center, double radius, double startAngle, double endAngle,
                bool ccw)
{
    return geom::Arc(center, radius, startAngle, endAngle, ccw, kUp, kXAxis);
}

// Works the reversed flag into the lines, arcs and sampled curves themselves, so these can be
// followed without it. One spline or ellipse may become many lines, hence positions in the list do
// not match positions in the chain.
EntityList chainToOrientedEntities(const geom::GeometryChain& chain)
{
    EntityList out;
    for (const geom::ChainElement& element : chain.elements) {
        const bool reversed = element.reversed;
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, geom::Line>) {
                    out.push_back(reversed ? geom::Line(e.end, e.start) : geom::Line(e.start, e.end));
                } else if constexpr (std::is_same_v<T, geom::Arc>) {
                    appendOrientedArc(e, reversed, out);
                } else if constexpr (std::is_same_v<T, geom::Spline>) {
                    // The chain is const and reverse() changes the spline in place, so this works
                    // on a copy.
                    geom::Spline copy = e;
                    if (reversed)
                        copy.reverse();
                    appendPolyline(copy.samplePoints(-1), out);
                } else if constexpr (std::is_same_v<T, geom::Ellipse>) {
                    std::vector<geom::Point> samples = e.samplePoints(64);
                    if (reversed)
                        std::reverse(samples.begin(), samples.end());
                    appendPolyline(samples, out);
                } else {
                    // Other types, circles among them, are copied as they stand, whatever the
                    // reversed flag says.
                    out.push_back(e);
                }
            },
            element.entity);
    }
    return out;
}

// Returns a connected wire or a null one, which callers must test with IsNull(). An element that
// fails is skipped and the rest still goes in; a gap left between its neighbours then shows in the
// disconnected flag, and one at the end of a closed chain in the closing test.
TopoDS_Wire createWireFromChain(const geom::GeometryChain& chain)
{
    try {
        WireBuilder wire;
        for (const geom::ChainElement& element : chain.elements) {
            const bool reversed = element.reversed;
            try {
                std::visit(
                    [&](const auto& e) {
                        using T = std::decay_t<decltype(e)>;
                        if constexpr (std::is_same_v<T, geom::Line>) {
                            if (reversed)
                                addLineEdge(wire, e.end, e.start);
                            else
                                addLineEdge(wire, e.start, e.end);
                        } else if constexpr (std::is_same_v<T, geom::Circle>) {
                            addCircleEdges(wire, e, reversed);
                        } else if constexpr (std::is_same_v<T, geom::Arc>) {
                            addArcEdge(wire, e, reversed);
                        } else if constexpr (std::is_same_v<T, geom::Spline>) {
                            addSplineEdge(wire, e, reversed);
                        } else if constexpr (std::is_same_v<T, geom::Ellipse>) {
                            addEllipseEdges(wire, e, reversed);
                        }
                    },
                    element.entity);
            } catch (const Standard_Failure&) {
                // This element's edges are lost.
            }
        }
        // A closed chain must also close up from its last end to its first start.
        if (wire.wire.IsDone() && !wire.disconnected
            && (!chain.isClosed || BRep_Tool::IsClosed(wire.wire.Wire())))
            return wire.wire.Wire();
    } catch (const Standard_Failure&) {
        return TopoDS_Wire();
    }
    // An empty chain ends here too, as a builder that was given no edge is not done.
    std::cerr << "Warning: Failed to create wire from chain. Edges may not be connected."
              << std::endl;
    return TopoDS_Wire();
}

EntityList wireToEntities(const TopoDS_Wire& wire)
{
    EntityList out;
    if (wire.IsNull())
        return out;
    // The explorer visits edges in the order they connect, not the order they are stored, so the
    // list runs head to tail.
    for (BRepTools_WireExplorer it(wire); it.More(); it.Next())
        appendWireEdge(it.Current(), out);
    return out;
}

// Sums the signed area between the path and the X axis, which makes clockwise loops positive: the
// unit square (0, 0), (1, 0), (1, 1), (0, 1), counterclockwise, gives -1. The value is a true area
// only if the entities close up.
double getSignedArea(const EntityList& entities)
{
    double area = 0.0;
    auto trapezoid = [](const geom::Point& a, const geom::Point& b) {
        return (b.x - a.x) * (a.y + b.y) / 2.0;
    };
    for (const geom::Entity& entity : entities) {
        if (const auto* line = std::get_if<geom::Line>(&entity)) {
            area += trapezoid(line->start, line->end);
        } else if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
            // A circle has no stored direction and counts as counterclockwise, hence the minus
            // sign.
            area -= kPi * circle->radius * circle->radius;
        } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
            geom::Point previous = arc->startPoint();
            // Sixteen chords make an arc's share approximate. Splines and ellipses match no branch
            // and add nothing, so they have to be turned into lines first, as
            // chainToOrientedEntities does.
            for (int i = 1; i <= 16; ++i) {
                const geom::Point p = arc->pointAt(i / 16.0);
                area += trapezoid(previous, p);
                previous = p;
            }
        }
    }
    return area;
}

// A missing direction counts as agreement: empty lists, a zero area, and open paths whose
// start-to-end vectors are perpendicular or zero all give true.
bool isSameDirection(const EntityList& a, const EntityList& b, bool closed)
{
    if (a.empty() || b.empty())
        return true;
    if (closed)
        return getSignedArea(a) * getSignedArea(b) >= 0.0;
    // Open paths are compared by the dot product of their overall travel in XY, so bends in
    // between have no say. (0, 0) to (10, 0) against (10, 2) to (0, 2) gives 10 * -10 = -100, thus
    // false.
    const geom::Point a0 = geom::getStartPoint(a.front(), false);
    const geom::Point a1 = geom::getEndPoint(a.back(), false);
    const geom::Point b0 = geom::getStartPoint(b.front(), false);
    const geom::Point b1 = geom::getEndPoint(b.back(), false);
    return (a1.x - a0.x) * (b1.x - b0.x) + (a1.y - a0.y) * (b1.y - b0.y) >= 0.0;
}

// The order of the list and the direction of each line and arc must change together, or the path
// would no longer run head to tail. An arc keeps its points: counterclockwise 0 to 90 degrees
// becomes clockwise 90 to 0. Other types just change their place.
void reverseEntities(EntityList& entities)
{
    std::reverse(entities.begin(), entities.end());
    for (geom::Entity& entity : entities) {
        if (auto* line = std::get_if<geom::Line>(&entity)) {
            std::swap(line->start, line->end);
        } else if (auto* arc = std::get_if<geom::Arc>(&entity)) {
            std::swap(arc->startAngle, arc->endAngle);
            arc->ccw = !arc->ccw;
        }
    }
}

double getArcLength(const geom::Arc& arc)
{
    double sweep = arc.endAngle - arc.startAngle;
    // An infinite sweep would keep a loop below running forever, and NaN would end up in the
    // result.
    if (!std::isfinite(sweep))
        return 0.0;
    // Gives the sweep the sign of the travel direction. Counterclockwise from 270 to 90 degrees
    // starts as -180 and becomes +180, so radius 2 gives about 6.28. Equal angles stay at 0 and
    // are not read as a full turn.
    if (arc.ccw) {
        while (sweep < 0.0)
            sweep += kTwoPi;
    } else {
        while (sweep > 0.0)
            sweep -= kTwoPi;
    }
    return std::abs(sweep) * arc.radius;
}

// Offsets each entity on its own, joins neighbours where they meet, and starts the joining over
// whenever a line had to be dropped because the offset turned it around.
bool offsetOpenEntities(const EntityList& path, const std::string& side, double distance,
                        EntityList& result)
{
    // result must not be the same list as path, which this would empty.
    result.clear();
    if (path.empty())
        return false;
    if (std::abs(distance) < 1e-4 || side == "off") {
        result = path;
        return true;
    }
    // Any side other than "left" and "off" is taken as right.
    const bool left = side == "left";
    const double rmin = std::max(0.001, 0.01 * distance);

    EntityList q;
    // source[n] is the path index that piece q[n] came from. Both lists stay parallel and the
    // indices never decrease, which the joint hints below depend on.
    std::vector<std::size_t> source;
    auto offsetSamples = [&](const std::vector<geom::Point>& samples, std::size_t index) {
        for (std::size_t i = 1; i < samples.size(); ++i) {
            geom::Line piece;
            if (offsetLine(samples[i - 1], samples[i], left, distance, piece)) {
                q.push_back(piece);
                source.push_back(index);
            }
        }
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const geom::Entity& entity = path[i];
        if (const auto* line = std::get_if<geom::Line>(&entity)) {
            geom::Line piece;
            if (offsetLine(line->start, line->end, left, distance, piece)) {
                q.push_back(piece);
                source.push_back(i);
            }
        } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
            // A counterclockwise arc has its centre on the left, so a left offset shrinks it, and
            // a right offset shrinks a clockwise one. Radius 5 and distance 2 give 3 inward and 7
            // outward.
            const bool inward = arc->ccw == left;
            const double r = inward ? arc->radius - distance : arc->radius + distance;
            // An arc shrunk to almost nothing is dropped and its neighbours are joined directly.
            // Radius 5 moved inward by 4.98 leaves 0.02, below rmin = 0.0498.
            if (r > rmin) {
                q.push_back(xyArc(arc->center, r, arc->startAngle, arc->endAngle, arc->ccw));
                source.push_back(i);
            }
        } else if (const auto* spline = std::get_if<geom::Spline>(&entity)) {
            offsetSamples(spline->samplePoints(-1), i);
        } else if (const auto* ellipse = std::get_if<geom::Ellipse>(&entity)) {
            offsetSamples(ellipse->samplePoints(64), i);
        }
    }
    if (q.empty())
        return false;
    if (q.size() == 1) {
        result = q;
        return true;
    }

    // Each pass either returns or drops one piece, so the starting count is enough. It is taken
    // before the loop because q shrinks; testing against q.size() could end the loop too early.
    const std::size_t repetitions = q.size();
    for (std::size_t pass = 0; pass < repetitions; ++pass) {
        if (q.size() == 1) {
            result = q;
            return true;
        }
        // Trimming works on a copy: q keeps the untrimmed pieces, which the direction test
        // compares against and the next pass joins afresh.
        EntityList w = q;
        for (std::size_t k = 0; k + 1 < w.size(); ++k) {
            // The hint is the original corner between the two pieces. If elements between them
            // were dropped, it is the corner where the later piece's source begins: sources 2 and
            // 5 use the end of path[4].
            geom::Point hint = geom::getEndPoint(path[source[k]], false);
            if (source[k + 1] > source[k] + 1)
                hint = geom::getEndPoint(path[source[k + 1] - 1], false);
            const std::optional<geom::Point> joint =
                geom::getIntersectionPoint(w[k], w[k + 1], false, false, hint);
            geom::Point at;
            if (joint) {
                at = *joint;
            } else {
                // Without an intersection both pieces are moved to the middle of the gap, so the
                // path stays connected: ends at (10, 2) and (10.4, 2) meet at (10.2, 2). Z comes
                // from the earlier piece.
                const geom::Point e = geom::getEndPoint(w[k], false);
                const geom::Point s = geom::getStartPoint(w[k + 1], false);
                at = geom::Point((e.x + s.x) / 2.0, (e.y + s.y) / 2.0, e.z);
            }
            geom::updateEndpoint(w[k], false, false, at);
            geom::updateEndpoint(w[k + 1], false, true, at);
        }
        bool flipped = false;
        for (std::size_t m = 0; m < w.size(); ++m) {
            const auto* trimmed = std::get_if<geom::Line>(&w[m]);
            const auto* untrimmed = std::get_if<geom::Line>(&q[m]);
            if (!trimmed || !untrimmed)
                continue;
            const geom::Point a = xyDirection(*trimmed);
            const geom::Point b = xyDirection(*untrimmed);
            // A line that shrank to nothing or now runs backwards was used up by the offset. For a
            // bottom line (0, 0) to (2, 0) between two vertical walls, offset left by 3, the
            // joints lie at x = 3 and x = -1, so the product is -4 * 2 = -8 and the line goes.
            if (a.x * b.x + a.y * b.y > 1e-8)
                continue;
            // The first and last pieces carry the path's free ends, so the offset fails rather
            // than lose one of them.
            if (m == 0 || m + 1 == w.size())
                return false;
            // Only one line goes per pass, because its removal gives the neighbours a new joint
            // that may turn other lines the right way again.
            q.erase(q.begin() + static_cast<std::ptrdiff_t>(m));
            source.erase(source.begin() + static_cast<std::ptrdiff_t>(m));
            flipped = true;
            break;
        }
        if (!flipped) {
            result = w;
            return true;
        }
    }
    return false;
}

} // namespace cam

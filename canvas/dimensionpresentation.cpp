/*
 * Turns a dimension into straight segments in model space, and those into a compound of edges. The
 * public functions first refuse input that is not drawable; segmentsOf then picks the frame of the
 * dimension's plane and the arrow size, and hands over to one builder per group of kinds. The
 * builders append to a shared Segments collector, which drops degenerate pieces, so they need not
 * test each line themselves. Some kinds in side planes are instead flattened, built in the top
 * frame and turned back. Label placement repeats the frame and direction choices without building
 * any segments.
 */
#include "canvas/dimensionpresentation.h"

#include <cmath>

#include <exception>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Edge.hxx>

#include "canvas/planecoordinates.h"
#include "exchange/dxf/text/dxftextpresentation.h"

namespace canvas {

namespace {

enum class Frame { Top, Front, Side };

// Opposite views share a frame, since they differ in viewing side and not in the pair of axes
// used. Any other name, an empty one included, falls to Top.
Frame frameOf(const std::string& plane)
{
    if (plane == "Right" || plane == "Left")
        return Frame::Side;
    if (plane == "Front" || plane == "Back")
        return Frame::Front;
    return Frame::Top;
}

gp_XYZ xyz(const geom::Point& p)
{
    return gp_XYZ(p.x, p.y, p.z);
}

bool finite(const geom::Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The plane's horizontal and vertical 2D axes in model space.
gp_XYZ hAxis(Frame f)
{
    return f == Frame::Side ? gp_XYZ(0, 1, 0) : gp_XYZ(1, 0, 0);
}

gp_XYZ wAxis(Frame f)
{
    return f == Frame::Top ? gp_XYZ(0, 1, 0) : gp_XYZ(0, 0, 1);
}

// Quarter turn of d within the frame, taking hAxis to wAxis: (1,0,0) becomes (0,1,0) in Top and
// (0,0,1) in Front, and (0,1,0) becomes (0,0,1) in Side. The component out of the plane is
// dropped, so the length is kept only for a d lying in the plane.
gp_XYZ perp(const gp_XYZ& d, Frame f)
{
    switch (f) {
    case Frame::Side:
        return gp_XYZ(0, -d.Z(), d.Y());
    case Frame::Front:
        return gp_XYZ(-d.Z(), 0, d.X());
    default:
        return gp_XYZ(-d.Y(), d.X(), 0);
    }
}

class Segments {
public:
    explicit Segments(double arrow) : s(arrow) {}

    void add(const gp_XYZ& a, const gp_XYZ& b)
    {
        // Edges are later built from these pairs, and an edge cannot be made between coincident
        // points. Builders rely on this filter when an extension line or a zero-size arrowhead
        // collapses.
        if ((b - a).Modulus() > 1e-6)
            list.push_back({gp_Pnt(a), gp_Pnt(b)});
    }

    // Open head with its tip at p, pointing along d, 0.8 s wide across v.
    void arrowhead(const gp_XYZ& p, const gp_XYZ& d, const gp_XYZ& v)
    {
        // d and v must be unit vectors for the head to keep its proportions. With s = 5, p at the
        // origin, d = (1,0,0) and v = (0,1,0), the strokes end at (-5,2,0) and (-5,-2,0).
        add(p, p - d * s + v * (s / 2.5));
        add(p, p - d * s - v * (s / 2.5));
    }

    double s;
    std::vector<DimensionSegment> list;
};

// Finds a and b, the feet of the two extension lines on the dimension line, from the text
// position, then draws both extension lines, the line between the feet and outward heads. The
// branches differ in how the feet are found.
void linear(const geom::Dimension& dim, Frame f, Segments& out)
{
    const gp_XYZ p1 = xyz(dim.p1);
    const gp_XYZ p2 = xyz(dim.p2);
    const gp_XYZ t = xyz(dim.textPosition);
    gp_XYZ a, b;
    gp_XYZ width;
    const int kind = dim.dimType;
    if (kind == geom::Horizontal) {
        // The feet keep the points' horizontal coordinate and take the text's height. In Top, p1 =
        // (0,0,0), p2 = (10,4,0) and text (5,8,0) give feet (0,8,0) and (10,8,0).
        a = p1;
        b = p2;
        if (f == Frame::Top) {
            a.SetY(t.Y());
            b.SetY(t.Y());
        } else {
            a.SetZ(t.Z());
            b.SetZ(t.Z());
        }
    } else if (kind == geom::Vertical) {
        // The mirror case: the feet keep their height and take the text's horizontal coordinate,
        // which is Y in Side and X elsewhere.
        a = p1;
        b = p2;
        if (f == Frame::Side) {
            a.SetY(t.Y());
            b.SetY(t.Y());
        } else {
            a.SetX(t.X());
            b.SetX(t.X());
        }
    } else if (kind == geom::True3DDistance) {
        gp_XYZ d = p2 - p1;
        const gp_XYZ u = d.Modulus() > 1e-6 ? d / d.Modulus() : gp_XYZ(1, 0, 0);
        const gp_XYZ r = t - p1;
        // n is normal to the plane through the measured line and the text, and m is the direction
        // in that plane away from the line. For p1 = (0,0,0), p2 = (10,0,0) and text (5,0,4), n is
        // (0,-1,0), m is (0,0,1) and the offset is 4.
        gp_XYZ n = u.Crossed(r);
        // With the text on the line the cross product vanishes and could not be normalized. Z
        // crossed with u replaces it, or X crossed with u when u is nearly along Z, where the
        // first product would vanish too.
        if (n.Modulus() < 1e-6)
            n = std::abs(u.Z()) >= 0.9 ? gp_XYZ(1, 0, 0).Crossed(u) : gp_XYZ(0, 0, 1).Crossed(u);
        n.Normalize();
        gp_XYZ m = n.Crossed(u);
        m.Normalize();
        const double offset = r.Dot(m);
        a = p1 + m * offset;
        b = p2 + m * offset;
        width = n;
    } else {
        // Smart and Parallel measure along the points' direction as seen in the frame, so depth is
        // removed before normalizing. In Top, p1 = (0,0,0), p2 = (6,8,0) and text (0,10,0) give n
        // = (-0.8,0.6,0), offset 6 and a first foot at (-4.8,3.6,0).
        gp_XYZ d = p2 - p1;
        if (f == Frame::Top)
            d.SetZ(0);
        else if (f == Frame::Front)
            d.SetY(0);
        else
            d.SetX(0);
        const gp_XYZ u = d.Modulus() > 1e-6 ? d / d.Modulus() : hAxis(f);
        const gp_XYZ n = perp(u, f);
        const double offset = (t - p1).Dot(n);
        a = p1 + n * offset;
        b = p2 + n * offset;
    }
    out.add(p1, a);
    out.add(p2, b);
    out.add(a, b);
    const gp_XYZ ab = b - a;
    // The feet can coincide, as for a Horizontal dimension between two points one above the other.
    // There is then no direction for the heads, and dividing by the length would give invalid
    // coordinates.
    if (ab.Modulus() <= 1e-6)
        return;
    const gp_XYZ u = ab / ab.Modulus();
    const gp_XYZ v = kind == geom::True3DDistance ? width : perp(u, f);
    out.arrowhead(a, u.Reversed(), v);
    out.arrowhead(b, u, v);
}

// p1 is the vertex, p2 fixes the start direction and the value is the sweep in degrees, positive
// from the horizontal axis towards the vertical. The text position only sets the arc's radius. The
// work is done in plane coordinates, with the vertex's depth restored by lift.
void angular(const geom::Dimension& dim, Frame f, Segments& out)
{
    const QString plane = QString::fromStdString(dim.plane);
    const geom::Point v = to2D(dim.p1, plane);
    const geom::Point q = to2D(dim.p2, plane);
    const geom::Point t = to2D(dim.textPosition, plane);
    double radius = std::hypot(t.x - v.x, t.y - v.y);
    // A text too close to the vertex would leave no room for the arc and its heads.
    if (radius < 5.0)
        radius = 30.0;
    const double a0 = std::atan2(q.y - v.y, q.x - v.x);
    const double sweep = dim.value * M_PI / 180.0;
    const double a1 = a0 + sweep;
    const double depth = v.z;
    const auto lift = [&](double u, double w) {
        return xyz(to3D(geom::Point(u, w, 0.0), plane, depth));
    };
    const auto at = [&](double a, double r) { return lift(v.x + r * std::cos(a), v.y + r * std::sin(a)); };
    const auto dir2 = [&](double a, double b) { return hAxis(f) * a + wAxis(f) * b; };

    gp_XYZ previous = at(a0, radius);
    // The arc is always 36 chords, so a value of 90 gives chords of 2.5 degrees.
    for (int i = 1; i <= 36; ++i) {
        const gp_XYZ next = at(a0 + (i / 36.0) * sweep, radius);
        out.add(previous, next);
        previous = next;
    }
    // The end ticks run from inside the arc to 3 outside it: 26 to 33 at radius 30, 8 to 13 at
    // radius 10. The two rules meet at radius 20, both giving 16, and the proportional one keeps
    // the inner end from passing the vertex on small arcs.
    const double rIn = radius <= 20.0 ? 0.8 * radius : radius - 4.0;
    const double rOut = radius + 3.0;
    out.add(at(a0, rIn), at(a0, rOut));
    out.add(at(a1, rIn), at(a1, rOut));
    // Heads follow the tangent, not the chord: for a positive sweep the first points back out of
    // the arc and the second onwards, each opening along the radius.
    out.arrowhead(at(a0, radius), dir2(std::sin(a0), -std::cos(a0)), dir2(std::cos(a0), std::sin(a0)));
    out.arrowhead(at(a1, radius), dir2(-std::sin(a1), std::cos(a1)), dir2(std::cos(a1), std::sin(a1)));
}

void circular(const geom::Dimension& dim, Frame f, Segments& out)
{
    const gp_XYZ c = xyz(dim.p1);
    const gp_XYZ t = xyz(dim.textPosition);
    const gp_XYZ ct = t - c;
    const gp_XYZ u = ct.Modulus() > 1e-6 ? ct / ct.Modulus() : gp_XYZ(1, 0, 0);
    // The value is used as a radius here even when a diameter is shown; e is the rim point towards
    // the text and f2 the opposite one.
    const gp_XYZ e = c + u * dim.value;
    const gp_XYZ f2 = c - u * dim.value;
    out.add(dim.displayAsDiameter ? f2 : c, t);
    const gp_XYZ h = hAxis(f);
    // The shelf under the text runs 15 units away from the rim point e. With centre 0 and value
    // 10, text at x = 20 gets a shelf from 20 to 35, while text at x = 5 gets one from 5 to -10.
    const double sign = t.Dot(h) < e.Dot(h) ? -1.0 : 1.0;
    out.add(t, t + h * (15.0 * sign));
    const gp_XYZ v = perp(u, f);
    out.arrowhead(e, u, v);
    if (dim.displayAsDiameter)
        out.arrowhead(f2, u.Reversed(), v);
}

// Mirrors p1 across the axis held in p2 (its x for a vertical axis, else its y) and dimensions the
// pair. An axis at x = 10 and p1 at x = 4 put the second point at 16. It takes no frame: the
// mirroring and offsets act on X and Y, and Z stays p1's.
void symmetric(const geom::Dimension& dim, Segments& out)
{
    const gp_XYZ p1 = xyz(dim.p1);
    const gp_XYZ t = xyz(dim.textPosition);
    const bool vertical = dim.symmetryAxisVertical;
    const double c = vertical ? dim.p2.x : dim.p2.y;
    const gp_XYZ e1 = p1;
    const gp_XYZ e2 = vertical ? gp_XYZ(2 * c - p1.X(), p1.Y(), p1.Z()) : gp_XYZ(p1.X(), 2 * c - p1.Y(), p1.Z());
    const gp_XYZ f1 = vertical ? gp_XYZ(e1.X(), t.Y(), e1.Z()) : gp_XYZ(t.X(), e1.Y(), e1.Z());
    const gp_XYZ f2 = vertical ? gp_XYZ(e2.X(), t.Y(), e2.Z()) : gp_XYZ(t.X(), e2.Y(), e2.Z());
    out.add(e1, f1);
    out.add(e2, f2);
    out.add(f1, f2);
    const gp_XYZ d = f1 - f2;
    if (d.Modulus() > 1e-6) {
        const gp_XYZ u = d / d.Modulus();
        const gp_XYZ v(-u.Y(), u.X(), 0);
        out.arrowhead(f1, u, v);
        out.arrowhead(f2, u.Reversed(), v);
    }
    const gp_XYZ m = vertical ? gp_XYZ(c, t.Y(), p1.Z()) : gp_XYZ(t.X(), c, p1.Z());
    const gp_XYZ along = vertical ? gp_XYZ(0, 1, 0) : gp_XYZ(1, 0, 0);
    // Marks the axis with a stroke along it, 1.6 s long and centred on the dimension line.
    out.add(m - along * (0.8 * out.s), m + along * (0.8 * out.s));
}

void ordinate(const geom::Dimension& dim, bool xOrdinate, Segments& out)
{
    const gp_XYZ p1 = xyz(dim.p1);
    const gp_XYZ t = xyz(dim.textPosition);
    const gp_XYZ d = xyz(dim.leaderDogleg);
    if (xOrdinate) {
        // The leader gets two corners only if the dogleg height is clear of both ends and the text
        // has moved sideways, each by more than 2. From (0,0) to text (10,20), dogleg height 8
        // gives corners (0,8) and (10,8), while height 1 gives the single corner (0,20).
        const bool jogged = std::abs(d.Y() - p1.Y()) > 2.0 && std::abs(d.Y() - t.Y()) > 2.0 &&
                            std::abs(t.X() - p1.X()) > 2.0;
        if (jogged) {
            const gp_XYZ k1(p1.X(), d.Y(), p1.Z());
            const gp_XYZ k2(t.X(), d.Y(), t.Z());
            out.add(p1, k1);
            out.add(k1, k2);
            out.add(k2, t);
        } else {
            const gp_XYZ k(p1.X(), t.Y(), p1.Z());
            out.add(p1, k);
            out.add(k, t);
        }
        out.add(gp_XYZ(p1.X() - 0.5 * out.s, p1.Y(), p1.Z()), gp_XYZ(p1.X() + 0.5 * out.s, p1.Y(), p1.Z()));
    } else {
        // The same test with X and Y exchanged: the dogleg's X places the jog.
        const bool jogged = std::abs(d.X() - p1.X()) > 2.0 && std::abs(d.X() - t.X()) > 2.0 &&
                            std::abs(t.Y() - p1.Y()) > 2.0;
        if (jogged) {
            const gp_XYZ k1(d.X(), p1.Y(), p1.Z());
            const gp_XYZ k2(d.X(), t.Y(), t.Z());
            out.add(p1, k1);
            out.add(k1, k2);
            out.add(k2, t);
        } else {
            const gp_XYZ k(t.X(), p1.Y(), p1.Z());
            out.add(p1, k);
            out.add(k, t);
        }
        out.add(gp_XYZ(p1.X(), p1.Y() - 0.5 * out.s, p1.Z()), gp_XYZ(p1.X(), p1.Y() + 0.5 * out.s, p1.Z()));
    }
}

void leader(const geom::Dimension& dim, Segments& out)
{
    const gp_XYZ p1 = xyz(dim.p1);
    const gp_XYZ t = xyz(dim.textPosition);
    const gp_XYZ d = xyz(dim.leaderDogleg);
    out.add(p1, d);
    out.add(d, t);
    // The head points away from the dogleg, or away from the text when the dogleg sits on p1 and
    // gives no direction.
    gp_XYZ w = (d - p1).Modulus() <= 1e-6 ? p1 - t : p1 - d;
    if (w.Modulus() <= 1e-6)
        return;
    w.Normalize();
    out.arrowhead(p1, w, gp_XYZ(-w.Y(), w.X(), 0));
}

// The range test depends on the order of the kinds in the enumeration, so a kind inserted between
// these two is routed as well. A dimension already in the top frame is never routed, which ends
// the recursion in segmentsOf.
bool routedThroughTop(const geom::Dimension& dim)
{
    const int kind = dim.dimType;
    const bool kindRouted = kind >= geom::OrdinateX && kind <= geom::TurningOrdinate;
    return (kindRouted || dim.hasRelativeCoordinates) && frameOf(dim.plane) != Frame::Top;
}

std::vector<DimensionSegment> segmentsOf(const geom::Dimension& dim, double viewScale)
{
    if (routedThroughTop(dim)) {
        // Drawn flat in the top frame at the model arrow size, then turned
        // into the side plane by its axis permutation.
        geom::Dimension flat = std::get<geom::Dimension>(geom::entityTo2D(dim, dim.plane));
        // Without this the flat copy would be routed again and the recursion would not end.
        flat.plane = "Top";
        std::vector<DimensionSegment> list = segmentsOf(flat, 0.0);
        const Frame f = frameOf(dim.plane);
        for (DimensionSegment& s : list) {
            for (gp_Pnt* p : {&s.start, &s.end}) {
                const double x = p->X(), y = p->Y(), z = p->Z();
                // The flat height becomes model Z in both frames. Flat (3,7,2) turns into (3,2,7)
                // in Front and (2,3,7) in Side.
                if (f == Frame::Front)
                    p->SetCoord(x, z, y);
                else
                    p->SetCoord(z, x, y);
            }
        }
        return list;
    }
    const Frame f = frameOf(dim.plane);
    Segments out(effectiveArrowSize(dim, viewScale));
    switch (dim.dimType) {
    case geom::Smart:
    case geom::Horizontal:
    case geom::Vertical:
    case geom::Parallel:
    case geom::True3DDistance:
        linear(dim, f, out);
        break;
    case geom::Circular:
        circular(dim, f, out);
        break;
    case geom::Angular:
        angular(dim, f, out);
        break;
    case geom::SymmetricDiameter:
        symmetric(dim, out);
        break;
    case geom::OrdinateX:
        ordinate(dim, true, out);
        break;
    case geom::OrdinateY:
        ordinate(dim, false, out);
        break;
    case geom::PointCoordinates:
    case geom::ChamferCallout:
    case geom::RadiusCallout:
    case geom::TurningOrdinate:
        leader(dim, out);
        break;
    default:
        break;
    }
    return out.list;
}

// Checks all points, including those the kind does not use, since a single NaN or infinity would
// spread through the builders into the edges.
bool drawable(const geom::Dimension& dim)
{
    return dim.dimType != geom::ImportedText && finite(dim.p1) && finite(dim.p2) && finite(dim.textPosition) &&
           finite(dim.leaderDogleg) && finite(dim.datumPoint) && std::isfinite(dim.value) &&
           std::isfinite(dim.arrowSize);
}

} // namespace

double effectiveArrowSize(const geom::Dimension& dimension, double viewScale)
{
    // Multiplied by the scale, the result is constant: arrowSize 3 gives 7.5 at scale 2 and 1.5 at
    // scale 10, both 15 on screen.
    if (viewScale > 1e-6)
        return dimension.arrowSize * 5.0 / viewScale;
    return dimension.arrowSize;
}

std::vector<DimensionSegment> dimensionSegments(const geom::Dimension& dimension, double viewScale)
{
    if (!drawable(dimension))
        return {};
    return segmentsOf(dimension, viewScale);
}

DimensionLabelPlacement dimensionLabelPlacement(const geom::Dimension& dimension, double gap)
{
    DimensionLabelPlacement placement;
    const gp_XYZ t = xyz(dimension.textPosition);
    placement.position = gp_Pnt(t);
    const int kind = dimension.dimType;
    const bool isLinear = kind == geom::Smart || kind == geom::Horizontal || kind == geom::Vertical ||
                          kind == geom::Parallel || kind == geom::True3DDistance;
    if (!isLinear || routedThroughTop(dimension) || !drawable(dimension) || !std::isfinite(gap))
        return placement;
    const Frame f = frameOf(dimension.plane);
    gp_XYZ u;
    if (kind == geom::Horizontal)
        u = hAxis(f);
    else if (kind == geom::Vertical)
        u = wAxis(f);
    else
        u = xyz(dimension.p2) - xyz(dimension.p1);
    // u is not normalized, as only its two components are compared. In Top a run of (3,4) is steep
    // and one of (4,3) is flat; an exact diagonal counts as flat.
    const bool steep = std::abs(u.Dot(wAxis(f))) > std::abs(u.Dot(hAxis(f)));
    placement.justified = true;
    if (steep) {
        placement.position = gp_Pnt(t - hAxis(f) * gap);
        placement.horizontal = Graphic3d_HTA_RIGHT;
        placement.vertical = Graphic3d_VTA_CENTER;
    } else {
        placement.position = gp_Pnt(t + wAxis(f) * gap);
        placement.horizontal = Graphic3d_HTA_CENTER;
        placement.vertical = Graphic3d_VTA_BOTTOM;
    }
    return placement;
}

TopoDS_Shape buildDimensionShape(const geom::Dimension& dimension, double viewScale)
{
    // Must come before the drawable test, which refuses imported text.
    if (dimension.dimType == geom::ImportedText) {
        // Its glyph outlines; a label that cannot be drawn (no font, bad
        // numbers) is simply not shown.
        try {
            return geom::importedTextPresentation(dimension);
        } catch (const Standard_Failure&) {
            return {};
        } catch (const std::exception&) {
            return {};
        }
    }
    if (!drawable(dimension))
        return {};
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    // A drawable dimension that yields no segments gives an empty compound, not a null shape.
    for (const DimensionSegment& s : segmentsOf(dimension, viewScale))
        builder.Add(compound, BRepBuilderAPI_MakeEdge(s.start, s.end).Edge());
    return compound;
}

} // namespace canvas

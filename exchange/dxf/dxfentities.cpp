/*
 * Converts one DXF record at a time into entities of the drawing. convertRecord picks a converter
 * by kind; the converter reads the group values, turns planar coordinates into world ones where
 * needed, and hands the result to ImportBuilder, which adds layer and defaults and appends it to
 * the import. Malformed data throws and ends the whole import, while degenerate or unsupported
 * records are counted, often with a note, and skipped. beginRecord has to come before add, because
 * the builder reads the layer from the record set there.
 */
#include "exchange/dxf/dxfentities.h"

#include <cmath>
#include <stdexcept>
#include <variant>

#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

namespace geom::dxf {

namespace {

constexpr double kPi = M_PI;
// Counts entities, not records: each polyline segment is one.
constexpr std::size_t kEntityLimit = 100000;
constexpr int kMaxSplinePoles = 10000;
// Also the highest degree that Geom_BSplineCurve accepts.
constexpr int kMaxSplineDegree = 25;
// More distinct knots than this can never match the pole count allowed.
constexpr std::int64_t kMaxSplineKnots = kMaxSplinePoles + kMaxSplineDegree + 1;
// Past this no view or kernel keeps its precision.
constexpr double kMaxRadius = 1e9;

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

double length(const Point& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Groups that hold integers are truncated; every number from the file is at
// most 1e12, which 64 bits hold.
std::int64_t truncated(double v)
{
    return static_cast<std::int64_t>(std::trunc(v));
}

// QString holds UTF-16, where a character beyond U+FFFF takes two units. Leaving out the low
// surrogates counts such a pair as one.
qsizetype codePoints(const QString& s)
{
    qsizetype n = 0;
    for (const QChar c : s) {
        if (!c.isLowSurrogate())
            ++n;
    }
    return n;
}

// Into [0, 360).
double reducedDegrees(double a)
{
    // fmod keeps the sign, so -90 stays -90 and becomes 270 by the added turn. With a tiny
    // negative angle that sum rounds to exactly 360, which the last test brings back to 0.
    double r = std::fmod(a, 360.0);
    if (r < 0.0)
        r += 360.0;
    if (r >= 360.0)
        r -= 360.0;
    return r;
}

bool convertLine(const Record& r, ImportBuilder& b)
{
    // LINE ends are in world coordinates already, so unlike a circle's centre they do not go
    // through ocs().
    const Point start = r.point(10, true);
    const Point end = r.point(11, true);
    // Drawings from other programs carry such lines often; one of them
    // must not cost the user the whole drawing.
    if (start.distanceTo3D(end) <= 1e-9) {
        b.countNotImported(QStringLiteral("Zero-length LINE"));
        b.note(QStringLiteral("Zero-length lines were skipped."));
        return false;
    }
    b.add(Line(start, end));
    return true;
}

bool convertCircleOrArc(const Record& r, ImportBuilder& b, bool isArc)
{
    const double radius = r.number(40, 0.0);
    // Some drawings carry a degenerate arc or circle of radius 0, like the
    // zero-length lines: skip it rather than refuse the drawing.
    if (std::abs(radius) <= 1e-9) {
        b.countNotImported(isArc ? QStringLiteral("Zero-radius ARC") : QStringLiteral("Zero-radius CIRCLE"));
        b.note(QStringLiteral("Zero-radius arcs and circles were skipped."));
        return false;
    }
    // Written as a negation so that NaN fails too. Radii within 1e-9 of zero have been skipped
    // above, so what fails here is clearly negative.
    if (!(radius > 0.0))
        fail("Invalid DXF radius.");
    const Point n = direction(r);
    const Point centre = ocs(r.point(10, true), n);
    const Point x = axisX(n);
    if (!isArc) {
        b.add(Circle(centre, radius, n, x));
        return true;
    }
    // Both angles are required: a default would turn a damaged arc into a plausible but wrong one.
    if (!r.has(50) || !r.has(51))
        fail("DXF arc missing angles.");
    const double from = r.number(50, 0.0);
    const double to = r.number(51, 0.0);
    // The arc evaluators add at most one turn, so angles beyond a turn
    // would give another arc.
    const double start = reducedDegrees(from);
    double end = reducedDegrees(to);
    // Counter-clockwise extent. From 350 to 10 gives -340, plus a turn 20; end stays 10, below
    // start, and the turn is left to the arc evaluators.
    double sweep = end - start;
    if (sweep < 0.0)
        sweep += 360.0;
    // Equal angles after reduction mean either a full turn or nothing, and the raw values tell
    // which: 0 to 360 becomes a whole arc with end = start + 360, while 45 to 45 is refused.
    if (sweep < 1e-9) {
        if (std::abs(from - to) < 1e-9)
            fail("Zero-length DXF arc.");
        end = start + 360.0;
    }
    b.add(Arc(centre, radius, start * kPi / 180.0, end * kPi / 180.0, true, n, x));
    return true;
}

// A polyline vertex in the plane of the entity. The bulge belongs to the segment that starts here
// and is the tangent of a quarter of the arc's angle: 0 is straight, 1 a half circle, and a
// positive value runs counter-clockwise.
struct Vertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
};

// Adds the segment from a to v as a line or an arc, using the bulge of a; the bulge of v belongs
// to the segment after it. The chord and the arc are worked out in the flat plane, and points are
// turned into world coordinates just for the entities.
void addSegment(ImportBuilder& b, const Vertex& a, const Vertex& v, double elevation,
                const Point& n, const Point& x)
{
    const double dx = v.x - a.x;
    const double dy = v.y - a.y;
    const double chord = std::hypot(dx, dy);
    if (chord < 1e-10)
        fail("Duplicate DXF polyline vertices.");
    const Point start = ocs(Point(a.x, a.y, elevation), n);
    const Point end = ocs(Point(v.x, v.y, elevation), n);
    const double bulge = a.bulge;
    if (std::abs(bulge) < 1e-12) {
        b.add(Line(start, end));
        return;
    }
    // Signed distance from the chord's middle to the centre, along the chord's left normal. From
    // (0,0) to (2,0) with bulge 0.5, d = 0.75 * 2 / 2 = 0.75, so the centre is (1, 0.75) and the
    // radius 1.25. With bulge 1, d is 0 and the centre lies on the chord.
    const double d = (1.0 - bulge * bulge) * chord / (4.0 * bulge);
    const double cx = (a.x + v.x) / 2.0 - (dy / chord) * d;
    const double cy = (a.y + v.y) / 2.0 + (dx / chord) * d;
    // Grows without bound as the bulge nears 0: a chord of 1 with bulge 1e-10 gives about 2.5e9,
    // above the limit. The negated test that follows also catches infinity and NaN.
    const double radius = std::hypot(a.x - cx, a.y - cy);
    // A noise bulge on a straight segment: its arc is the chord.
    if (!(radius <= kMaxRadius)) {
        b.add(Line(start, end));
        return;
    }
    // Both angles are measured from the plane's own X axis, which is why the arc is given x. They
    // run from a to v, and the sign of the bulge sets the direction, so the ends are not swapped
    // for a clockwise arc.
    const double s = std::atan2(a.y - cy, a.x - cx);
    const double e = std::atan2(v.y - cy, v.x - cx);
    b.add(Arc(ocs(Point(cx, cy, elevation), n), radius, s, e, bulge > 0.0, n, x));
    // Must follow the add directly, as it marks the entity added last.
    b.markBulgeArc(start, end);
}

// Two walks over the pairs: the first checks them, the second adds segments. Returns true when
// segments were added; for a wide polyline it sets ended, so that the caller stops there.
bool convertPolyline(const Record& r, ImportBuilder& b, bool& ended)
{
    // Wide if the constant width or any vertex width below is not zero.
    bool wide = r.number(43, 0.0) != 0.0;
    const double elevation = r.number(38, 0.0);

    // First walk: the checks, in file order, without keeping the vertices.
    std::int64_t count = 0;
    bool hasY = false;
    for (const Pair& p : r.pairs) {
        switch (p.code) {
        case 10:
            // A vertex is checked for its Y when the next one starts; the last vertex is covered
            // by the hasY test after the loop.
            if (count > 0 && !hasY)
                fail("Polyline vertex missing Y.");
            r.numberOf(p);
            ++count;
            hasY = false;
            break;
        case 20:
            if (count == 0)
                fail("Polyline missing X.");
            r.numberOf(p);
            hasY = true;
            break;
        case 42:
            if (count == 0)
                fail("Polyline bulge missing vertex.");
            r.numberOf(p);
            break;
        case 40:
        case 41:
            if (r.numberOf(p) != 0.0)
                wide = true;
            break;
        default:
            break;
        }
    }
    // The default of -1 cannot equal a count, so a record without group 90 is refused as well.
    if (count < 2 || !hasY || r.number(90, -1.0) != static_cast<double>(count))
        fail("Invalid DXF polyline vertex count.");
    // Comes after the checks, so a malformed wide polyline still stops the import instead of being
    // counted as skipped.
    if (wide) {
        b.countNotImported(QStringLiteral("Wide LWPOLYLINE (not a zero-width centreline)"));
        ended = true;
        return false;
    }

    const Point n = direction(r);
    const Point x = axisX(n);
    // Bit 1 of the flags marks a closed polyline; other bits are ignored.
    const bool closed = (truncated(r.number(70, 0.0)) & 1) != 0;

    // Second walk: segments in order, each as soon as both its ends are
    // known, so a long polyline meets the entity limit without being held.
    Vertex first;
    Vertex previous;
    Vertex current;
    std::int64_t seen = 0;
    // Called once the current vertex has all its groups, that is at the next group 10 and once
    // after the loop. With vertices A, B and C the first call keeps A, the second adds AB and the
    // third BC.
    auto finish = [&]() {
        if (seen == 1)
            first = current;
        else
            addSegment(b, previous, current, elevation, n, x);
        previous = current;
    };
    for (const Pair& p : r.pairs) {
        if (p.code == 10) {
            if (seen > 0)
                finish();
            current = Vertex();
            current.x = r.numberOf(p);
            ++seen;
        } else if (p.code == 20) {
            current.y = r.numberOf(p);
        } else if (p.code == 42) {
            current.bulge = r.numberOf(p);
        }
    }
    finish();
    // The closing segment runs from the last vertex to the first and takes the last vertex's
    // bulge.
    if (closed)
        addSegment(b, current, first, elevation, n, x);
    return true;
}

// Centre and major axis are world coordinates, so ocs() is not used. The major axis is a vector
// from the centre, and its length is the larger radius. A whole ellipse stays an Ellipse; a part
// of one becomes a rational spline.
bool convertEllipse(const Record& r, ImportBuilder& b)
{
    const Point c = r.point(10, true);
    const Point m = r.point(11, true);
    const Point n = direction(r);
    const double major = length(m);
    const double ratio = r.number(40, 0.0);
    if (major <= 0.0 || ratio <= 0.0 || ratio > 1.0)
        fail("Invalid DXF ellipse.");
    const Point x(m.x / major, m.y / major, m.z / major);
    // Parameters of the ellipse in radians, not angles seen from the centre. When both are absent,
    // the defaults give the whole ellipse.
    const double s = r.number(41, 0.0);
    const double e = r.number(42, 2.0 * kPi);

    if (std::abs(s) <= 1e-9 && std::abs(e - 2.0 * kPi) <= 1e-9) {
        // The arc path refuses this frame; a whole ellipse must too.
        if (length(cross(x, n)) < 1e-9)
            fail("Invalid DXF ellipse.");
        b.add(Ellipse(c, major, major * ratio, n, x));
        return true;
    }

    Spline spline;
    try {
        const gp_Ax2 frame(gp_Pnt(c.x, c.y, c.z), gp_Dir(n.x, n.y, n.z), gp_Dir(x.x, x.y, x.z));
        Handle(Geom_Ellipse) ellipse = new Geom_Ellipse(frame, major, major * ratio);
        // The last two flags keep the ellipse's own sense and fit the parameters to its period, so
        // an end below the start runs on through 2 pi.
        Handle(Geom_TrimmedCurve) arc = new Geom_TrimmedCurve(ellipse, s, e, Standard_True, Standard_True);
        // An elliptical arc is exactly a rational B-spline, so this is no approximation. The
        // weights carry the shape and have to be copied with the poles.
        Handle(Geom_BSplineCurve) curve = GeomConvert::CurveToBSplineCurve(arc, Convert_TgtThetaOver2);
        if (curve.IsNull())
            fail("Invalid DXF elliptical arc.");
        spline.degree = curve->Degree();
        // Open CASCADE counts poles and knots from 1.
        for (int i = 1; i <= curve->NbPoles(); ++i) {
            const gp_Pnt p = curve->Pole(i);
            spline.controlPoints.emplace_back(p.X(), p.Y(), p.Z());
            spline.weights.push_back(curve->Weight(i));
        }
        for (int i = 1; i <= curve->NbKnots(); ++i) {
            spline.knots.push_back(curve->Knot(i));
            spline.multiplicities.push_back(curve->Multiplicity(i));
        }
    } catch (const Standard_Failure&) {
        fail("Invalid DXF elliptical arc.");
    }
    spline.periodic = false;
    b.add(spline);
    return true;
}

// Collects poles, knots and weights in one walk, compares the counts with those the record
// declares, and lets Open CASCADE judge the result before anything is added. Fit points are not
// read, so a spline given by these alone fails for lack of control points.
bool convertSpline(const Record& r, ImportBuilder& b, bool& ended)
{
    const std::int64_t flags = truncated(r.number(70, 0.0));
    if ((flags & 2) != 0) {
        b.countNotImported(QStringLiteral("Periodic SPLINE"));
        ended = true;
        return false;
    }
    const std::int64_t degree = truncated(r.number(71, 0.0));

    // Counts run over the whole record; only what a valid spline can hold
    // is kept.
    std::vector<Point> poles;
    std::vector<double> knots;
    std::vector<int> multiplicities;
    std::vector<double> weights;
    std::int64_t poleCount = 0;
    std::int64_t knotCount = 0;
    std::int64_t multiplicitySum = 0;
    std::int64_t weightCount = 0;
    double lastKnot = 0.0;
    bool hasY = false;
    for (const Pair& p : r.pairs) {
        switch (p.code) {
        case 10: {
            if (poleCount > 0 && !hasY)
                fail("Spline control point missing Y.");
            const double v = r.numberOf(p);
            ++poleCount;
            hasY = false;
            if (poleCount <= kMaxSplinePoles)
                poles.emplace_back(v, 0.0, 0.0);
            break;
        }
        case 20: {
            if (poleCount == 0)
                fail("Spline control point missing X.");
            const double v = r.numberOf(p);
            hasY = true;
            // back() is this very vertex: while the count is within the limit, each group 10 has
            // stored its pole.
            if (poleCount <= kMaxSplinePoles)
                poles.back().y = v;
            break;
        }
        case 30: {
            if (poleCount == 0)
                fail("Spline control point missing X.");
            const double v = r.numberOf(p);
            if (poleCount <= kMaxSplinePoles)
                poles.back().z = v;
            break;
        }
        case 40: {
            const double k = r.numberOf(p);
            // Knots must not decrease. Equal neighbours are merged into one knot with a
            // multiplicity, so 0 0 0 0 1 1 1 1 becomes knots 0 and 1 with multiplicities 4 and 4.
            // multiplicitySum still counts all 8.
            if (knotCount > 0 && lastKnot > k)
                fail("Unsorted spline knots.");
            ++multiplicitySum;
            if (knotCount > 0 && lastKnot == k) {
                if (knotCount <= kMaxSplineKnots)
                    ++multiplicities.back();
            } else {
                ++knotCount;
                lastKnot = k;
                if (knotCount <= kMaxSplineKnots) {
                    knots.push_back(k);
                    multiplicities.push_back(1);
                }
            }
            break;
        }
        case 41: {
            const double w = r.numberOf(p);
            if (w <= 0.0)
                fail("Invalid spline weight.");
            ++weightCount;
            if (weightCount <= kMaxSplinePoles)
                weights.push_back(w);
            break;
        }
        default:
            break;
        }
    }
    // Weights are optional, but if there are any, each pole needs one.
    if (degree < 1 || degree > kMaxSplineDegree || poleCount < 2 || !hasY || knotCount < 2
        || poleCount > kMaxSplinePoles || (weightCount > 0 && weightCount != poleCount))
        fail("Invalid or unsupported DXF spline control data.");
    // A B-spline has degree + poles + 1 knots with repeats counted: a cubic with 4 poles needs 8.
    // Past this test the vectors are complete, since a count above the storage limits cannot
    // satisfy it together with the limits on degree and poles.
    if (multiplicitySum != degree + poleCount + 1
        || truncated(r.number(72, 0.0)) != multiplicitySum
        || truncated(r.number(73, 0.0)) != poleCount)
        fail("DXF spline knot / control counts disagree.");

    try {
        const int np = static_cast<int>(poleCount);
        const int nk = static_cast<int>(knotCount);
        TColgp_Array1OfPnt cp(1, np);
        TColStd_Array1OfReal w(1, np);
        for (int i = 0; i < np; ++i) {
            cp.SetValue(i + 1, gp_Pnt(poles[i].x, poles[i].y, poles[i].z));
            w.SetValue(i + 1, weights.empty() ? 1.0 : weights[i]);
        }
        TColStd_Array1OfReal k(1, nk);
        TColStd_Array1OfInteger mult(1, nk);
        for (int i = 0; i < nk; ++i) {
            k.SetValue(i + 1, knots[i]);
            mult.SetValue(i + 1, multiplicities[i]);
        }
        // Built just for the constructor's checks of knots and multiplicities, which throw on
        // failure, and then dropped. A spline without weights is tested with 1.0 for each pole,
        // while the entity keeps an empty weight list.
        Handle(Geom_BSplineCurve) check =
            new Geom_BSplineCurve(cp, w, k, mult, static_cast<int>(degree), Standard_False);
        (void)check;
    } catch (const Standard_Failure&) {
        fail("DXF spline is not a valid B-spline; no approximate replacement was made.");
    }

    Spline spline;
    spline.controlPoints = std::move(poles);
    spline.knots = std::move(knots);
    spline.multiplicities = std::move(multiplicities);
    spline.weights = std::move(weights);
    spline.degree = static_cast<int>(degree);
    spline.periodic = false;
    b.add(spline);
    return true;
}

// Imports plain upright labels as annotation. A placement, length or formatting that cannot be
// reproduced is counted and skipped, while a height of zero or less throws.
bool convertText(const Record& r, ImportBuilder& b, bool& ended)
{
    const std::int64_t h = truncated(r.number(72, 0.0));
    const std::int64_t v = truncated(r.number(73, 0.0));
    const double generation = r.number(71, 0.0);
    bool unsupported = generation != 0.0 || h < 0 || h > 2 || v < 0 || v > 3;
    if (!unsupported)
        unsupported = r.number(51, 0.0) != 0.0;
    // Asked last, because direction() throws on a zero vector; a text already found unsupported is
    // skipped without reaching it. The normal must be +Z.
    if (!unsupported)
        unsupported = std::abs(direction(r).z - 1.0) > 1e-9;
    if (unsupported) {
        b.countNotImported(QStringLiteral("TEXT with alignment / mirrored / oblique / non-XY placement"));
        ended = true;
        return false;
    }
    const Point n = direction(r);
    // Group 10 places a text with default alignment; with any other alignment the point that
    // counts is group 11.
    const Point at = ocs(r.point(h == 0 && v == 0 ? 10 : 11, true), n);

    QString text = r.text(1, QString());
    // The glyph builder gets the text whole; a page of it is no label.
    if (codePoints(text) > 2048) {
        b.countNotImported(QStringLiteral("TEXT longer than 2,048 characters"));
        ended = true;
        return false;
    }
    // The known codes are replaced first, so that any %% still there is one without a counterpart:
    // "%%c10" becomes a diameter sign and 10, while "%%u" stays and causes the text to be skipped.
    text.replace(QStringLiteral("%%c"), QString(QChar(0x00D8)), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%%d"), QString(QChar(0x00B0)), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%%p"), QString(QChar(0x00B1)), Qt::CaseInsensitive);
    if (text.contains(QStringLiteral("%%")) || text.contains(QStringLiteral("\\U+"))) {
        b.countNotImported(QStringLiteral("TEXT with unsupported formatting"));
        ended = true;
        return false;
    }
    // A label has a single place, so the three points of the dimension are the same. The rotation
    // comes in degrees and is stored in radians.
    Dimension label(ImportedText, at, at, at, r.number(50, 0.0) * kPi / 180.0, text.toStdString());
    label.textHeight = r.number(40, 0.0);
    label.importedTextHAlign = static_cast<int>(h);
    label.importedTextVAlign = static_cast<int>(v);
    if (label.textHeight <= 0.0)
        fail("Invalid DXF text height.");
    b.add(label);
    // Makes readRecords add its note on fonts, once for the whole import.
    b.setTextLabelAdded();
    return true;
}

} // namespace

Point cross(const Point& a, const Point& b)
{
    return Point(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The unit normal of the entity's plane. Without the groups the defaults give (0, 0, 1), the
// ordinary XY plane.
Point direction(const Record& record)
{
    const double z = record.number(230, 1.0);
    const double y = record.number(220, 0.0);
    const double x = record.number(210, 0.0);
    const Point n(x, y, z);
    const double len = length(n);
    if (len < 1e-12)
        fail("Invalid DXF extrusion direction.");
    return Point(x / len, y / len, z / len);
}

// The X axis that DXF derives from a normal alone, by its arbitrary axis rule; another choice
// would rotate arcs and polylines about the normal. n must have unit length. Near the Z axis the
// rule crosses with Y instead of Z, so the product cannot vanish: (0,0,1) gives (1,0,0) and
// (0,0,-1) gives (-1,0,0).
Point axisX(const Point& n)
{
    constexpr double kLimit = 1.0 / 64.0;
    const Point w = (std::abs(n.x) < kLimit && std::abs(n.y) < kLimit) ? Point(0.0, 1.0, 0.0)
                                                                       : Point(0.0, 0.0, 1.0);
    const Point a = cross(w, n);
    const double len = length(a);
    return Point(a.x / len, a.y / len, a.z / len);
}

// Turns a point of the entity's plane into world coordinates, with n as the plane's unit normal.
// For n = (0,0,-1) the axes are (-1,0,0) and (0,1,0), so (2,3,1) becomes (-2,3,-1), which is how
// mirrored entities are stored.
Point ocs(const Point& p, const Point& n)
{
    const Point ax = axisX(n);
    const Point ay = cross(n, ax);
    return Point(p.x * ax.x + p.y * ay.x + p.z * n.x, p.x * ax.y + p.y * ay.y + p.z * n.y,
                 p.x * ax.z + p.y * ay.z + p.z * n.z);
}

// Keeps a pointer, so the record has to stay alive and unchanged until its last add().
void ImportBuilder::beginRecord(const Record& record)
{
    record_ = &record;
    layerKnown_ = false;
    layer_.clear();
}

void ImportBuilder::add(Entity entity)
{
    if (out_.entities.size() >= kEntityLimit)
        fail("DXF exceeds 100,000 supported entities; split the drawing before import.");
    // Read at the first entity and kept for the rest, so a long polyline decodes its layer once. A
    // record that adds nothing never has its layer name checked.
    if (!layerKnown_) {
        layer_ = record_->text(8, QStringLiteral("0"));
        // The layer becomes a level name; the format allows no more.
        if (codePoints(layer_) > 255)
            fail("DXF layer name is longer than 255 characters.");
        layerKnown_ = true;
    }
    std::visit(
        [](auto& e) {
            e.selected = true;
            e.plane = "3D";
            e.level = 1;
        },
        entity);
    // Both lists grow together, so that an entity and its layer share one index.
    out_.entities.push_back(std::move(entity));
    out_.sourceLayers.append(layer_);
}

// Call it right after adding the arc: the index is that of the last entity, and with an empty list
// it would wrap around.
void ImportBuilder::markBulgeArc(const Point& start, const Point& end)
{
    DxfBulgeChord chord;
    chord.entity = out_.entities.size() - 1;
    chord.start = start;
    chord.end = end;
    out_.bulgeChords.push_back(chord);
}

void ImportBuilder::note(const QString& text)
{
    if (!out_.notes.contains(text))
        out_.notes.append(text);
}

// Counts under a reason, straight into the import. Records left out for their type alone go
// through a separate tally that takeTypeNotImported() hands over.
void ImportBuilder::countNotImported(const QString& key)
{
    ++out_.notImported[key];
}

std::int64_t ImportBuilder::takeTypeNotImported()
{
    const std::int64_t n = typeNotImported_;
    typeNotImported_ = 0;
    return n;
}

void convertRecord(const Record& r, ImportBuilder& b)
{
    b.beginRecord(r);
    // Tested before the paper-space flag, so a viewport gives a note and is not counted as left
    // out.
    if (r.kind == Kind::Viewport) {
        b.note(QStringLiteral("Viewport metadata is not machining geometry and is not imported."));
        return;
    }
    if (r.number(67, 0.0) != 0.0) {
        b.countNotImported(QStringLiteral("Paper-space ") + r.type);
        return;
    }
    // added says that the record gave an entity; ended says that a converter has already accounted
    // for the record and nothing more is to be read from it.
    bool added = false;
    bool ended = false;
    switch (r.kind) {
    case Kind::Line:
        added = convertLine(r, b);
        break;
    case Kind::Point:
        b.add(r.point(10, true));
        added = true;
        break;
    case Kind::Circle:
        added = convertCircleOrArc(r, b, false);
        break;
    case Kind::Arc:
        added = convertCircleOrArc(r, b, true);
        break;
    case Kind::LwPolyline:
        added = convertPolyline(r, b, ended);
        break;
    case Kind::Ellipse:
        added = convertEllipse(r, b);
        break;
    case Kind::Spline:
        added = convertSpline(r, b, ended);
        break;
    case Kind::Text:
        added = convertText(r, b, ended);
        break;
    case Kind::Viewport:
    case Kind::Other:
        b.countTypeNotImported();
        break;
    }
    if (ended)
        return;
    // Thickness would make a surface of the curve, so it is dropped; the note appears only if the
    // curve itself came in.
    if (r.number(39, 0.0) != 0.0 && added)
        b.note(QStringLiteral("Entity thickness is not imported: 2D curve only."));
}

} // namespace geom::dxf

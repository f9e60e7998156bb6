/*
 * Answers mouse questions about drawing entities: how far the pointer is from one, whether it is
 * on a dimension's label or leader bend, and whether an entity lies in a selection box. Model
 * points go through projectToWidget, and distances are then taken in widget pixels, so tolerances
 * do not change with zoom. Round shapes and free curves are measured on sampled chords, dimensions
 * on line work rebuilt from their points. rubberBandRect and snapTolerance go the other way, from
 * widget to device pixels. Nothing is cached, so each call follows the current projection.
 */
#include "canvas/hittesting.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <QStringList>

#include "canvas/dimensionpresentation.h"
#include "geometry/planemapping.h"

namespace canvas {

namespace {

// Stands for "nothing to hit": larger than any real pixel distance, so it loses every minimum.
constexpr double kFar = 1e9;
constexpr double kPi = 3.14159265358979323846;

// The two model directions that span a drawing plane; onCircle measures angles from u towards v.
struct Frame {
    geom::Point u;
    geom::Point v;
};

Frame planeFrame(const std::string& plane)
{
    // Opposite planes share the same axes, and a name not listed here gets model x and y.
    if (plane == "Right" || plane == "Left")
        return {geom::Point(0, 1, 0), geom::Point(0, 0, 1)};
    if (plane == "Front" || plane == "Back")
        return {geom::Point(1, 0, 0), geom::Point(0, 0, 1)};
    return {geom::Point(1, 0, 0), geom::Point(0, 1, 0)};
}

geom::Point onCircle(const geom::Point& c, double r, double a, const Frame& f)
{
    // In the Right plane a radius of 10 at 90 degrees gives ca = 0 and sa = 10, so the point lies
    // 10 above the centre in z.
    const double ca = r * std::cos(a);
    const double sa = r * std::sin(a);
    return geom::Point(c.x + ca * f.u.x + sa * f.v.x, c.y + ca * f.u.y + sa * f.v.y, c.z + ca * f.u.z + sa * f.v.z);
}

double pointDistance(const QPoint& a, const QPoint& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

double segmentDistance(const QPoint& p, const QPoint& a, const QPoint& b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    // Widget points are whole pixels, so this is the case where both ends fall on the same pixel.
    // It also keeps the division below from dividing by zero.
    if (len2 < 1e-6)
        return pointDistance(p, a);
    // t is the position of the nearest point along the segment, clamped so that the ends count and
    // not the endless line. For a (0,0), b (10,0) and p (13,4), t is 1.3 and becomes 1, which
    // gives a distance of 5.
    const double t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2, 0.0, 1.0);
    const double qx = a.x() + t * dx - p.x();
    const double qy = a.y() + t * dy - p.y();
    return std::sqrt(qx * qx + qy * qy);
}

double arcSweep(const geom::Arc& arc)
{
    // Gives the sweep the sign of the arc's direction. A ccw arc from 270 to 90 degrees starts as
    // -180 and becomes +180; a clockwise one from 90 to 270 becomes -180. One turn at most is
    // added, and equal angles give 0.
    double sweep = arc.endAngle - arc.startAngle;
    if (!arc.ccw && sweep > 0.0)
        sweep -= 2.0 * kPi;
    else if (arc.ccw && sweep < 0.0)
        sweep += 2.0 * kPi;
    return sweep;
}

bool localKind(const geom::Dimension& d)
{
    // The range test depends on the order of the enum: a kind placed between OrdinateX and
    // TurningOrdinate becomes local too.
    return d.hasRelativeCoordinates || (d.dimType >= geom::OrdinateX && d.dimType <= geom::TurningOrdinate);
}

// Measures one dimension on its line work, built in its plane's 2D frame for
// the local kinds and in model x and y otherwise.
class DimensionMeasure {
public:
    // The initialiser of d reads local, so local must stay declared before d among the members
    // below. std::get expects entityTo2D to give a dimension back for a dimension.
    DimensionMeasure(const ViewProjection& projection, double ratio, const geom::Dimension& dimension,
                     const QPoint& at)
        : projection(projection), ratio(ratio), at(at), local(localKind(dimension)), plane(dimension.plane),
          d(local ? std::get<geom::Dimension>(geom::entityTo2D(dimension, dimension.plane)) : dimension)
    {
    }

    QPoint screen(const geom::Point& p) const
    {
        // Local kinds are lifted back to model space here, so measure can work in plain x and y
        // for both sorts.
        return projectToWidget(projection, ratio, local ? geom::to3D(p, plane) : p);
    }
    double point(const geom::Point& p) const { return pointDistance(at, screen(p)); }
    double segment(const geom::Point& a, const geom::Point& b) const
    {
        return segmentDistance(at, screen(a), screen(b));
    }

    // Rebuilds the line work of the kind at hand and returns the smallest pixel distance to it.
    // The distance to the text position takes part in each case, so a dimension can be picked
    // there even when its lines collapse.
    double measure() const
    {
        const geom::Point& t = d.textPosition;
        const geom::Point& p1 = d.p1;
        const geom::Point& p2 = d.p2;
        const geom::Point& g = d.leaderDogleg;
        const double dT = point(t);
        switch (d.dimType) {
        case geom::Horizontal: {
            // The dimension line runs at the height of the text. With p1 (0,0), p2 (40,10) and t
            // (20,25) it goes from (0,25) to (40,25), and the extension lines rise to it from p1
            // and p2.
            const geom::Point a(p1.x, t.y, p1.z), b(p2.x, t.y, p2.z);
            return std::min({dT, segment(p1, a), segment(p2, b), segment(a, b)});
        }
        case geom::Vertical: {
            const geom::Point a(t.x, p1.y, p1.z), b(t.x, p2.y, p2.z);
            return std::min({dT, segment(p1, a), segment(p2, b), segment(a, b)});
        }
        case geom::Smart:
        case geom::Parallel: {
            const double ex = p2.x - p1.x, ey = p2.y - p1.y;
            const double len = std::sqrt(ex * ex + ey * ey);
            // With p1 and p2 in the same place there is no direction to offset from, and the
            // division below would fail.
            if (len <= 1e-6)
                return dT;
            const double nx = -ey / len, ny = ex / len;
            // o is the signed offset of the text from the line p1-p2, along its left normal. For
            // p1 (0,0), p2 (30,40) and t (0,50) the normal is (-0.8, 0.6) and o is 30, so the
            // dimension line runs from (-24,18) to (6,58).
            const double o = (t.x - p1.x) * nx + (t.y - p1.y) * ny;
            const geom::Point a(p1.x + o * nx, p1.y + o * ny, p1.z), b(p2.x + o * nx, p2.y + o * ny, p2.z);
            return std::min({dT, segment(p1, a), segment(p2, b), segment(a, b)});
        }
        case geom::Circular:
            return std::min(dT, segment(p1, t));
        case geom::Angular: {
            double rho = p1.distanceTo(t);
            // A text very close to p1 would shrink the arc to almost nothing, so a fixed radius
            // takes over.
            if (rho < 5.0)
                rho = 30.0;
            const double alpha = std::atan2(p2.y - p1.y, p2.x - p1.x);
            const double sigma = d.value * kPi / 180.0;
            const Frame f = planeFrame(d.plane);
            double best = dT;
            // Takes 25 points on the arc and measures to the points themselves, not to chords
            // between them. A 90 degree angle puts them 3.75 degrees apart.
            for (int i = 0; i <= 24; ++i)
                best = std::min(best, point(onCircle(p1, rho, alpha + (i / 24.0) * sigma, f)));
            const geom::Point leg1(p1.x + rho * std::cos(alpha), p1.y + rho * std::sin(alpha), p1.z);
            const geom::Point leg2(p1.x + rho * std::cos(alpha + sigma), p1.y + rho * std::sin(alpha + sigma), p1.z);
            return std::min({best, segment(p1, leg1), segment(p1, leg2)});
        }
        case geom::OrdinateX:
        case geom::OrdinateY: {
            const bool x = d.dimType == geom::OrdinateX;
            // The bent leader needs three clear gaps of more than 2; otherwise a single corner is
            // used. For OrdinateX with p1 (10,0), g (12,20) and t (25,40) the path is (10,0),
            // (10,20), (25,20), (25,40). OrdinateY swaps the roles of x and y.
            const bool elbow = x ? (std::abs(g.y - p1.y) > 2 && std::abs(g.y - t.y) > 2 && std::abs(t.x - p1.x) > 2)
                                 : (std::abs(g.x - p1.x) > 2 && std::abs(g.x - t.x) > 2 && std::abs(t.y - p1.y) > 2);
            if (elbow) {
                const geom::Point a = x ? geom::Point(p1.x, g.y, p1.z) : geom::Point(g.x, p1.y, p1.z);
                const geom::Point b = x ? geom::Point(t.x, g.y, t.z) : geom::Point(g.x, t.y, t.z);
                return std::min({dT, segment(p1, a), segment(a, b), segment(b, t)});
            }
            const geom::Point m = x ? geom::Point(p1.x, t.y, p1.z) : geom::Point(t.x, p1.y, p1.z);
            return std::min({dT, segment(p1, m), segment(m, t)});
        }
        case geom::SymmetricDiameter: {
            geom::Point q = p1, a = p1, b = p1;
            if (!d.symmetryAxisVertical) {
                // Mirrors p1 across the axis through p2: with p1.y = 12 and p2.y = 2 the other
                // side lies at -8. The dimension line then joins both sides at the text's x, or at
                // its y for a vertical axis.
                q = geom::Point(p1.x, 2.0 * p2.y - p1.y, p1.z);
                a = geom::Point(t.x, p1.y, p1.z);
                b = geom::Point(t.x, q.y, q.z);
            } else {
                q = geom::Point(2.0 * p2.x - p1.x, p1.y, p1.z);
                a = geom::Point(p1.x, t.y, p1.z);
                b = geom::Point(q.x, t.y, q.z);
            }
            return std::min({dT, segment(p1, a), segment(q, b), segment(a, b), point(p1)});
        }
        case geom::PointCoordinates:
        case geom::ChamferCallout:
        case geom::RadiusCallout:
        case geom::TurningOrdinate:
            // These four kinds share a leader that bends at g, the same four for which
            // dimensionDoglegHit accepts a grab.
            return std::min({dT, segment(p1, g), segment(g, t), point(p1)});
        default:
            return std::min({dT, point(p1), point(p2)});
        }
    }

private:
    // Held by reference, so the projection must outlive this object. entityScreenDistance uses it
    // as a temporary within one expression.
    const ViewProjection& projection;
    double ratio;
    QPoint at;
    bool local;
    std::string plane;
    geom::Dimension d;
};

double polylineDistance(const ViewProjection& projection, double ratio, const std::vector<geom::Point>& points,
                        const QPoint& at)
{
    // Also covers a curve that could not be sampled: it comes back as far away and is not picked.
    if (points.size() < 2)
        return kFar;
    double best = kFar;
    QPoint previous = projectToWidget(projection, ratio, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPoint next = projectToWidget(projection, ratio, points[i]);
        best = std::min(best, segmentDistance(at, previous, next));
        previous = next;
    }
    return best;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', std::max(0, decimals));
}

} // namespace

QPoint projectToWidget(const ViewProjection& projection, double ratio, const geom::Point& point)
{
    int x = 0, y = 0;
    projection.convert(gp_Pnt(point.x, point.y, point.z), x, y);
    if (ratio <= 0.0)
        ratio = 1.0;
    // The projection gives device pixels and ratio is device pixels per widget pixel. The cast
    // drops the fraction: 301 at ratio 2 becomes 150.
    return QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio));
}

// Points, lines and dimensions give an empty list, since entityScreenDistance measures those
// directly.
std::vector<geom::Point> screenSamplePoints(const geom::Entity& entity)
{
    std::vector<geom::Point> points;
    if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
        const Frame f = planeFrame(circle->plane);
        // Steps of 10 degrees; the 37th point repeats the first, which closes the outline.
        for (int i = 0; i <= 36; ++i)
            points.push_back(onCircle(circle->center, circle->radius, i * 10.0 * kPi / 180.0, f));
    } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        const Frame f = planeFrame(arc->plane);
        const double sweep = arcSweep(*arc);
        // About one segment per 10 degrees but never fewer than 12, so short arcs stay smooth: 275
        // degrees gives 27 segments, 30 degrees gives 12. entityScreenDistance repeats this
        // formula, so change both together.
        const int n = std::max(12, static_cast<int>(std::abs(sweep) / (kPi / 18.0)));
        for (int i = 0; i <= n; ++i)
            points.push_back(onCircle(arc->center, arc->radius, arc->startAngle + (double(i) / n) * sweep, f));
    } else if (std::holds_alternative<geom::Spline>(entity) || std::holds_alternative<geom::Ellipse>(entity)) {
        points = geom::samplePoints3D(entity, 64);
    }
    return points;
}

namespace {

// Circles and arcs measured on their samples without building entity points.
double roundDistance(const ViewProjection& projection, double ratio, const geom::Point& c, double r,
                     double start, double sweep, int segments, const std::string& plane, const QPoint& at)
{
    // Uses the same points as screenSamplePoints and the same scaling as projectToWidget, written
    // out here so that no list is allocated. A change to either belongs here too.
    const Frame f = planeFrame(plane);
    if (ratio <= 0.0)
        ratio = 1.0;
    double best = kFar;
    QPoint previous;
    for (int i = 0; i <= segments; ++i) {
        const double a = start + (double(i) / segments) * sweep;
        const double ca = r * std::cos(a), sa = r * std::sin(a);
        int x = 0, y = 0;
        projection.convert(gp_Pnt(c.x + ca * f.u.x + sa * f.v.x, c.y + ca * f.u.y + sa * f.v.y,
                                  c.z + ca * f.u.z + sa * f.v.z),
                           x, y);
        const QPoint next(static_cast<int>(x / ratio), static_cast<int>(y / ratio));
        // The first pass only sets the starting point; there is no chord to measure yet.
        if (i > 0)
            best = std::min(best, segmentDistance(at, previous, next));
        previous = next;
    }
    return best;
}

} // namespace

double entityScreenDistance(const ViewProjection& projection, double ratio, const geom::Entity& entity,
                            const QPoint& widgetPoint)
{
    // Circles and arcs take the path without a point list. What falls through to the last line is
    // a spline or an ellipse.
    if (const auto* circle = std::get_if<geom::Circle>(&entity))
        return roundDistance(projection, ratio, circle->center, circle->radius, 0.0, 2.0 * kPi, 36, circle->plane,
                             widgetPoint);
    if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        const double sweep = arcSweep(*arc);
        const int n = std::max(12, static_cast<int>(std::abs(sweep) / (kPi / 18.0)));
        return roundDistance(projection, ratio, arc->center, arc->radius, arc->startAngle, sweep, n, arc->plane,
                             widgetPoint);
    }
    if (const auto* p = std::get_if<geom::Point>(&entity))
        return pointDistance(widgetPoint, projectToWidget(projection, ratio, *p));
    if (const auto* line = std::get_if<geom::Line>(&entity))
        return segmentDistance(widgetPoint, projectToWidget(projection, ratio, line->start),
                               projectToWidget(projection, ratio, line->end));
    if (const auto* dimension = std::get_if<geom::Dimension>(&entity))
        return DimensionMeasure(projection, ratio, *dimension, widgetPoint).measure();
    return polylineDistance(projection, ratio, screenSamplePoints(entity), widgetPoint);
}

QString dimensionHitText(const geom::Dimension& d)
{
    // A stored label replaces the text built from the value. Here the text serves only to size the
    // hit box: value 20 and secondary value -5 with one decimal give a TurningOrdinate the lines
    // "Ø20.0" and "Z -5.0".
    if (!d.label.empty())
        return QString::fromStdString(d.label);
    const QString v = fixed(d.value, d.decimalPlaces);
    const QString diameter = QString(QChar(0x00D8));
    switch (d.dimType) {
    case geom::TurningOrdinate:
        return diameter + v + QStringLiteral("\nZ ") + fixed(d.secondaryValue, d.decimalPlaces);
    case geom::PointCoordinates:
        return QStringLiteral("X ") + v + QStringLiteral("\nY ") + fixed(d.secondaryValue, d.decimalPlaces);
    case geom::Circular:
    case geom::SymmetricDiameter:
        return (d.displayAsDiameter ? diameter : QStringLiteral("R")) + v;
    case geom::RadiusCallout:
        return QStringLiteral("R") + v;
    default:
        return v;
    }
}

QRect dimensionLabelBox(const geom::Dimension& dimension, const QPoint& anchor, double ratio)
{
    const QStringList lines = dimensionHitText(dimension).split(QLatin1Char('\n'));
    int longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, static_cast<int>(line.size()));
    // The box is estimated from the character count, without font metrics, and never uses a letter
    // height under 8. "25.00" at height 12 and ratio 1 gives a width of ceil(5 * 12 * 0.62 + 8) =
    // 46 and a height of ceil(12 * 1.15 + 6) = 20.
    const double h = std::max(8.0, dimension.textHeight / (ratio > 0.0 ? ratio : 1.0));
    const int w = static_cast<int>(std::ceil(longest * h * 0.62 + 8.0));
    const int height = static_cast<int>(std::ceil(lines.size() * h * 1.15 + 6.0));
    // By default the text starts at the anchor and stands on it, with a margin of 5 to the left
    // and below.
    QRect box(anchor.x() - 5, anchor.y() - height + 5, w, height);
    // Where the view draws the number: linear dimensions centre it above
    // their line or end it left of a steep one.
    const DimensionLabelPlacement placement = dimensionLabelPlacement(dimension, 0.0);
    if (placement.justified) {
        if (placement.horizontal == Graphic3d_HTA_CENTER)
            box.moveLeft(anchor.x() - w / 2);
        else if (placement.horizontal == Graphic3d_HTA_RIGHT)
            box.moveRight(anchor.x() + 5);
        if (placement.vertical == Graphic3d_VTA_CENTER)
            box.moveTop(anchor.y() - height / 2);
    }
    return box;
}

bool dimensionLabelHit(const ViewProjection& projection, double ratio, const geom::Dimension& dimension,
                       const QPoint& widgetPoint)
{
    // Imported text gets no label box; entityScreenDistance still finds it by its points.
    if (dimension.dimType == geom::ImportedText)
        return false;
    const QPoint anchor = projectToWidget(projection, ratio, dimension.textPosition);
    return dimensionLabelBox(dimension, anchor, ratio).contains(widgetPoint);
}

bool dimensionDoglegHit(const ViewProjection& projection, double ratio, const geom::Dimension& dimension,
                        const QPoint& widgetPoint)
{
    switch (dimension.dimType) {
    case geom::PointCoordinates:
    case geom::ChamferCallout:
    case geom::RadiusCallout:
    case geom::TurningOrdinate:
        break;
    default:
        return false;
    }
    const QPoint g = projectToWidget(projection, ratio, dimension.leaderDogleg);
    // Manhattan length makes the target a diamond: an offset of (5,5) sums to 10 and hits, (6,5)
    // sums to 11 and misses.
    return (g - widgetPoint).manhattanLength() < 11;
}

bool entityInsideBox(const ViewProjection& projection, double ratio, const geom::Entity& entity, int left, int top,
                     int right, int bottom)
{
    const auto inside = [&](const geom::Point& p) {
        const QPoint q = projectToWidget(projection, ratio, p);
        // Limits are inclusive and in widget pixels with y running down. They must arrive sorted,
        // because left > right or top > bottom holds nothing.
        return left <= q.x() && q.x() <= right && top <= q.y() && q.y() <= bottom;
    };
    return std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, geom::Point>) {
                return inside(v);
            } else if constexpr (std::is_same_v<T, geom::Line>) {
                return inside(v.start) && inside(v.end);
            } else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>) {
                // The centre decides alone, so a circle larger than the box is still taken.
                return inside(v.center);
            } else if constexpr (std::is_same_v<T, geom::Dimension>) {
                return inside(v.p1) && inside(v.p2);
            } else {
                // For splines and ellipses one sample inside is enough, unlike a line, which needs
                // both ends. A spline without samples falls back to its control points; an ellipse
                // without samples is never inside.
                std::vector<geom::Point> samples = geom::samplePoints3D(v, 30);
                if constexpr (std::is_same_v<T, geom::Spline>) {
                    if (samples.empty())
                        samples = v.controlPoints;
                }
                return std::any_of(samples.begin(), samples.end(), inside);
            }
        },
        entity);
}

BandRect rubberBandRect(int x1, int y1, int x2, int y2, double ratio, int widgetHeight)
{
    const int h = static_cast<int>(widgetHeight * ratio);
    BandRect r;
    r.left = static_cast<int>(std::min(x1, x2) * ratio);
    r.right = static_cast<int>(std::max(x1, x2) * ratio);
    // Flips y so that it counts up from the lower edge, which leaves bottom below top. Corners
    // (10,20) and (110,70) at ratio 2 in a widget 300 high give left 20, right 220, bottom 600 -
    // 140 = 460 and top 600 - 40 = 560. The corners may come in any order.
    r.bottom = h - static_cast<int>(std::max(y1, y2) * ratio);
    r.top = h - static_cast<int>(std::min(y1, y2) * ratio);
    return r;
}

double snapTolerance(double radius, double ratio)
{
    // Goes from widget to device pixels, the reverse of projectToWidget: 10 at ratio 1.5 gives 15.
    return radius * ratio;
}

} // namespace canvas

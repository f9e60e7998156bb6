/*
 * Finds the vertical round holes of a drawing and its solid bodies, hit-tests them on screen and
 * draws numbered markers for chosen ones. The scan sends drawing entities first and bodies second
 * through one Collector, which drops detections outside the window and merges those of one hole,
 * so the feeding order decides the order of the list. The searches answer with indices into the
 * caller's list, which hold only while that list keeps its order. Screen tests divide projected
 * pixels by the device ratio, because mouse positions are logical. The markers remember their
 * context for removal.
 */
#include "cam/tools/holepicking.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <AIS_TextLabel.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Curve.hxx>
#include <Precision.hxx>
#include <Prs3d_LineAspect.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Ax2.hxx>
#include <gp_Cylinder.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/document.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Holes are drilled straight down: anything tilted more than a degree is
// not one.
const double kVertical = std::cos(kPi / 180.0);
// Detections closer than this (and of nearly one diameter) are one hole.
constexpr double kMergeDistance = 0.35;
// A hole is at least half round, whether a drawing arc or a body's edge or
// wall shows it: a pocket's rounded corner or a fillet is no hole, while a
// hole built of two half walls still is.
constexpr double kHalfRound = kPi - 0.001;

double deviceRatio(const CanvasWidget& canvas)
{
    const double ratio = canvas.devicePixelRatioF();
    // Callers divide by this value, so zero or less falls back to 1.
    return ratio > 0 ? ratio : 1.0;
}

// The logical pixel of a model point, truncated; nothing without a view.
std::optional<QPoint> logicalPixel(const ViewProjection* projection, double ratio, const geom::Point& p)
{
    if (!projection)
        return std::nullopt;
    int x = 0, y = 0;
    projection->convert(gp_Pnt(p.x, p.y, p.z), x, y);
    // The cast cuts towards zero: at ratio 2, device pixel 101 becomes 50 and -1 becomes 0.
    return QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio));
}

// Gathers detections into one entry per hole. The projection and the window are borrowed pointers
// and must outlive the collector.
class Collector {
public:
    Collector(const ViewProjection* projection, double ratio, const QRect* window)
        : projection(projection), ratio(ratio), window(window)
    {
    }

    // Either widens the entry that already describes this hole or appends a new one. The window
    // test comes before the merge, so a detection outside the window adds no height or depth to a
    // known hole either.
    void add(const geom::Point& p, double diameter, double top, double bottom)
    {
        if (diameter < 0.1 || !passes(p))
            return;
        // The first candidate in creation order that is the same hole; the
        // grid only narrows the search to the neighbouring cells.
        const std::optional<std::pair<long long, long long>> cell = cellOf(p);
        std::size_t match = list.size();
        // Cells are visited by position, not by age, so the lowest index has to be kept
        // explicitly. On one centre, diameters 6.0 and 6.15 are the same hole, 6.0 and 6.3 are
        // two.
        const auto consider = [&](std::size_t i) {
            const HoleCandidate& c = list[i];
            if (i < match && std::hypot(c.center.x - p.x, c.center.y - p.y) < kMergeDistance &&
                std::abs(c.diameter - diameter) < 0.2)
                match = i;
        };
        if (cell) {
            for (long long dx = -1; dx <= 1; ++dx)
                for (long long dy = -1; dy <= 1; ++dy) {
                    const auto found = grid.find({cell->first + dx, cell->second + dy});
                    if (found != grid.end())
                        for (const std::size_t i : found->second)
                            consider(i);
                }
        }
        for (const std::size_t i : outside)
            consider(i);
        if (match < list.size()) {
            HoleCandidate& c = list[match];
            // Only the heights grow; X, Y and the diameter stay those of the first detection,
            // which also keeps the entry in its grid cell. Rims at Z 0 and Z -10 give top 0,
            // bottom -10 and a centre at Z 0.
            c.topZ = std::max({c.topZ, top, p.z});
            c.bottomZ = std::min({c.bottomZ, bottom, p.z});
            if (p.z > c.center.z)
                c.center.z = p.z;
            return;
        }
        HoleCandidate c;
        c.center = p;
        c.diameter = diameter;
        c.topZ = std::max(top, p.z);
        c.bottomZ = std::min(bottom, p.z);
        c.orderIndex = static_cast<int>(list.size());
        // The size before push_back is the index the new entry is about to get, so the grid must
        // be filled first.
        if (cell)
            grid[*cell].push_back(list.size());
        else
            outside.push_back(list.size());
        list.push_back(c);
    }

    std::vector<HoleCandidate> list;

private:
    bool passes(const geom::Point& p) const
    {
        // Without a window or a view there is nothing to test against, and every point passes.
        if (!window || !projection)
            return true;
        const std::optional<QPoint> pixel = logicalPixel(projection, ratio, p);
        return pixel && window->contains(*pixel);
    }

    // Cells as wide as the merge distance: a match lies in the same or a
    // neighbouring cell. Points too far out for a cell are searched always.
    static std::optional<std::pair<long long, long long>> cellOf(const geom::Point& p)
    {
        // Floor keeps the cells around zero as wide as the others: X 0.1 falls into cell 0 and X
        // -0.1 into cell -1, where truncation would put both into 0.
        const double cx = std::floor(p.x / kMergeDistance);
        const double cy = std::floor(p.y / kMergeDistance);
        // The negated comparison also catches NaN, which fails every comparison. The limit keeps
        // the casts and the steps to neighbouring cells within the range of long long.
        if (!(std::abs(cx) < 1e15) || !(std::abs(cy) < 1e15))
            return std::nullopt;
        return std::make_pair(static_cast<long long>(cx), static_cast<long long>(cy));
    }

    const ViewProjection* projection;
    double ratio;
    const QRect* window;
    // Maps a cell to the indices in list of the holes centred there; indices survive the growth of
    // the vector, pointers would not.
    std::map<std::pair<long long, long long>, std::vector<std::size_t>> grid;
    std::vector<std::size_t> outside;
};

// Rims come first and walls second. The explorer meets an edge once for each face that uses it;
// these repeats merge in the collector.
void scanShape(const TopoDS_Shape& shape, Collector& collector)
{
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        if (edge.IsNull() || BRep_Tool::Degenerated(edge))
            continue;
        Standard_Real first = 0, last = 0;
        // An edge without a 3D curve or with an endless range has no sweep to measure, so it is
        // left out before the adaptor is built.
        if (BRep_Tool::Curve(edge, first, last).IsNull() || Precision::IsInfinite(first) ||
            Precision::IsInfinite(last))
            continue;
        const BRepAdaptor_Curve curve(edge);
        // A circle's parameter is its angle in radians, so the range is the sweep: a quarter rim
        // of 1.571 is dropped, a half rim of 3.1416 passes the limit of 3.1406.
        if (curve.GetType() != GeomAbs_Circle
            || std::abs(curve.LastParameter() - curve.FirstParameter()) < kHalfRound)
            continue;
        const gp_Circ circle = curve.Circle();
        // The absolute value accepts axes that point up as well as down.
        if (std::abs(circle.Axis().Direction().Z()) < kVertical)
            continue;
        const gp_Pnt l = circle.Location();
        // A rim knows one height only; depth appears when another rim or a wall of the same hole
        // merges with it.
        collector.add(geom::Point(l.X(), l.Y(), l.Z()), 2 * circle.Radius(), l.Z(), l.Z());
    }
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Face& face = TopoDS::Face(it.Current());
        if (face.IsNull())
            continue;
        const BRepAdaptor_Surface surface(face, true);
        // Restricted to the face, U runs round the axis as far as the wall goes.
        if (surface.GetType() != GeomAbs_Cylinder
            || surface.LastUParameter() - surface.FirstUParameter() < kHalfRound)
            continue;
        const gp_Cylinder cylinder = surface.Cylinder();
        const gp_Dir axis = cylinder.Axis().Direction();
        if (std::abs(axis.Z()) < kVertical)
            continue;
        // The exact surface, not the display mesh, which widens the box.
        Bnd_Box box;
        // The two flags switch off the triangulation and the shape tolerance, so that zmin and
        // zmax are the wall's own ends.
        BRepBndLib::AddOptimal(face, box, false, false);
        if (box.IsVoid())
            continue;
        Standard_Real xmin, ymin, zmin, xmax, ymax, zmax;
        box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
        // Where the axis crosses the hole's top.
        const gp_Pnt l = cylinder.Axis().Location();
        // The tilt test above keeps axis.Z() away from zero. With the axis location at Z 0 and the
        // top at Z 10, t is 10 for an upward axis and -10 for a downward one; both lead to Z 10.
        const double t = (zmax - l.Z()) / axis.Z();
        const geom::Point centre(l.X() + t * axis.X(), l.Y() + t * axis.Y(), zmax);
        collector.add(centre, 2 * cylinder.Radius(), zmax, zmin);
    }
}

} // namespace

// Adds one full turn when the arc runs across the zero angle: counter-clockwise from 350 to 10
// degrees is 10 - 350 + 360 = 20 degrees. Equal angles give 0, not a full circle.
double arcSweep(const geom::Arc& arc)
{
    const double twoPi = 2 * kPi;
    if (arc.ccw)
        return arc.endAngle - arc.startAngle + (arc.startAngle > arc.endAngle ? twoPi : 0.0);
    return arc.startAngle - arc.endAngle + (arc.endAngle > arc.startAngle ? twoPi : 0.0);
}

std::vector<HoleCandidate> scanAllHoles(const CanvasWidget& canvas, const QRect* window)
{
    Collector collector(canvas.viewProjection(), deviceRatio(canvas), window);
    const auto document = canvas.getDocument();
    if (!document)
        return {};
    for (const geom::Entity& entity : document->getEntities()) {
        if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
            collector.add(circle->center, 2 * circle->radius, circle->center.z, circle->center.z);
        } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
            if (arcSweep(*arc) >= kHalfRound)
                collector.add(arc->center, 2 * arc->radius, arc->center.z, arc->center.z);
        }
    }
    // A drawing circle over a body's hole is already listed here, so it keeps its centre and
    // diameter and takes only heights from the body.
    for (const ImportedSolidBody& body : document->getSolids())
        if (!body.shape.IsNull())
            scanShape(body.shape, collector);
    return collector.list;
}

int findCandidateNearScreenPos(const CanvasWidget& canvas, const std::vector<HoleCandidate>& candidates,
                               const QPoint& pos, double* outDistance)
{
    const ViewProjection* projection = canvas.viewProjection();
    // This early return leaves outDistance untouched.
    if (!projection || candidates.empty())
        return -1;
    const double ratio = deviceRatio(canvas);
    int best = -1;
    // The comparison below is strict: a hole exactly 25 pixels away is no hit, and of two equally
    // near ones the earlier wins. Without a hit, outDistance receives 25.
    double bestDistance = 25.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const HoleCandidate& c = candidates[i];
        const QPoint centre = *logicalPixel(projection, ratio, c.center);
        const double dc = std::hypot(static_cast<double>(centre.x() - pos.x()), static_cast<double>(centre.y() - pos.y()));
        int cx = 0, cy = 0, rx = 0, ry = 0;
        projection->convert(gp_Pnt(c.center.x, c.center.y, c.center.z), cx, cy);
        // The rim radius on screen is measured along the model's X axis, which a tilted view may
        // foreshorten.
        projection->convert(gp_Pnt(c.center.x + c.diameter / 2, c.center.y, c.center.z), rx, ry);
        const double r = std::hypot((rx - cx) / ratio, (ry - cy) / ratio);
        // With a rim of 40 pixels, a click 45 pixels from the centre counts as 5 away, so large
        // holes can be picked at their edge.
        const double distance = std::min(dc, std::abs(dc - r));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    if (outDistance)
        *outDistance = bestDistance;
    return best;
}

std::vector<std::size_t> candidatesInWindow(const CanvasWidget& canvas, const std::vector<HoleCandidate>& candidates,
                                            const QRect& window)
{
    std::vector<std::size_t> inside;
    const ViewProjection* projection = canvas.viewProjection();
    if (!projection)
        return inside;
    const double ratio = deviceRatio(canvas);
    // The projection was checked above, so logicalPixel has a value to dereference. The indices
    // come out in ascending order.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (window.contains(*logicalPixel(projection, ratio, candidates[i].center)))
            inside.push_back(i);
    return inside;
}

HoleMarkers::~HoleMarkers()
{
    clear();
}

void HoleMarkers::clear()
{
    // Without a context nothing was ever displayed, so forgetting the list is enough.
    if (context.IsNull()) {
        shown.clear();
        return;
    }
    // The objects leave without a redraw each; the viewer is refreshed once at the end.
    for (const auto& object : shown)
        if (!object.IsNull())
            context->Remove(object, false);
    shown.clear();
    context->UpdateCurrentViewer();
}

void HoleMarkers::update(const CanvasWidget& canvas, const std::vector<geom::Point>& points,
                         const std::vector<bool>& missing)
{
    // Must run before the context is replaced, since the old markers belong to the old one. An
    // empty point list therefore simply removes the markers.
    clear();
    context = canvas.getAISContext();
    if (context.IsNull() || points.empty())
        return;
    const Quantity_Color yellow(1.0, 0.85, 0.0, Quantity_TOC_RGB);
    const Quantity_Color red(1.0, 0.3, 0.3, Quantity_TOC_RGB);
    const Quantity_Color cyan(0.2, 0.85, 1.0, Quantity_TOC_RGB);
    const Quantity_Color orange(1.0, 0.5, 0.0, Quantity_TOC_RGB);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const geom::Point& p = points[i];
        // The marker radius is 2.5 model units whatever the hole's diameter.
        const gp_Circ rim(gp_Ax2(gp_Pnt(p.x, p.y, p.z), gp_Dir(0, 0, 1)), 2.5);
        opencascade::handle<AIS_Shape> circle = new AIS_Shape(BRepBuilderAPI_MakeEdge(rim).Edge());
        // The missing list may be shorter than the points; points beyond its end count as present.
        circle->SetColor(i < missing.size() && missing[i] ? red : yellow);
        circle->SetWidth(2.5);
        shown.push_back(circle);
        opencascade::handle<AIS_TextLabel> label = new AIS_TextLabel();
        const QString text = QStringLiteral("[%1]").arg(i + 1);
        label->SetText(TCollection_ExtendedString(text.toUtf8().constData(), Standard_True));
        label->SetPosition(gp_Pnt(p.x + 2.5, p.y + 2.5, p.z + 1.0));
        label->SetColor(cyan);
        label->SetHeight(12);
        shown.push_back(label);
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const gp_Pnt a(points[i].x, points[i].y, points[i].z);
        const gp_Pnt b(points[i + 1].x, points[i + 1].y, points[i + 1].z);
        // No edge can be built between coinciding points, so that segment is left out and there
        // may be fewer than one per pair of neighbours.
        if (a.Distance(b) <= Precision::Confusion())
            continue;
        opencascade::handle<AIS_Shape> segment = new AIS_Shape(BRepBuilderAPI_MakeEdge(a, b).Edge());
        segment->SetColor(orange);
        segment->Attributes()->SetLineAspect(new Prs3d_LineAspect(orange, Aspect_TOL_DASH, 1.5));
        segment->Attributes()->SetWireAspect(new Prs3d_LineAspect(orange, Aspect_TOL_DASH, 1.5));
        shown.push_back(segment);
    }
    for (const auto& object : shown)
        context->Display(object, false);
    context->UpdateCurrentViewer();
}

} // namespace cam

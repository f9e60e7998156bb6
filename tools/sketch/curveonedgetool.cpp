#include "tools/sketch/curveonedgetool.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>

#include <BRep_Tool.hxx>
#include <Convert_ParameterisationType.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>

#include "canvas/canvaswidget.h"
#include "geometry/faceedges.h"
#include "geometry/repeatedcurves.h"
#include "tools/sketch/sketchpanel.h"
#include "tools/sketch/solidpick.h"

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

geom::Point point(const gp_Pnt& p)
{
    return geom::Point(p.X(), p.Y(), p.Z());
}

geom::Point vector(const gp_Dir& d)
{
    return geom::Point(d.X(), d.Y(), d.Z());
}

double wrapped(double a)
{
    while (a < 0.0)
        a += kTwoPi;
    while (a >= kTwoPi)
        a -= kTwoPi;
    return a;
}

// A named plane's circle row: its frame axes (u, v) in model space.
struct PlaneRow {
    const char* plane;
    int u;
    int v;
};

double coordinate(const gp_Pnt& p, int axis)
{
    return axis == 0 ? p.X() : axis == 1 ? p.Y() : p.Z();
}

geom::Entity circleEntity(const Handle(Geom_Curve)& curve, const Handle(Geom_Circle)& circle, double first,
                          double last, const gp_Pnt& p1, const gp_Pnt& p2)
{
    const gp_Circ c = circle->Circ();
    const gp_Dir a = c.Axis().Direction();
    const geom::Point centre = point(c.Location());
    const double r = c.Radius();
    const bool full = std::abs(std::abs(last - first) - kTwoPi) < 0.01 || p1.Distance(p2) < 0.001;

    // Only a circle square to a named plane goes into that plane's frame; a
    // tilted one stays a 3D circle that lies on the edge.
    const double square = 1.0 - 1e-9;
    const PlaneRow* row = nullptr;
    static const PlaneRow kTop{"Top", 0, 1}, kFront{"Front", 0, 2}, kRight{"Right", 1, 2};
    if (std::abs(a.Z()) >= square)
        row = &kTop;
    else if (std::abs(a.Y()) >= square)
        row = &kFront;
    else if (std::abs(a.X()) >= square)
        row = &kRight;

    if (!row) {
        const geom::Point normal = vector(a), xDir = vector(c.XAxis().Direction());
        geom::Entity entity = full ? geom::Entity(geom::Circle(centre, r, normal, xDir))
                                   : geom::Entity(geom::Arc(centre, r, first, last, true, normal, xDir));
        std::visit([](auto& v) { v.plane = "3D"; }, entity);
        return entity;
    }
    // Named planes keep their circles in the plane's own 2D frame.
    const geom::Point normal(0, 0, 1), xDir(1, 0, 0);
    geom::Entity entity;
    if (full) {
        entity = geom::Circle(centre, r, normal, xDir);
    } else {
        const gp_Pnt pm = curve->Value((first + last) / 2.0);
        const gp_Pnt& o = c.Location();
        auto angle = [&](const gp_Pnt& p) {
            return wrapped(std::atan2(coordinate(p, row->v) - coordinate(o, row->v),
                                      coordinate(p, row->u) - coordinate(o, row->u)));
        };
        const double a1 = angle(p1), am = angle(pm), a2 = angle(p2);
        const bool ccw = a2 > a1 ? (a1 < am && am < a2) : (am > a1 || am < a2);
        entity = geom::Arc(centre, r, a1, a2, ccw, normal, xDir);
    }
    std::visit([row](auto& v) { v.plane = row->plane; }, entity);
    return entity;
}

std::optional<geom::Entity> splineEntity(const Handle(Geom_Curve)& curve, double first, double last)
{
    Handle(Geom_Curve) trimmed = curve;
    if (Handle(Geom_TrimmedCurve)::DownCast(curve).IsNull() && !Precision::IsInfinite(first) &&
        !Precision::IsInfinite(last))
        trimmed = new Geom_TrimmedCurve(curve, first, last, Standard_True, Standard_True);
    const Handle(Geom_BSplineCurve) bspline = GeomConvert::CurveToBSplineCurve(trimmed, Convert_TgtThetaOver2);
    if (bspline.IsNull())
        return std::nullopt;
    geom::Spline spline;
    const bool rational = bspline->IsRational();
    for (int i = 1; i <= bspline->NbPoles(); ++i) {
        spline.controlPoints.push_back(point(bspline->Pole(i)));
        spline.weights.push_back(rational ? bspline->Weight(i) : 1.0);
    }
    for (int i = 1; i <= bspline->NbKnots(); ++i) {
        spline.knots.push_back(bspline->Knot(i));
        spline.multiplicities.push_back(bspline->Multiplicity(i));
    }
    spline.degree = bspline->Degree();
    spline.periodic = bspline->IsPeriodic();
    spline.plane = "3D";
    return geom::Entity(spline);
}

QString alreadyCopiedText(int copiedBefore, int copiedNow)
{
    if (copiedNow == 0)
        return copiedBefore == 1
            ? CurveOnEdgeTool::tr("This edge is already in the drawing: nothing copied.")
            : CurveOnEdgeTool::tr("These %1 edges are already in the drawing: nothing copied.").arg(copiedBefore);
    return CurveOnEdgeTool::tr("%1 edge(s) copied; %2 already in the drawing left out.")
        .arg(copiedNow)
        .arg(copiedBefore);
}

} // namespace

CurveOnEdgeTool::CurveOnEdgeTool(CanvasWidget* canvas) : ToolBase(canvas) {}

std::vector<int> CurveOnEdgeTool::solidSelectionModes() const
{
    return {m_selectionMode};
}

void CurveOnEdgeTool::setSelectionMode(int mode)
{
    m_selectionMode = mode;
    canvas->applySolidSelectionModes();
    canvas->update();
}

std::optional<geom::Entity> CurveOnEdgeTool::edgeEntity(const TopoDS_Edge& edge)
{
    try {
        Standard_Real first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (curve.IsNull())
            return std::nullopt;
        const double from = Precision::IsInfinite(first) ? -100.0 : first;
        const double to = Precision::IsInfinite(last) ? 100.0 : last;
        const gp_Pnt p1 = curve->Value(from);
        const gp_Pnt p2 = curve->Value(to);

        Handle(Geom_Curve) basis = curve;
        if (const auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve); !trimmed.IsNull())
            basis = trimmed->BasisCurve();
        if (!Handle(Geom_Line)::DownCast(curve).IsNull()) {
            geom::Line line(point(p1), point(p2));
            line.plane = std::abs(p2.Z() - p1.Z()) < 0.0001 ? "Top" : "3D";
            return geom::Entity(line);
        }
        if (const auto circle = Handle(Geom_Circle)::DownCast(basis); !circle.IsNull())
            return circleEntity(curve, circle, first, last, p1, p2);
        return splineEntity(curve, first, last);
    } catch (const Standard_Failure&) {
        // One unreadable edge is left out; the others of the click still go in.
        return std::nullopt;
    }
}

bool CurveOnEdgeTool::addEdges(const std::vector<TopoDS_Edge>& edges)
{
    // An edge copied before is left out: a second copy on top of the first
    // shows nothing new and chains there and back.
    const std::vector<geom::Entity>& drawing = canvas->getEntities();
    const auto present = [](const std::vector<geom::Entity>& list, const geom::Entity& entity) {
        return std::any_of(list.begin(), list.end(),
                           [&entity](const geom::Entity& e) { return geom::sameCurve(e, entity); });
    };
    std::vector<geom::Entity> entities;
    int copiedBefore = 0;
    for (const TopoDS_Edge& edge : edges) {
        std::optional<geom::Entity> entity = edgeEntity(edge);
        if (!entity)
            continue;
        if (present(drawing, *entity) || present(entities, *entity))
            ++copiedBefore;
        else
            entities.push_back(std::move(*entity));
    }
    if (copiedBefore > 0)
        emit canvas->statusMessage(alreadyCopiedText(copiedBefore, static_cast<int>(entities.size())));
    if (entities.empty())
        return false;
    canvas->pushUndoState();
    // Model coordinates as read: the active plane and depth must not move them.
    canvas->addModelEntities(std::move(entities));
    canvas->triggerUpdate();
    return true;
}

bool CurveOnEdgeTool::addPicked(const TopoDS_Shape& part, const TopoDS_Shape& whole)
{
    if (part.IsNull())
        return false;
    if (m_selectionMode == EdgeMode && part.ShapeType() == TopAbs_EDGE) {
        const TopoDS_Edge& edge = TopoDS::Edge(part);
        if (BRep_Tool::Degenerated(edge) || geom::isSurfaceSeam(edge, whole))
            return false;
        return addEdges({edge});
    }
    if (m_selectionMode == FaceMode && part.ShapeType() == TopAbs_FACE)
        return addEdges(geom::faceBoundaryEdges(TopoDS::Face(part)));
    return false;
}

void CurveOnEdgeTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    sketchpanel::guardedSlot("Curve on edge", [this, at] {
        const solidpick::Hit hit = solidpick::pickBody(canvas, at);
        if (!hit.found())
            return;
        addPicked(hit.part, canvas->getImportedSolids()[hit.body].shape);
    });
}

QWidget* CurveOnEdgeTool::getPropertiesPanel()
{
    return solidpick::choicePanel(
        tr("Curve on Edge / Face Tool"), tr("Selection Mode:"), {tr("Single Edge"), tr("Curve on Surface (All Edges)")},
        m_selectionMode == EdgeMode ? 0 : 1,
        tr("Click on any highlighted 3D solid edge or face boundary to extract it as 2D entities on the active "
           "level. Surface seams are excluded.") +
            QStringLiteral("\n\n") + tr("Press ESC to close."),
        this, [this](int id) { setSelectionMode(id == 0 ? EdgeMode : FaceMode); });
}

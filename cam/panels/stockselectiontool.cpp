/*
 * Canvas tool by which the user points out the stock or its origin, in a mode set at construction.
 * onActivate changes what the canvas lets the user pick and onDeactivate undoes it, so the two
 * belong together. In rectangle mode two presses give the corners; in the other modes a press
 * starts a drag, and the release turns it into an OCCT selection or, for drawing bounds, into a
 * window test over sampled entities. Results leave as signals, each followed by toolFinished.
 */
#include "cam/panels/stockselectiontool.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <AIS_InteractiveContext.hxx>
#include <AIS_ListOfInteractive.hxx>
#include <AIS_Shape.hxx>
#include <Bnd_Box.hxx>
#include <Geom_CartesianPoint.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_PointAspect.hxx>
#include <TColStd_ListOfInteger.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <V3d_View.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "cam/generation3d/shapehelpers.h"
#include "canvas/canvaswidget.h"
#include "canvas/entitypresentation.h"
#include "canvas/viewprojection.h"
#include "document/levelsmanager.h"

namespace cam {

namespace {

// In widget pixels. Less movement than this counts as a click in the picking modes and as no
// window at all for drawing bounds.
constexpr int kDragThreshold = 3;

static_assert(int(Quantity_NOC_RED) == 407, "origin markers use named colour 407");

// Qt gives mouse positions in logical pixels while OCCT counts physical ones: at a ratio of 1.5,
// 101 becomes 151.5 and rounds to 152.
int device(int value, double ratio)
{
    return int(std::lround(value * ratio));
}

// Hands each sample point by which a window decides whether it encloses an
// entity to `visit` until it returns false; false when it was stopped.
// Lines, circles and arcs are sampled in place: a release over a large
// drawing visits millions of points.
template <typename Visit>
bool forEachSample(const geom::Entity& entity, Visit&& visit)
{
    return std::visit(
        [&](const auto& e) -> bool {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Line>) {
                return visit(e.start.x, e.start.y, e.start.z) && visit(e.end.x, e.end.y, e.end.z);
            } else if constexpr (std::is_same_v<T, geom::Circle>) {
                // With a unit normal and a unit xDir at right angles to it, y is the second axis
                // of the circle's plane; i = 32 gives t = 90°, the point center + radius * y. The
                // loop stops short of 360°, which would repeat the first point.
                const gp_Vec x(e.xDir.x, e.xDir.y, e.xDir.z);
                const gp_Vec n(e.normal.x, e.normal.y, e.normal.z);
                const gp_Vec y = n.Crossed(x);
                for (int i = 0; i < 128; ++i) {
                    const double t = 2.0 * M_PI * i / 128.0;
                    const gp_Vec p = x * (e.radius * std::cos(t)) + y * (e.radius * std::sin(t));
                    if (!visit(e.center.x + p.X(), e.center.y + p.Y(), e.center.z + p.Z()))
                        return false;
                }
                return true;
            } else if constexpr (std::is_same_v<T, geom::Arc>) {
                // An arc is open, so both of its ends must be tested: i runs to 128 inclusive,
                // which makes 129 samples against the circle's 128.
                for (int i = 0; i <= 128; ++i) {
                    const geom::Point p = e.pointAt(i / 128.0);
                    if (!visit(p.x, p.y, p.z))
                        return false;
                }
                return true;
            } else if constexpr (std::is_same_v<T, geom::Spline> || std::is_same_v<T, geom::Ellipse>) {
                for (const geom::Point& p : e.samplePoints(128))
                    if (!visit(p.x, p.y, p.z))
                        return false;
                return true;
            } else {
                // Other kinds give no sample yet still return true, so a caller has to note for
                // itself whether anything was visited.
                return true;
            }
        },
        entity);
}

// Must agree with the last branch of forEachSample: a kind that gives no samples there belongs in
// this list, or it is gathered as a candidate for nothing.
bool hasSamples(const geom::Entity& entity)
{
    return !std::holds_alternative<geom::Point>(entity) && !std::holds_alternative<geom::Dimension>(entity);
}

// A box around every sample forEachSample gives, a hair wider than needed so
// that rounding never puts a sample outside; none where no cheap one exists.
struct SampleBox {
    // Both arrays are indexed 0, 1, 2 for model X, Y, Z.
    double low[3];
    double high[3];
};

std::optional<SampleBox> sampleBox(const geom::Entity& entity)
{
    const auto padded = [](SampleBox box) {
        for (int i = 0; i < 3; ++i) {
            // Grows with the coordinates as rounding errors do: a side from 0 to 1000 is widened
            // by about 1e-6 at each end. The 1.0 keeps the pad above zero for a box at the origin.
            const double pad = 1e-9 * (1.0 + std::abs(box.low[i]) + std::abs(box.high[i]));
            box.low[i] -= pad;
            box.high[i] += pad;
        }
        return box;
    };
    // Round curves: x cos t + y sin t stays within |x| + |y| on each axis.
    const auto round = [&](const geom::Point& c, double r, const geom::Point& x, const geom::Point& n) {
        // Normal cross x, the same second axis that forEachSample builds for a circle.
        const geom::Point y(n.y * x.z - n.z * x.y, n.z * x.x - n.x * x.z, n.x * x.y - n.y * x.x);
        // A circle of radius 10 in the XY plane with x = (1, 0, 0) reaches 10 along X and Y and 0
        // along Z. With x turned by 45° in that plane the bound becomes 14.1: wider than the
        // circle, but still around it.
        const double reach[3] = {std::abs(r) * (std::abs(x.x) + std::abs(y.x)),
                                 std::abs(r) * (std::abs(x.y) + std::abs(y.y)),
                                 std::abs(r) * (std::abs(x.z) + std::abs(y.z))};
        return padded({{c.x - reach[0], c.y - reach[1], c.z - reach[2]},
                       {c.x + reach[0], c.y + reach[1], c.z + reach[2]}});
    };
    return std::visit(
        [&](const auto& e) -> std::optional<SampleBox> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Line>) {
                return padded({{std::min(e.start.x, e.end.x), std::min(e.start.y, e.end.y),
                                std::min(e.start.z, e.end.z)},
                               {std::max(e.start.x, e.end.x), std::max(e.start.y, e.end.y),
                                std::max(e.start.z, e.end.z)}});
            } else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>) {
                // An arc gets the box of its full circle, which can be much larger than the arc.
                // That costs no more than the shortcut, because an entity whose box leaves the
                // window is sampled instead of being rejected.
                return round(e.center, e.radius, e.xDir, e.normal);
            } else if constexpr (std::is_same_v<T, geom::Spline>) {
                // A B-spline with positive weights stays inside the box of its
                // control points; a failed sampling gives those points.
                if (e.controlPoints.empty())
                    return std::nullopt;
                // Weights are looked at only when there is one for each control point. A zero,
                // negative or NaN weight voids the rule that the curve stays within its control
                // points, so such a spline gets no box.
                if (e.weights.size() == e.controlPoints.size())
                    for (double w : e.weights)
                        if (!(w > 0.0))
                            return std::nullopt;
                SampleBox box{{e.controlPoints[0].x, e.controlPoints[0].y, e.controlPoints[0].z},
                              {e.controlPoints[0].x, e.controlPoints[0].y, e.controlPoints[0].z}};
                for (const geom::Point& p : e.controlPoints) {
                    box.low[0] = std::min(box.low[0], p.x);
                    box.low[1] = std::min(box.low[1], p.y);
                    box.low[2] = std::min(box.low[2], p.z);
                    box.high[0] = std::max(box.high[0], p.x);
                    box.high[1] = std::max(box.high[1], p.y);
                    box.high[2] = std::max(box.high[2], p.z);
                }
                return padded(box);
            } else {
                // Ellipses end here too: they have samples but no box, so selectDrawingBounds has
                // to sample them.
                return std::nullopt;
            }
        },
        entity);
}

} // namespace

StockSelectionTool::StockSelectionTool(CanvasWidget* canvas, SelectionMode mode) : ToolBase(canvas), m_mode(mode) {}

StockSelectionTool::~StockSelectionTool() = default;

bool StockSelectionTool::isDrawing() const
{
    // True only between the two corner presses, the time in which there is a rectangle to preview.
    return m_mode == ManualRectangle && m_firstCornerSet;
}

std::vector<int> StockSelectionTool::solidSelectionModes() const
{
    switch (m_mode) {
    case SolidModel:
        return {AIS_Shape::SelectionMode(TopAbs_SOLID)};
    case Origin:
        return {AIS_Shape::SelectionMode(TopAbs_VERTEX)};
    default:
        // Mode 0 selects an AIS object as a whole instead of one of its sub-shapes.
        return {0};
    }
}

std::vector<geom::Entity> StockSelectionTool::getPreviewEntities() const
{
    if (!isDrawing())
        return {};
    // All four corners use the first corner's Z, so the outline stays flat even when the cursor's
    // point lies at another height.
    const double z = m_firstCorner.z;
    const geom::Point a(m_firstCorner.x, m_firstCorner.y, z);
    const geom::Point b(m_currentPoint.x, m_firstCorner.y, z);
    const geom::Point c(m_currentPoint.x, m_currentPoint.y, z);
    const geom::Point d(m_firstCorner.x, m_currentPoint.y, z);
    std::vector<geom::Entity> lines;
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}}) {
        geom::Line line(from, to);
        line.plane = "3D";
        lines.emplace_back(line);
    }
    return lines;
}

void StockSelectionTool::onActivate()
{
    if (!canvas)
        return;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return;
    if (m_mode == BoundingBox) {
        // Sketch geometry is shown unselectable; the box pick takes it too.
        // Everything else shown (axes, stock, toolpaths, previews) is made
        // unpickable meanwhile, so a click where it crosses a body takes
        // the body.
        context->ClearSelected(false);
        const std::unordered_set<const AIS_InteractiveObject*> pickable = boxObjects();
        AIS_ListOfInteractive objects;
        context->DisplayedObjects(objects);
        // onDeactivate restores the canvas from these two lists, so each activation starts them
        // empty.
        m_unpickable.clear();
        m_withheld.clear();
        for (const opencascade::handle<AIS_InteractiveObject>& object : objects) {
            TColStd_ListOfInteger modes;
            context->ActivatedModes(object, modes);
            if (pickable.count(object.get()) == 0) {
                if (!modes.IsEmpty()) {
                    // The modes are stored before Deactivate, because afterwards the context no
                    // longer tells which ones were active.
                    m_withheld.emplace_back(object, modes);
                    context->Deactivate(object);
                }
                continue;
            }
            // Noted only when no mode was active before, so an object that could already be picked
            // is not switched off on leaving.
            if (modes.IsEmpty())
                m_unpickable.push_back(object);
            context->Activate(object, 0);
        }
        canvas->triggerUpdate();
    } else if (m_mode == SolidModel) {
        context->ClearSelected(false);
        canvas->triggerUpdate();
    } else if (m_mode == Origin) {
        context->ClearSelected(false);
        showOriginMarkers();
        canvas->triggerUpdate();
    }
}

void StockSelectionTool::onDeactivate()
{
    if (!canvas)
        return;
    canvas->hideRubberBand();
    removeMarkers();
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return;
    if (m_mode == BoundingBox) {
        // Back to the canvas's normal state: what picked nothing before
        // picks nothing again (the canvas gives bodies their modes next).
        for (const opencascade::handle<AIS_InteractiveObject>& object : m_unpickable)
            if (context->IsDisplayed(object))
                context->Deactivate(object);
        // Objects taken off the display during the pick were skipped above; clearing the list lets
        // go of them too.
        m_unpickable.clear();
        for (const auto& [object, modes] : m_withheld)
            if (context->IsDisplayed(object))
                for (const int mode : modes)
                    context->Activate(object, mode);
        m_withheld.clear();
    }
    // Clears without a redraw of its own, as the viewer update below shows all the changes at
    // once.
    context->ClearSelected(false);
    context->UpdateCurrentViewer();
}

// Puts red crosses on the box of the stock preview, which must be set before the tool is
// activated. When the stock names no existing body, or the body has no valid box, no marker
// appears.
void StockSelectionTool::showOriginMarkers()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const Stock& stock = m_previewStock;
    double min[3];
    double max[3];
    // Method 3 measures a body. solidLevelId serves here as an index into the body list, the same
    // kind of number that selectSolidModel emits.
    if (stock.method == 3) {
        const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
        if (stock.solidLevelId < 0 || stock.solidLevelId >= int(bodies.size()))
            return;
        // The exact box, on which the canvas draws a solid stock.
        const ShapeBox box = shapeBox(bodies[std::size_t(stock.solidLevelId)].shape, true);
        if (!box.valid)
            return;
        min[0] = box.xmin;
        min[1] = box.ymin;
        min[2] = box.zmin;
        max[0] = box.xmax;
        max[1] = box.ymax;
        max[2] = box.zmax;
        // Allowances push the box outward, so the minus side is subtracted and the plus side
        // added: a body from 0 to 100 with allowances 2 and 3 gives -2 to 103.
        min[0] -= stock.offsetXMinus;
        min[1] -= stock.offsetYMinus;
        min[2] -= stock.offsetZMinus;
        max[0] += stock.offsetXPlus;
        max[1] += stock.offsetYPlus;
        max[2] += stock.offsetZPlus;
    } else {
        // Z from the range the canvas draws the stock with.
        const StockZRange z = stockZRange(stock);
        min[2] = z.bottom;
        max[2] = z.top;
        // Method 2 is centred on its origin, and the markers go on the square around the circle:
        // diameter 80 at X 10 spans -30 to 50.
        if (stock.method == 2) {
            const double r = stock.finalDiameter() / 2.0;
            min[0] = stock.xOrigin - r;
            max[0] = stock.xOrigin + r;
            min[1] = stock.yOrigin - r;
            max[1] = stock.yOrigin + r;
        } else {
            // The low side moves out by the minus allowance, and the final length is measured from
            // there: origin 0, allowance 5 and final length 110 give -5 to 105.
            min[0] = stock.xOrigin - stock.offsetXMinus;
            min[1] = stock.yOrigin - stock.offsetYMinus;
            max[0] = min[0] + stock.finalXLength();
            max[1] = min[1] + stock.finalYLength();
        }
    }
    // Low, middle and high along one axis, so the loops below place 3 x 3 x 3 = 27 markers. X from
    // 0 to 100 gives 0, 50 and 100.
    const auto steps = [&](int axis) {
        return std::array<double, 3>{min[axis], (min[axis] + max[axis]) / 2.0, max[axis]};
    };
    for (double x : steps(0))
        for (double y : steps(1))
            for (double z : steps(2)) {
                opencascade::handle<AIS_Point> marker = new AIS_Point(new Geom_CartesianPoint(x, y, z));
                marker->SetMarker(Aspect_TOM_PLUS);
                marker->SetColor(Quantity_Color(Quantity_NOC_RED));
                // Displayed without a redraw, since onActivate redraws once after the last marker.
                // The handle is kept so that a release can recognise the marker and removeMarkers
                // can take it down.
                context->Display(marker, false);
                m_markers.push_back(marker);
            }
}

void StockSelectionTool::removeMarkers()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas ? canvas->getAISContext() : nullptr;
    if (!context.IsNull())
        for (const opencascade::handle<AIS_Point>& marker : m_markers)
            context->Remove(marker, false);
    // Emptied even when there is no context, so the next activation does not meet old handles.
    m_markers.clear();
}

void StockSelectionTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_mode == ManualRectangle) {
        if (!m_firstCornerSet) {
            m_firstCorner = point;
            // Both corners start out equal, so the preview begins with no size and does not
            // stretch to an earlier cursor position.
            m_currentPoint = point;
            m_firstCornerSet = true;
        } else {
            // Model X and Y, whatever plane is active.
            const double x1 = m_firstCorner.x;
            const double y1 = m_firstCorner.y;
            // Reset before the signals, so a slot that asks isDrawing() finds the rectangle
            // closed, and the next press starts a new one.
            m_firstCornerSet = false;
            // Sizes are absolute and the position takes the smaller coordinates, so any two
            // opposite corners will do: (50, 10) then (20, 40) gives 30 x 30 at (20, 10).
            emit manualRectangleSelected(std::abs(point.x - x1), std::abs(point.y - y1), std::min(point.x, x1),
                                         std::min(point.y, y1));
            emit toolFinished();
        }
        emit requestRepaint();
        return;
    }
    m_dragging = true;
    // The drag is kept in widget pixels, not as model points, because both the OCCT rectangle and
    // the drawing window are screen areas.
    m_dragStart = event->position().toPoint();
    m_dragCurrent = m_dragStart;
}

void StockSelectionTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    if (m_mode == ManualRectangle) {
        if (m_firstCornerSet) {
            m_currentPoint = point;
            emit requestRepaint();
        }
        return;
    }
    if (!canvas)
        return;
    if (!m_dragging) {
        // This mode measures entities through their projection and takes nothing from under the
        // cursor, so there is nothing to highlight.
        if (m_mode == DrawingBounds)
            return;
        const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
        const opencascade::handle<V3d_View> view = canvas->getAISView();
        if (!context.IsNull() && !view.IsNull()) {
            const double ratio = canvas->devicePixelRatioF();
            const QPoint at = event->position().toPoint();
            // Detects what lies under the cursor, which SelectDetected takes on release. No
            // detection runs during a drag, so a click takes what was detected before the press.
            context->MoveTo(device(at.x(), ratio), device(at.y(), ratio), view, false);
            canvas->update();
        }
        return;
    }
    m_dragCurrent = event->position().toPoint();
    canvas->showRubberBand(m_dragStart.x(), m_dragStart.y(), m_dragCurrent.x(), m_dragCurrent.y());
    emit requestRepaint();
    canvas->update();
}

void StockSelectionTool::mouseReleaseEvent(const geom::Point&, QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A right click ends the pick with what it has.
        if (m_mode == BoundingBox)
            computeBoundingBox();
        else if (m_mode == SolidModel)
            selectSolidModel();
        else
            emit toolFinished();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasDragging = m_dragging;
    m_dragging = false;
    if (canvas)
        canvas->hideRubberBand();
    // The rectangle is built from presses, so a left release has nothing to do in that mode.
    if (!canvas || m_mode == ManualRectangle)
        return;
    // The release position counts even when no move event was delivered for it.
    if (wasDragging)
        m_dragCurrent = event->position().toPoint();
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (m_mode == Origin) {
        if (context.IsNull())
            return;
        // Works on the detected object alone: in this mode a drag is treated like a click and
        // selects no area.
        context->SelectDetected(AIS_SelectionScheme_Replace);
        context->InitSelected();
        if (!context->MoreSelected())
            return;
        const opencascade::handle<AIS_InteractiveObject> picked = context->SelectedInteractive();
        // Only one of the tool's own markers gives an origin. Anything else that was picked leaves
        // the tool running for another try.
        for (const opencascade::handle<AIS_Point>& marker : m_markers) {
            if (marker != picked)
                continue;
            const gp_Pnt p = marker->Component()->Pnt();
            emit originSelected(p.X(), p.Y(), p.Z());
            emit toolFinished();
            return;
        }
        canvas->update();
        return;
    }
    if (m_mode == DrawingBounds) {
        if (wasDragging)
            selectDrawingBounds();
        emit requestRepaint();
        return;
    }
    // A release without a press seen by this tool has no start point, so it selects nothing.
    if (!wasDragging)
        return;
    // Must come first, because both functions below read their input from the context's selection.
    selectAtRelease();
    if (m_mode == SolidModel)
        selectSolidModel();
    else
        computeBoundingBox();
    if (canvas)
        canvas->update();
}

void StockSelectionTool::selectAtRelease()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const opencascade::handle<V3d_View> view = canvas->getAISView();
    if (context.IsNull() || view.IsNull())
        return;
    // One axis is enough: a drag from (100, 100) to (103, 100) selects by rectangle, while one to
    // (102, 102) is still a click.
    const bool moved = std::abs(m_dragCurrent.x() - m_dragStart.x()) >= kDragThreshold
                       || std::abs(m_dragCurrent.y() - m_dragStart.y()) >= kDragThreshold;
    if (moved) {
        const double ratio = canvas->devicePixelRatioF();
        context->SelectRectangle(Graphic3d_Vec2i(device(m_dragStart.x(), ratio), device(m_dragStart.y(), ratio)),
                                 Graphic3d_Vec2i(device(m_dragCurrent.x(), ratio), device(m_dragCurrent.y(), ratio)),
                                 view, AIS_SelectionScheme_Replace);
    } else {
        context->SelectDetected(AIS_SelectionScheme_Replace);
    }
}

// Collects what a box pick may measure: the presentations of drawing entities and of bodies.
// onActivate uses the set to decide what can be picked and computeBoundingBox to filter the
// selection. The raw pointers serve for comparison only and keep no object alive, so the set is
// built anew for each use.
std::unordered_set<const AIS_InteractiveObject*> StockSelectionTool::boxObjects() const
{
    std::unordered_set<const AIS_InteractiveObject*> objects;
    const std::size_t count = canvas->getEntities().size();
    for (std::size_t i = 0; i < count; ++i)
        if (const opencascade::handle<AIS_InteractiveObject> object = canvas->entityPresentation(i))
            objects.insert(object.get());
    for (const ImportedSolidBody& body : canvas->getImportedSolids())
        if (!body.aisShape.IsNull())
            objects.insert(body.aisShape.get());
    return objects;
}

// Merges the boxes of the selected objects and emits the size and the low corner. toolFinished
// follows even when nothing measurable was selected, so this call ends the tool in either case.
void StockSelectionTool::computeBoundingBox()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas ? canvas->getAISContext() : nullptr;
    if (!context.IsNull()) {
        const std::unordered_set<const AIS_InteractiveObject*> pickable = boxObjects();
        Bnd_Box box;
        bool added = false;
        for (context->InitSelected(); context->MoreSelected(); context->NextSelected()) {
            const opencascade::handle<AIS_InteractiveObject> object = context->SelectedInteractive();
            if (pickable.count(object.get()) == 0)
                continue;
            if (const opencascade::handle<AIS_Shape> shape = opencascade::handle<AIS_Shape>::DownCast(object)) {
                // The exact box, as the automatic blank takes: the display
                // mesh's box is padded by its deflection on curved faces.
                const ShapeBox exact = shapeBox(shape->Shape(), true);
                if (exact.valid) {
                    box.Update(exact.xmin, exact.ymin, exact.zmin, exact.xmax, exact.ymax, exact.zmax);
                    added = true;
                }
            } else if (!object.IsNull()) {
                // A presentation that is not an AIS_Shape has no shape to measure exactly, so its
                // display box has to do.
                Bnd_Box own;
                object->BoundingBox(own);
                if (!own.IsVoid()) {
                    box.Add(own);
                    added = true;
                }
            }
        }
        if (added && !box.IsVoid()) {
            double x0, y0, z0, x1, y1, z1;
            box.Get(x0, y0, z0, x1, y1, z1);
            double dz = z1 - z0;
            // Flat geometry such as a sketch gives a stock 1 mm high.
            if (dz < 0.001)
                dz = 1.0;
            // The low corner is not moved when the height is raised: a flat sketch at Z 5 is
            // reported with height 1 and z0 = 5.
            emit boundingBoxSelected(x1 - x0, y1 - y0, dz, x0, y0, z0);
        }
    }
    emit toolFinished();
}

// Looks at the first selected object only. Unless that is one of the imported bodies it returns
// without toolFinished, so, unlike computeBoundingBox, it leaves the tool active for another pick.
void StockSelectionTool::selectSolidModel()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas ? canvas->getAISContext() : nullptr;
    if (context.IsNull())
        return;
    context->InitSelected();
    if (!context->MoreSelected())
        return;
    const opencascade::handle<AIS_Shape> picked = opencascade::handle<AIS_Shape>::DownCast(context->SelectedInteractive());
    if (picked.IsNull())
        return;
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (bodies[i].aisShape != picked)
            continue;
        // Several bodies share a level: the index names the body.
        emit solidModelSelected(int(i));
        emit toolFinished();
        return;
    }
}

// Emits the XY extent of the visible entities that lie wholly inside the dragged window. It
// gathers them with their sample boxes, samples those that reach furthest out, then goes through
// the rest and skips the ones that cannot widen the extent. A window that is too thin, or an
// extent without width or height, emits nothing and leaves the tool active.
void StockSelectionTool::selectDrawingBounds()
{
    const int left = std::min(m_dragStart.x(), m_dragCurrent.x());
    const int right = std::max(m_dragStart.x(), m_dragCurrent.x());
    const int top = std::min(m_dragStart.y(), m_dragCurrent.y());
    const int bottom = std::max(m_dragStart.y(), m_dragCurrent.y());
    // Both sides must reach the threshold here, unlike in selectAtRelease: a drag of 40 x 2 pixels
    // is ignored.
    if (right - left < kDragThreshold || bottom - top < kDragThreshold)
        return;
    const ViewProjection* projection = canvas->viewProjection();
    if (!projection)
        return;
    const double ratio = canvas->devicePixelRatioF();
    const auto inWindow = [&](double x, double y, double z) {
        int px = 0;
        int py = 0;
        projection->convert(gp_Pnt(x, y, z), px, py);
        // Brings the projected pixel to the logical pixels of the drag points: 300 at a ratio of
        // 1.5 is 200. A point exactly on the window's edge counts as inside.
        const double sx = px / ratio;
        const double sy = py / ratio;
        return !(sx < left || sx > right || sy < top || sy > bottom);
    };
    // The extent starts inside out, so the first entity taken replaces all four values.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool enclosed = false;
    // The entity's extent counts only once every sample lies inside.
    const auto take = [&](const geom::Entity& entity) {
        // The entity's own extent is gathered apart from the total, because a later sample may
        // still fall outside and void it.
        double lowX = std::numeric_limits<double>::infinity();
        double lowY = lowX;
        double highX = -lowX;
        double highY = -lowX;
        bool any = false;
        const bool inside = forEachSample(entity, [&](double x, double y, double z) {
            if (!inWindow(x, y, z))
                return false;
            any = true;
            lowX = std::min(lowX, x);
            highX = std::max(highX, x);
            lowY = std::min(lowY, y);
            highY = std::max(highY, y);
            return true;
        });
        if (!inside || !any)
            return;
        enclosed = true;
        minX = std::min(minX, lowX);
        maxX = std::max(maxX, highX);
        minY = std::min(minY, lowY);
        maxY = std::max(maxY, highY);
    };

    // Sampling every entity of a large drawing is what a release waits on.
    // An entity whose sample box projects inside the window (the view is a
    // parallel projection, so the box's corners decide) and lies within the
    // extent found so far cannot change the result and is not sampled. The
    // entities reaching furthest out are taken first so that the extent is
    // wide early.
    struct Candidate {
        const geom::Entity* entity;
        std::optional<SampleBox> box;
        // True when all eight corners of the box project into the window, and false when there is
        // no box.
        bool boxInside;
    };
    std::vector<Candidate> candidates;
    const geom::LevelsManager* levels = geom::LevelsManager::instance();
    for (const geom::Entity& entity : canvas->getEntities()) {
        // Entities on hidden levels are left out, so the result follows what the user sees.
        if (!hasSamples(entity) || !levels->isLevelVisible(::canvas::entityLevel(entity)))
            continue;
        Candidate candidate{&entity, sampleBox(entity), false};
        if (candidate.box) {
            const SampleBox& b = *candidate.box;
            candidate.boxInside = true;
            // Bits 0, 1 and 2 of the number choose the high or low side on X, Y and Z: corner 5 is
            // high X, low Y, high Z. The first corner outside ends the loop.
            for (int corner = 0; corner < 8 && candidate.boxInside; ++corner)
                candidate.boxInside = inWindow(corner & 1 ? b.high[0] : b.low[0], corner & 2 ? b.high[1] : b.low[1],
                                               corner & 4 ? b.high[2] : b.low[2]);
        }
        candidates.push_back(candidate);
    }
    // Holds the candidates with the lowest X, highest X, lowest Y and highest Y, in that order;
    // candidates.size() means none found yet.
    std::size_t outermost[4] = {candidates.size(), candidates.size(), candidates.size(), candidates.size()};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // boxInside implies that there is a box, which the dereferences in this loop rely on.
        if (!candidates[i].boxInside)
            continue;
        const SampleBox& b = *candidates[i].box;
        // The comparison is strict, so the earliest of several equal candidates stays.
        const auto further = [&](std::size_t best, double value, int axis, bool high) {
            if (best == candidates.size())
                return true;
            const SampleBox& other = *candidates[best].box;
            return high ? value > other.high[axis] : value < other.low[axis];
        };
        if (further(outermost[0], b.low[0], 0, false))
            outermost[0] = i;
        if (further(outermost[1], b.high[0], 0, true))
            outermost[1] = i;
        if (further(outermost[2], b.low[1], 1, false))
            outermost[2] = i;
        if (further(outermost[3], b.high[1], 1, true))
            outermost[3] = i;
    }
    // One entity can lead in several directions, as a border rectangle's line does; the flag has
    // it sampled once and keeps the last loop from repeating it.
    std::vector<bool> taken(candidates.size(), false);
    for (std::size_t index : outermost) {
        if (index == candidates.size() || taken[index])
            continue;
        taken[index] = true;
        take(*candidates[index].entity);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (taken[i])
            continue;
        const Candidate& candidate = candidates[i];
        // Only a box inside the window allows the shortcut. One that sticks out proves nothing,
        // since the entity itself may still fit, so it has to be sampled.
        if (enclosed && candidate.boxInside) {
            const SampleBox& b = *candidate.box;
            // Z is left out because the result has none. With an extent from 0 to 100 on both
            // axes, a box from 20 to 60 is skipped, while one reaching 101 is sampled.
            if (b.low[0] >= minX && b.high[0] <= maxX && b.low[1] >= minY && b.high[1] <= maxY)
                continue;
        }
        take(*candidate.entity);
    }
    // A single horizontal line has no height and so gives no bounds; the user can drag again.
    if (enclosed && minX < maxX && minY < maxY) {
        emit drawingBoundsSelected(maxX - minX, maxY - minY, minX, minY);
        emit toolFinished();
    }
}

void StockSelectionTool::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Enter ends the pick with the present selection, as a right click does, but only in these two
    // modes; in the others it does nothing.
    if (key == Qt::Key_Enter || key == Qt::Key_Return) {
        if (m_mode == BoundingBox)
            computeBoundingBox();
        else if (m_mode == SolidModel)
            selectSolidModel();
        return;
    }
    if (key != Qt::Key_Escape)
        return;
    if (canvas)
        canvas->hideRubberBand();
    m_dragging = false;
    // With a rectangle begun, Escape drops only its first corner and the tool stays active; a
    // further Escape ends it.
    if (m_mode == ManualRectangle && m_firstCornerSet) {
        m_firstCornerSet = false;
        emit requestRepaint();
        if (canvas)
            canvas->triggerUpdate();
        return;
    }
    // Leaves without a result signal, so whoever listens gets no new stock values from a cancelled
    // pick.
    emit toolFinished();
}

void StockSelectionTool::paint(QPainter& painter, float)
{
    painter.setPen(QPen(Qt::blue, 1, Qt::DashLine));
    painter.setBrush(QColor(0, 0, 255, 30));
    if (isDrawing()) {
        painter.drawRect(QRectF(QPointF(m_firstCorner.x, m_firstCorner.y), QPointF(m_currentPoint.x, m_currentPoint.y)));
    } else if (m_dragging && (m_mode == BoundingBox || m_mode == SolidModel || m_mode == Origin)) {
        painter.drawRect(QRect(m_dragStart, m_dragCurrent));
    }
}

} // namespace cam

/*
 * Turns clicks on the edges of imported solids into chains of short straight lines for a 3D
 * chamfer, and falls back to picking drawing entities where no edge is hit. A press leads from the
 * detected edge to a wire that holds it, then to sampled points and line entities, which are
 * appended to the drawing and given to the chain picker. Each append is remembered until the
 * operation is committed, so a tool that ends without one can take its lines back. The pending
 * reversal flag is shared by the solid pick, the reverse command and the slots that start another
 * selection.
 */
#include "cam/tools/contour3dtool.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_CurveType.hxx>
#include <Standard_Failure.hxx>
#include <StdSelect_BRepOwner.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <V3d_View.hxx>

#include "cam/dialogs/camoperationdialog.h"
#include "canvas/canvaswidget.h"

namespace {

// In mm. It is both the picker's join tolerance for drawing entities and the gap below which a
// chain made from solid edges counts as closed.
constexpr double kCloseTolerance = 0.5;
// Equal parameter steps per curved edge. A full circle becomes 32 chords of 11.25 degrees, so at a
// radius of 10 mm a chord strays about 0.05 mm from the arc.
constexpr int kCurveSteps = 32;
constexpr int kLineSteps = 2;

cam::ChainPickingOptions pickingOptions()
{
    cam::ChainPickingOptions options;
    options.joinTolerance = kCloseTolerance;
    // Ends 0.49 mm apart join, ends exactly 0.5 mm apart do not.
    options.strictTolerance = true;
    options.stopWhenClosed = true;
    options.growFromCircles = false;
    options.sampledSplineEquality = false;
    options.partialPicking = false;
    options.windowSelectsStrokes = false;
    // Narrower than the join tolerance: an entity whose own ends are 0.1 mm apart stands as a
    // whole loop, while one with a gap of 0.3 mm may still grow.
    options.closedEntityTolerance = 0.2;
    options.tangents3D = true;
    return options;
}

// Closed means that both ends are the same topological vertex; two vertices that merely coincide
// in space do not count, and neither does an edge without vertices.
bool edgeIsClosed(const TopoDS_Edge& edge)
{
    TopoDS_Vertex first, last;
    TopExp::Vertices(edge, first, last);
    return !first.IsNull() && first.IsSame(last);
}

// Whether the wire runs over one of its edges twice: the seam of a
// cylinder's side, met once each way. Its chain would cut down the seam and
// round the other rim as well.
bool runsOverAnEdgeTwice(const TopoDS_Shape& wire)
{
    // Same edge whatever its orientation, as IsSame.
    TopTools_IndexedMapOfShape met;
    for (TopExp_Explorer edges(wire, TopAbs_EDGE); edges.More(); edges.Next()) {
        // Adding a shape the map already holds leaves its extent alone, so an unchanged extent
        // marks the repeat.
        const int before = met.Extent();
        met.Add(edges.Current());
        if (met.Extent() == before)
            return true;
    }
    return false;
}

// The wire of the first body holding the edge, with its closed flag; the
// edge alone when no wire holds it. A wire that runs over an edge twice is
// passed over for the next one holding the edge (a rim picked on a
// cylinder comes with its flat face's wire, not the side's).
std::vector<TopoDS_Edge> wireEdges(std::vector<ImportedSolidBody>& bodies, const TopoDS_Edge& edge, bool& closed)
{
    for (const ImportedSolidBody& body : bodies) {
        TopoDS_Shape shape = body.shape;
        if (shape.IsNull() && !body.aisShape.IsNull())
            shape = body.aisShape->Shape();
        if (shape.IsNull())
            continue;
        for (TopExp_Explorer wires(shape, TopAbs_WIRE); wires.More(); wires.Next()) {
            bool holds = false;
            // IsSame ignores orientation, which matters because the faces on either side of an
            // edge usually hold it in opposite directions.
            for (TopExp_Explorer edges(wires.Current(), TopAbs_EDGE); edges.More() && !holds; edges.Next())
                holds = edges.Current().IsSame(edge);
            if (!holds || runsOverAnEdgeTwice(wires.Current()))
                continue;
            // Stored order, not a walk by connectivity: the generator turns
            // neighbouring elements to meet.
            std::vector<TopoDS_Edge> result;
            for (TopExp_Explorer edges(wires.Current(), TopAbs_EDGE); edges.More(); edges.Next()) {
                const TopoDS_Edge& e = TopoDS::Edge(edges.Current());
                // A degenerated edge, such as the pole of a sphere, has no 3D curve to sample.
                if (!e.IsNull() && !BRep_Tool::Degenerated(e))
                    result.push_back(e);
            }
            if (result.empty())
                break;
            // This reads the flag stored on the wire and measures nothing; the caller adds a
            // distance test for wires whose ends meet without the flag.
            closed = wires.Current().Closed();
            return result;
        }
    }
    // Reached for a loose edge, and also for one held solely by wires that were passed over:
    // picking a cylinder's seam gives the seam alone.
    closed = edgeIsClosed(edge);
    return {edge};
}

// Points along the edge in its own direction of travel.
std::vector<geom::Point> edgePoints(const TopoDS_Edge& edge)
{
    BRepAdaptor_Curve curve(edge);
    const int steps = curve.GetType() == GeomAbs_Line ? kLineSteps : kCurveSteps;
    const double first = curve.FirstParameter();
    const double last = curve.LastParameter();
    std::vector<geom::Point> points;
    points.reserve(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        // The last point uses the end parameter itself, so rounding in the division cannot open a
        // gap to the next edge.
        const double t = i == steps ? last : first + (last - first) * i / steps;
        const gp_Pnt p = curve.Value(t);
        points.emplace_back(p.X(), p.Y(), p.Z());
    }
    // The adaptor follows the curve's parameter and ignores the edge's orientation, so a reversed
    // edge has its points turned round here.
    if (edge.Orientation() == TopAbs_REVERSED)
        std::reverse(points.begin(), points.end());
    return points;
}

} // namespace

Contour3DTool::Contour3DTool(CanvasWidget* canvas)
    : Contour3DTool(canvas, std::make_shared<cam::Contour3DOperation>(), nullptr)
{
}

Contour3DTool::Contour3DTool(CanvasWidget* canvas, std::shared_ptr<cam::Contour3DOperation> operation)
    : Contour3DTool(canvas, editableCopy(operation), operation)
{
}

// The base and m_contour share one working object. The base is initialised first and takes a copy
// of the pointer; moving it there would leave m_contour null.
Contour3DTool::Contour3DTool(CanvasWidget* canvas, std::shared_ptr<cam::Contour3DOperation> working,
                             std::shared_ptr<cam::Contour3DOperation> stored)
    : ChainOperationTool(canvas, working, std::move(stored), pickingOptions()), m_contour(std::move(working))
{
}

// Mode 2 of AIS_Shape makes edges selectable, the one shape type detectedEdge accepts.
std::vector<int> Contour3DTool::solidSelectionModes() const
{
    return {2};
}

void Contour3DTool::activated()
{
    if (chainingDialog())
        chainingDialog()->setWindowTitle(tr("Chaining - 3D Wireframe Chamfer"));
}

bool Contour3DTool::chainingVisible() const
{
    return chainingDialog() && chainingDialog()->isVisible();
}

TopoDS_Edge Contour3DTool::detectedEdge(const QPoint& widgetPoint) const
{
    const auto context = canvas->getAISContext();
    const auto view = canvas->getAISView();
    if (context.IsNull() || view.IsNull())
        return {};
    // Qt gives logical pixels and the view expects device pixels: at a ratio of 1.5, (100, 40)
    // becomes (150, 60).
    const double ratio = canvas->devicePixelRatioF();
    context->MoveTo(static_cast<int>(widgetPoint.x() * ratio), static_cast<int>(widgetPoint.y() * ratio), view,
                    false);
    if (!context->HasDetected())
        return {};
    const opencascade::handle<StdSelect_BRepOwner> owner =
        opencascade::handle<StdSelect_BRepOwner>::DownCast(context->DetectedOwner());
    // Something other than an edge may be detected, and TopoDS::Edge raises an exception on
    // another shape type.
    if (owner.IsNull() || owner->Shape().IsNull() || owner->Shape().ShapeType() != TopAbs_EDGE)
        return {};
    return TopoDS::Edge(owner->Shape());
}

void Contour3DTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton || !chainingVisible())
        return;
    try {
        const TopoDS_Edge edge = detectedEdge(event->position().toPoint());
        if (!edge.IsNull() && addSolidEdgeChain(edge))
            return;
    } catch (const Standard_Failure&) {
        // An edge the kernel cannot sample is treated as no edge.
    }
    // handleChainSelection returns nothing, so a longer chain list is the sign that a chain was
    // stored. A click that stores none leaves the pending reversal as it was.
    const std::size_t before = m_contour->chains.size();
    picker().handleChainSelection(point, event);
    if (m_contour->chains.size() > before)
        m_pendingReversed = false;
}

void Contour3DTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event && chainingVisible()) {
        const auto context = canvas->getAISContext();
        const auto view = canvas->getAISView();
        if (!context.IsNull() && !view.IsNull()) {
            const double ratio = canvas->devicePixelRatioF();
            try {
                // Redraws at once, unlike the detection on a press, so the edge under the pointer
                // lights up. A kernel failure is dropped here so that the base class still gets
                // the move.
                context->MoveTo(static_cast<int>(event->position().x() * ratio),
                                static_cast<int>(event->position().y() * ratio), view, true);
            } catch (const Standard_Failure&) {
            }
        }
    }
    ChainOperationTool::mouseMoveEvent(point, event);
}

void Contour3DTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

bool Contour3DTool::addSolidEdgeChain(const TopoDS_Edge& edge)
{
    if (edge.IsNull())
        return false;
    bool closed = false;
    const std::vector<TopoDS_Edge> edges = picker().mode() == cam::ChainingMode::Point
        ? std::vector<TopoDS_Edge>{edge}
        : wireEdges(canvas->getImportedSolids(), edge, closed);
    if (picker().mode() == cam::ChainingMode::Point)
        closed = edgeIsClosed(edge);

    std::vector<geom::Entity> lines;
    for (const TopoDS_Edge& e : edges) {
        const std::vector<geom::Point> points = edgePoints(e);
        // Each pair of neighbouring points gives one line: 2 for a straight edge, 32 for a curved
        // one, so a rectangular wire yields 8.
        for (std::size_t i = 1; i < points.size(); ++i) {
            geom::Line line(points[i - 1], points[i]);
            line.plane = "3D";
            line.selected = true;
            lines.emplace_back(std::move(line));
        }
    }
    if (lines.empty())
        return false;

    geom::GeometryChain chain;
    // Lines A, B, C become C, B, A, each flagged as reversed; the line geometry itself stays the
    // same, as does the order appended to the drawing.
    if (m_pendingReversed) {
        // Still one continuous traversal, run from the other end.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            chain.elements.push_back(geom::ChainElement{*it, true});
    } else {
        for (const geom::Entity& line : lines)
            chain.elements.push_back(geom::ChainElement{line, false});
    }
    const geom::Point start = std::get<geom::Line>(lines.front()).start;
    const geom::Point end = std::get<geom::Line>(lines.back()).end;
    // Measured on the unreversed list, which gives the same distance either way. A wire flagged
    // open with a gap of 0.3 mm still becomes a closed chain.
    chain.isClosed = closed || start.distanceTo3D(end) < kCloseTolerance;

    // One snapshot per pick, so one Undo takes its lines out of the drawing.
    m_madeLines.push_back(canvas->appendModelEntitiesAsStep(lines));
    picker().addPickedChain(std::move(chain), lines);
    return true;
}

void Contour3DTool::onDeactivate()
{
    ChainOperationTool::onDeactivate();
    // Set aside for a stock pick, the tool comes back with its chains.
    if (canvas->isToolSetAside(this))
        return;
    // Ended without an operation (Cancel, Escape, another tool): the lines
    // its picks made go, and with them their undo steps.
    canvas->takeBackAppended(m_madeLines);
    m_madeLines.clear();
}

void Contour3DTool::committed()
{
    // The lines now belong to the operation; with the list empty, a later deactivation has nothing
    // to take back.
    m_madeLines.clear();
}

void Contour3DTool::onReselectGeometry()
{
    m_pendingReversed = false;
    ChainOperationTool::onReselectGeometry();
}

void Contour3DTool::onAddChainRequested()
{
    m_pendingReversed = false;
    ChainOperationTool::onAddChainRequested();
}

// Turns round an existing chain, or toggles the pending flag when there is none to turn. A visible
// operation dialog decides the target: its selected row, else the last chain, so with three chains
// and no row it is index 2. With no chains that gives -1, which leads to the flag.
void Contour3DTool::onReverseDirectionClicked()
{
    const int count = static_cast<int>(m_contour->chains.size());
    int target = picker().selectedChainIndex();
    if (cam::CamOperationDialog* dialog = operationDialog(); dialog && dialog->isVisible()) {
        const int row = dialog->getSelectedChainIndex();
        target = row >= 0 && row < count ? row : count - 1;
    }
    if (target >= 0 && target < count) {
        geom::GeometryChain& chain = m_contour->chains[target];
        // Flags and order must change together: flipping one without the other would leave
        // neighbouring elements no longer meeting end to start. A second reversal restores the
        // chain.
        for (geom::ChainElement& element : chain.elements)
            element.reversed = !element.reversed;
        std::reverse(chain.elements.begin(), chain.elements.end());
    } else {
        m_pendingReversed = !m_pendingReversed;
    }
    picker().updateVisualArrows();
    canvas->triggerUpdate();
}

QString Contour3DTool::failureTitle() const
{
    return tr("3D contour generation stopped");
}

QString Contour3DTool::refusal() const
{
    if (m_contour->chains.empty())
        return tr("Pick at least one chain before generating.");
    return {};
}

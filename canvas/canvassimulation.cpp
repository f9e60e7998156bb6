// Simulation display: the simulated stock, cutter and finished part in place
// of the bodies and the stock solid while a simulation runs.
#include "canvas/canvaswidget.h"
#include "canvas/displaymesh.h"

#include <QTimer>

#include <algorithm>

#include <Graphic3d_MaterialAspect.hxx>
#include <Prs3d_Drawer.hxx>
#include <gp_Trsf.hxx>

namespace {

// Removes without redrawing, so the caller has to update the viewer. The caller's own handle stays
// set and must be nullified or replaced.
void removeFrom(const opencascade::handle<AIS_InteractiveContext>& context,
                opencascade::handle<AIS_InteractiveObject> object)
{
    if (!object.IsNull())
        context->Remove(object, false);
}

} // namespace

void CanvasWidget::removeSimulationObjects()
{
    if (!m_context.IsNull()) {
        removeFrom(m_context, m_simulationToolShape);
        removeFrom(m_context, m_simulationStockMesh);
        removeFrom(m_context, m_simulationFinishedPart);
    }
    // The handles are dropped even without a context, since other methods take a non-null handle
    // to mean that the object is on display.
    m_simulationToolShape.Nullify();
    m_simulationStockMesh.Nullify();
    m_simulationFinishedPart.Nullify();
}

void CanvasWidget::onSimulationStarted(const std::vector<std::shared_ptr<cam::Operation>>&)
{
    // A second start must not run the code below: the bodies are already erased by then, so the
    // list would be cleared and refilled with nothing, and the stop would bring none of them back.
    if (m_simulationActive)
        return;
    m_simulationActive = true;
    if (!m_context.IsNull()) {
        m_context->ClearSelected(false);
        m_context->ClearDetected(false);
        m_simulationHiddenSolids.clear();
        for (ImportedSolidBody& body : getImportedSolids()) {
            // A body that was not on display before the start is not remembered, so the stop does
            // not reveal it.
            if (body.aisShape.IsNull() || !m_context->IsDisplayed(body.aisShape))
                continue;
            m_simulationHiddenSolids.push_back(body.aisShape);
            // Erase hides the object but leaves it known to the context, so the same presentation
            // can be displayed again on stop.
            m_context->Erase(body.aisShape, false);
        }
        // The stock needs no entry in the list: the stop displays whatever m_aisStock holds by
        // then, which may have been rebuilt while the simulation ran.
        if (!m_aisStock.IsNull())
            m_context->Erase(m_aisStock, false);
        m_context->UpdateCurrentViewer();
    }
    triggerUpdate();
}

void CanvasWidget::onSimulationStopped()
{
    m_simulationActive = false;
    if (!m_context.IsNull()) {
        // Only presentations that still belong to a body of this project.
        for (ImportedSolidBody& body : getImportedSolids()) {
            const bool remembered = std::find(m_simulationHiddenSolids.begin(), m_simulationHiddenSolids.end(),
                                              body.aisShape) != m_simulationHiddenSolids.end();
            if (remembered && !body.aisShape.IsNull())
                m_context->Display(body.aisShape, false);
        }
        removeSimulationObjects();
        if (!m_aisStock.IsNull())
            m_context->Display(m_aisStock, false);
        m_context->UpdateCurrentViewer();
    }
    m_simulationHiddenSolids.clear();
    // A redraw already queued by the timer finds the flag cleared and returns without doing
    // anything.
    m_simulationRedrawPending = false;
    triggerUpdate();
}

void CanvasWidget::onSimulationZMapInitialized(double minX, double minY, double maxX, double maxY, int width,
                                               int height, double baseZ, double stockMaxZ)
{
    // The bounds and grid size are stored because later updates bring only the heights and are
    // laid out with these values.
    m_zmapMinX = minX;
    m_zmapMinY = minY;
    m_zmapMaxX = maxX;
    m_zmapMaxY = maxY;
    m_zmapWidth = width;
    m_zmapHeight = height;
    m_zmapBaseZ = baseZ;
    m_zmapStockMaxZ = stockMaxZ;
    if (m_context.IsNull())
        return;
    removeFrom(m_context, m_simulationStockMesh);
    m_simulationStockMesh = new cam::AIS_ZMapMesh();
    // Each factor is widened before the multiplication: 50000 by 50000 cells is 2.5 billion, more
    // than a 32-bit int holds. A zero or negative size gives an empty grid.
    const std::size_t count = width > 0 && height > 0 ? std::size_t(width) * std::size_t(height) : 0;
    // Each cell starts at the stock's top height, which shows the blank uncut.
    m_simulationStockMesh->updateMesh(std::vector<float>(count, static_cast<float>(stockMaxZ)), width, height, minX,
                                      minY, maxX, maxY, baseZ, stockMaxZ);
    m_context->Display(m_simulationStockMesh, false);
    m_context->UpdateCurrentViewer();
    triggerUpdate();
}

void CanvasWidget::onSimulationZMapUpdated(const QVector<float>& grid)
{
    // The grid must match the announced size exactly. With 200 by 100 cells only 20000 values are
    // accepted; a grid of another size, for instance one left from an earlier setup, is ignored.
    if (m_context.IsNull() || m_simulationStockMesh.IsNull() || m_zmapWidth <= 0 || m_zmapHeight <= 0
        || grid.size() != qsizetype(m_zmapWidth) * qsizetype(m_zmapHeight))
        return;
    m_simulationStockMesh->updateMesh(std::vector<float>(grid.begin(), grid.end()), m_zmapWidth, m_zmapHeight,
                                      m_zmapMinX, m_zmapMinY, m_zmapMaxX, m_zmapMaxY, m_zmapBaseZ,
                                      m_zmapStockMaxZ);
    m_context->Redisplay(m_simulationStockMesh, false);
    m_context->UpdateCurrentViewer();
    triggerUpdate();
}

void CanvasWidget::onSimulationContourStockUpdated(cam::ContourStockFrame frame)
{
    // A frame that arrives after the stop is dropped, as it would otherwise create a new stock
    // mesh over the restored bodies.
    if (!m_simulationActive || m_context.IsNull() || !frame)
        return;
    // A mesh made by onSimulationZMapInitialized is reused when there is one. Contour frames can
    // also come without it, and then the first frame creates the mesh.
    if (!m_simulationStockMesh.IsNull()) {
        m_simulationStockMesh->updateBoundary(std::move(frame));
        m_context->Redisplay(m_simulationStockMesh, false);
    } else {
        m_simulationStockMesh = new cam::AIS_ZMapMesh();
        m_simulationStockMesh->updateBoundary(std::move(frame));
        m_context->Display(m_simulationStockMesh, false);
    }
    m_context->UpdateCurrentViewer();
    triggerUpdate();
}

void CanvasWidget::onSimulationToolPositionUpdated(double x, double y, double z)
{
    if (m_context.IsNull() || m_simulationToolShape.IsNull())
        return;
    // Positions can arrive faster than one redraw of a large stock takes:
    // keep the latest and redraw once per event-loop turn.
    m_simulationToolPosition = gp_Pnt(x, y, z);
    // With a redraw already queued, storing the position is enough: three positions within one
    // turn start one timer, and only the third is drawn.
    if (m_simulationRedrawPending)
        return;
    m_simulationRedrawPending = true;
    QTimer::singleShot(0, this, &CanvasWidget::redrawSimulationCutter);
}

void CanvasWidget::redrawSimulationCutter()
{
    if (!m_simulationRedrawPending)
        return;
    m_simulationRedrawPending = false;
    // The cutter may have been removed between the queuing and this call.
    if (m_context.IsNull() || m_simulationToolShape.IsNull())
        return;
    gp_Trsf move;
    // The location replaces the previous one and does not add to it. Moving to x = 10 and then to
    // x = 12 puts the cutter at 12, so the tool shape has to be built around its own origin.
    move.SetTranslation(gp_Vec(m_simulationToolPosition.XYZ()));
    m_context->SetLocation(m_simulationToolShape, TopLoc_Location(move));
    m_context->UpdateCurrentViewer();
    ++m_simulationRedraws;
    triggerUpdate();
}

void CanvasWidget::onSimulationToolChanged(std::shared_ptr<cam::Tool> tool)
{
    if (m_context.IsNull())
        return;
    // The old cutter goes first, whatever follows. A null tool or a shape that cannot be built
    // leaves the handle null, and position updates are then ignored until a later tool change
    // succeeds.
    removeFrom(m_context, m_simulationToolShape);
    m_simulationToolShape.Nullify();
    if (tool) {
        const TopoDS_Shape solid = buildToolShape(tool);
        if (solid.IsNull())
            return;
        m_simulationToolShape = new AIS_Shape(solid);
        m_simulationToolShape->SetColor(Quantity_Color(0.9, 0.95, 1.0, Quantity_TOC_RGB));
        m_simulationToolShape->SetTransparency(0.0);
        m_simulationToolShape->SetDisplayMode(1);
        // The coefficient is relative to the shape's size; a small one gives the cutter's round
        // faces a fine mesh.
        m_simulationToolShape->SetOwnDeviationCoefficient(0.0003);
        m_simulationToolShape->Attributes()->SetFaceBoundaryDraw(false);
        m_context->Display(m_simulationToolShape, false);
    }
    m_context->UpdateCurrentViewer();
    triggerUpdate();
}

void CanvasWidget::onSimulationFinishedPartVisibilityChanged(bool visible)
{
    if (m_context.IsNull())
        return;
    if (visible) {
        const TopoDS_Shape& part = getWorkpiece().getPartShape();
        if (part.IsNull())
            return;
        // A repeated request to show the part replaces the earlier object, so two transparent
        // copies never lie on top of each other.
        removeFrom(m_context, m_simulationFinishedPart);
        m_simulationFinishedPart = new AIS_Shape(part);
        // Matte: with the default material a face square to the view (any
        // top or side view) mirrors the headlight and reads near white.
        m_simulationFinishedPart->SetMaterial(Graphic3d_MaterialAspect(Graphic3d_NameOfMaterial_Plastered));
        m_simulationFinishedPart->SetColor(Quantity_Color(0.1, 0.85, 0.35, Quantity_TOC_RGB));
        m_simulationFinishedPart->SetTransparency(0.45);
        m_simulationFinishedPart->SetDisplayMode(1); // shaded, so the transparency shows
        // The part is the bodies' own shapes: drawn from their display mesh.
        canvas::useDisplayMesh(m_simulationFinishedPart);
        m_context->Display(m_simulationFinishedPart, false);
    } else {
        if (m_simulationFinishedPart.IsNull())
            return;
        removeFrom(m_context, m_simulationFinishedPart);
        m_simulationFinishedPart.Nullify();
    }
    m_context->UpdateCurrentViewer();
    triggerUpdate();
}

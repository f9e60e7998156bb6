/*
 * Keeps the AIS shapes that draw CAM toolpaths in step with the operations list. A rebuild takes
 * the old shapes off the context, gathers the operations to draw, and puts up separate feed and
 * rapid shapes for them. m_toolpathShapes is the only record used to remove them later, so a shape
 * displayed here must also be pushed there.
 */
#include "canvas/canvaswidget.h"

#include <Standard_Failure.hxx>

#include "cam/model/surfaceoperations.h"
#include "canvas/entitypresentation.h"
#include "canvas/toolpathedges.h"
#include "services/logger.h"

// Empties the handles even when there is no context. Nothing here redraws the viewer, so the
// caller has to update it.
void CanvasWidget::removeCamPresentations()
{
    if (!m_context.IsNull()) {
        for (const opencascade::handle<AIS_Shape>& shape : m_toolpathShapes)
            m_context->Remove(shape, false);
        if (!m_aisStock.IsNull())
            m_context->Remove(m_aisStock, false);
    }
    m_toolpathShapes.clear();
    m_aisStock.Nullify();
}

void CanvasWidget::updateToolpathAIS()
{
    if (m_context.IsNull())
        return;
    for (const opencascade::handle<AIS_Shape>& shape : m_toolpathShapes)
        m_context->Remove(shape, false);
    m_toolpathShapes.clear();

    // Borrowed pointers: the operations stay owned by their shared pointers, so this list must not
    // outlive the call.
    std::vector<const cam::Operation*> shown;
    for (const std::shared_ptr<cam::Operation>& op : getCamOperations()) {
        if (!op || !op->isVisible)
            continue;
        // A transform is drawn through its copies, under its own visibility flag alone. A visible
        // transform with three non-null copies adds three entries and none for itself.
        if (const auto* transform = dynamic_cast<const cam::TransformOperation*>(op.get())) {
            for (const std::shared_ptr<cam::Operation>& copy : transform->generatedOperations)
                if (copy)
                    shown.push_back(copy.get());
        } else {
            shown.push_back(op.get());
        }
    }
    for (const cam::Operation* op : shown) {
        if (op->toolpath.empty())
            continue;
        // Caught per operation, so one bad path does not stop the rest. A feed shape already
        // pushed stays when building the rapid one throws.
        try {
            const canvas::ToolpathEdges edges = canvas::buildToolpathEdges(op->toolpath);
            if (edges.feedEdges > 0) {
                opencascade::handle<AIS_Shape> feed = new AIS_Shape(edges.feed);
                canvas::setAISObjectAspects(feed, Quantity_Color(Quantity_NOC_CYAN1), Aspect_TOL_SOLID, 2.0);
                // Shown only: a face, edge or vertex pick must reach the
                // body beneath the path.
                displayUnselectable(feed);
                m_toolpathShapes.push_back(feed);
            }
            if (edges.rapidEdges > 0 && m_showRapidMoves) {
                opencascade::handle<AIS_Shape> rapid = new AIS_Shape(edges.rapid);
                canvas::setAISObjectAspects(rapid, Quantity_Color(0.85, 0.65, 0.15, Quantity_TOC_RGB), Aspect_TOL_SOLID,
                                            1.0);
                displayUnselectable(rapid);
                m_toolpathShapes.push_back(rapid);
            }
        } catch (const Standard_Failure& failure) {
            vortak::core::Logger::instance().warning(
                std::string("Cannot display a toolpath: ") +
                (failure.GetMessageString() ? failure.GetMessageString() : "CAD geometry construction failed"));
        }
    }
    triggerUpdate();
    // A rebuild while a backplot runs must not lose its cutter.
    if (!m_backplotToolShape.IsNull() && !m_context->IsDisplayed(m_backplotToolShape))
        m_context->Display(m_backplotToolShape, false);
    m_context->UpdateCurrentViewer();
}

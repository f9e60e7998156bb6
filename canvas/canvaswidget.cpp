#include "canvas/canvaswidget.h"

#include <utility>

#include <Standard_Failure.hxx>

#include "document/levelsmanager.h"
#include "services/logger.h"

CanvasWidget::CanvasWidget(QWidget* parent)
    : QWidget(parent),
      // The shared pointer is the document's one owner: a QObject parent
      // would delete it under anyone still holding it.
      m_document(std::make_shared<core::CadCamDocument>())
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_NativeWindow);
    connectUndoStack();
    // Level visibility and counts decide which solids offer snap points.
    connect(geom::LevelsManager::instance(), &geom::LevelsManager::levelsChanged, this,
            &CanvasWidget::rebuildSolidSnapEntities);
    setTool(Tool_Select);
}

CanvasWidget::~CanvasWidget()
{
    // Nothing is drawn from here on: a tool that asks the viewer to redraw as
    // it goes (a face highlight taken off) would draw into a window already
    // going away, and the GL driver writes past a buffer of no size.
    if (!m_viewer.IsNull() && !m_view.IsNull()) {
        try {
            m_viewer->SetViewOff(m_view);
        } catch (const Standard_Failure&) {
        }
    }
    m_activeTool.reset();
    // Presentations go before the context, view, viewer, driver and display
    // connection that made them.
    removeAllPresentations();
    releaseView();
}

void CanvasWidget::setDocument(std::shared_ptr<core::CadCamDocument> document)
{
    if (!document) {
        vortak::core::Logger::instance().warning("The canvas was given no document; it keeps its own");
        return;
    }
    if (document == m_document)
        return;
    clear2DAISVisuals();
    removeCamPresentations();
    if (!m_context.IsNull()) {
        for (ImportedSolidBody& body : m_document->getSolids()) {
            if (!body.aisShape.IsNull())
                m_context->Remove(body.aisShape, false);
        }
    }
    m_document = std::move(document);
    connectUndoStack();
    m_orderedChainIndices.clear();
    m_hoveredEntity = -1;
    m_visualStates.clear();
    m_displayStale = true;
    triggerUpdate();
}

void CanvasWidget::removeAllPresentations()
{
    if (!m_context.IsNull()) {
        for (auto& [index, object] : m_aisEntities)
            m_context->Remove(object, false);
        for (auto& [index, object] : m_aisTextLabels)
            m_context->Remove(object, false);
        for (auto& object : m_previewObjects)
            m_context->Remove(object, false);
        if (!m_snapMarker.IsNull())
            m_context->Remove(m_snapMarker, false);
        for (auto& axis : m_axisShapes)
            if (!axis.IsNull())
                m_context->Remove(axis, false);
        for (auto& label : m_axisLabels)
            if (!label.IsNull())
                m_context->Remove(label, false);
        removeCamPresentations();
        removeBackplotObjects();
        for (ImportedSolidBody& body : m_document->getSolids()) {
            if (!body.aisShape.IsNull()) {
                m_context->Remove(body.aisShape, false);
                // The document may outlive this context; its bodies must not
                // keep presentations of a dead viewer.
                body.aisShape.Nullify();
            }
        }
    }
    m_aisEntities.clear();
    m_aisTextLabels.clear();
    m_previewObjects.clear();
    m_snapMarker.Nullify();
    for (auto& axis : m_axisShapes)
        axis.Nullify();
    for (auto& label : m_axisLabels)
        label.Nullify();
}

#include "canvas/canvaswidget.h"

#include <set>

#include <QUndoStack>

#include "canvas/canvassnapshotcommand.h"
#include "canvas/entitypresentation.h"
#include "geometry/chain.h"

CanvasWidget::UndoState CanvasWidget::captureUndoState() const
{
    UndoState state;
    state.entities = m_document->getEntities();
    const std::vector<ImportedSolidBody>& solids = m_document->getSolids();
    state.solids.reserve(solids.size());
    for (const ImportedSolidBody& body : solids)
        state.solids.push_back({body.shape, body.level, body.name});
    return state;
}

void CanvasWidget::pushUndoState()
{
    pushSnapshotStep();
}

std::uint64_t CanvasWidget::pushSnapshotStep()
{
    UndoState state = captureUndoState();
    validateCamOperationsGeometry();
    auto* command = new CanvasSnapshotCommand(this, std::move(state));
    const std::uint64_t serial = command->serial();
    // Pushing makes the stack unclean, which marks the document modified;
    // undoRedoStateChanged follows the stack's index.
    m_document->pushCommand(command);
    return serial;
}

CanvasWidget::AppendedStep CanvasWidget::appendModelEntitiesAsStep(std::vector<geom::Entity> entities)
{
    AppendedStep step;
    step.step = pushSnapshotStep();
    step.first = getEntities().size();
    addModelEntities(std::move(entities));
    step.entities.assign(getEntities().begin() + static_cast<std::ptrdiff_t>(step.first), getEntities().end());
    return step;
}

void CanvasWidget::takeBackAppended(const std::vector<AppendedStep>& steps)
{
    QUndoStack* stack = m_document->getUndoStack();
    if (!stack || steps.empty())
        return;
    std::set<std::uint64_t> serials;
    for (const AppendedStep& step : steps)
        serials.insert(step.step);
    const auto serialAt = [stack](int i) -> std::uint64_t {
        const auto* command = dynamic_cast<const CanvasSnapshotCommand*>(stack->command(i));
        return command ? command->serial() : 0;
    };
    std::set<std::uint64_t> inEffect;
    for (int i = 0; i < stack->index(); ++i)
        if (serials.count(serialAt(i)))
            inEffect.insert(serialAt(i));

    // Only a step still in effect has its entities in the drawing, and only
    // where it put them: anything else there is not its own.
    const std::vector<geom::Entity>& entities = getEntities();
    std::vector<std::size_t> erase;
    for (const AppendedStep& step : steps) {
        if (!inEffect.count(step.step) || step.first + step.entities.size() > entities.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < step.entities.size() && same; ++k)
            same = geom::areEntitiesEqual(entities[step.first + k], step.entities[k]);
        for (std::size_t k = 0; same && k < step.entities.size(); ++k)
            erase.push_back(step.first + k);
    }
    if (!erase.empty()) {
        eraseEntities(erase);
        validateCamOperationsGeometry();
        updateLevelCounts();
        triggerUpdate();
    }

    // An obsolete step leaves the stack on the next undo or redo without
    // being run; the clean state and with it the modified flag come back.
    while (stack->index() < stack->count() && serials.count(serialAt(stack->index()))) {
        const_cast<QUndoCommand*>(stack->command(stack->index()))->setObsolete(true);
        stack->redo();
    }
    while (stack->index() > 0 && serials.count(serialAt(stack->index() - 1))) {
        const_cast<QUndoCommand*>(stack->command(stack->index() - 1))->setObsolete(true);
        stack->undo();
    }
}

void CanvasWidget::pushCommand(QUndoCommand* command)
{
    if (!command)
        return;
    m_document->pushCommand(command);
}

bool CanvasWidget::canUndo() const
{
    const QUndoStack* stack = m_document->getUndoStack();
    return stack && stack->canUndo();
}

bool CanvasWidget::canRedo() const
{
    const QUndoStack* stack = m_document->getUndoStack();
    return stack && stack->canRedo();
}

void CanvasWidget::connectUndoStack()
{
    disconnect(m_undoIndexConnection);
    if (QUndoStack* stack = m_document->getUndoStack())
        m_undoIndexConnection =
            connect(stack, &QUndoStack::indexChanged, this, [this](int) { emit undoRedoStateChanged(); });
}

namespace {

// Runs one step of the stack and drops presentations of bodies the step took
// out of the list (a document command restores bodies without the canvas).
template <typename Step>
void stepStack(CanvasWidget* canvas, core::CadCamDocument* document, Step step)
{
    std::vector<opencascade::handle<AIS_Shape>> handles;
    for (const ImportedSolidBody& body : document->getSolids())
        if (!body.aisShape.IsNull())
            handles.push_back(body.aisShape);
    step();
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return;
    std::set<const AIS_Shape*> after;
    for (const ImportedSolidBody& body : document->getSolids())
        if (!body.aisShape.IsNull())
            after.insert(body.aisShape.get());
    for (const opencascade::handle<AIS_Shape>& shape : handles)
        if (!after.count(shape.get()))
            context->Remove(shape, false);
}

} // namespace

void CanvasWidget::undo()
{
    QUndoStack* stack = m_document->getUndoStack();
    if (!stack || !stack->canUndo())
        return;
    m_inUndoStep = true;
    stepStack(this, m_document.get(), [stack] { stack->undo(); });
    m_inUndoStep = false;
    refreshAfterUndo();
}

void CanvasWidget::redo()
{
    QUndoStack* stack = m_document->getUndoStack();
    if (!stack || !stack->canRedo())
        return;
    m_inUndoStep = true;
    stepStack(this, m_document.get(), [stack] { stack->redo(); });
    m_inUndoStep = false;
    refreshAfterUndo();
}

void CanvasWidget::restoreUndoState(const UndoState& state)
{
    {
        core::CadCamDocument::CommandScope scope(m_document.get());
        m_document->getEntities() = state.entities;
        restoreSolidsState(state.solids);
    }
    // Undo and redo refresh once after the step; a step run on the stack
    // directly refreshes here.
    if (!m_inUndoStep)
        refreshAfterUndo();
}

void CanvasWidget::restoreSolidsState(const std::vector<SolidBodyState>& states)
{
    if (!m_context.IsNull())
        for (const ImportedSolidBody& body : getImportedSolids())
            if (!body.aisShape.IsNull())
                m_context->Remove(body.aisShape, false);
    std::vector<ImportedSolidBody> bodies;
    bodies.reserve(states.size());
    for (const SolidBodyState& state : states) {
        ImportedSolidBody body;
        body.shape = state.shape;
        body.level = state.level;
        body.name = state.name;
        presentRestoredBody(body);
        bodies.push_back(std::move(body));
    }
    changeBodies([this, &bodies] {
        core::CadCamDocument::CommandScope scope(m_document.get());
        m_document->setSolids(bodies);
    });
    if (getImportedSolids().empty())
        m_nativeImportedShape.Nullify();
    rebuildSolidSnapEntities();
    // The workpiece's roles may have come back with the bodies: so does their look.
    updateWorkpieceVisuals();
    if (!m_context.IsNull())
        m_context->UpdateCurrentViewer();
}

void CanvasWidget::refreshAfterUndo()
{
    // The list may have another length now: indices kept from before name
    // other entities.
    m_orderedChainIndices.clear();
    m_hoveredEntity = -1;
    m_visualStates.clear();
    m_displayStale = true;
    validateCamOperationsGeometry();
    // The step may have brought back what a flagged operation's chains name;
    // the list is shown again either way, so no row keeps a stale flag.
    if (clearMatchedGeometryFlags())
        updateToolpathAIS();
    if (!getCamOperations().empty())
        emit camOperationsLoaded(getCamOperations());
    emit selectionChanged();
    updateLevelCounts();
    triggerUpdate();
}

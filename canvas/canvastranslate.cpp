/*
 * Moves the whole model by an offset as one undoable step: drawing, bodies, imported compound, CAM
 * operations and stock. translateAll captures the current state, shifts a copy of it, and pushes a
 * command holding both. Undo and redo then go through applyWholeModelState, which writes one side
 * back and refreshes the display. Since the states are absolute snapshots, repeated undo and redo
 * add no rounding drift.
 */
#include "canvas/canvaswidget.h"

#include <cmath>

#include <QPointer>
#include <QUndoCommand>

#include <BRepBuilderAPI_Transform.hxx>
#include <Standard_Failure.hxx>
#include <gp_Trsf.hxx>

#include "cam/model/chainoperations.h"
#include "canvas/operationstate.h"
#include "services/logger.h"

namespace {

void translateEntity(geom::Entity& entity, double dx, double dy, double dz)
{
    std::visit([&](auto& e) { e.translate(dx, dy, dz); }, entity);
}

} // namespace

namespace canvas {

// Copies the parts of an operation that a move changes. The operation must not be null, as it is
// dereferenced unchecked.
OperationState captureOperation(const std::shared_ptr<cam::Operation>& op)
{
    OperationState state;
    state.operation = op;
    state.geometry = op->geometry;
    state.chains = op->chains;
    state.toolpath = op->toolpath;
    state.isDirty = op->isDirty;
    if (const auto* thread = dynamic_cast<const cam::ThreadOperation*>(op.get())) {
        // Thread and drill operations keep their hole positions under different members; both
        // travel in state.holes, and writeOperation sorts them out again by the same casts.
        state.holes = thread->holeCenters;
        state.center = thread->center;
    } else if (const auto* drill = dynamic_cast<const cam::DrillOperation*>(op.get())) {
        state.holes = drill->holePoints;
    }
    return state;
}

void writeOperation(const OperationState& state)
{
    // The state does not keep its operation alive; if the operation is gone by the time of an undo
    // or redo, it is skipped.
    const std::shared_ptr<cam::Operation> op = state.operation.lock();
    if (!op)
        return;
    op->geometry = state.geometry;
    op->chains = state.chains;
    op->toolpath = state.toolpath;
    op->isDirty = state.isDirty;
    if (auto* thread = dynamic_cast<cam::ThreadOperation*>(op.get())) {
        thread->holeCenters = state.holes;
        thread->center = state.center;
    } else if (auto* drill = dynamic_cast<cam::DrillOperation*>(op.get())) {
        drill->holePoints = state.holes;
    }
}

void translateOperation(OperationState& state, double dx, double dy, double dz)
{
    for (geom::Entity& entity : state.geometry)
        translateEntity(entity, dx, dy, dz);
    for (geom::GeometryChain& chain : state.chains)
        for (geom::ChainElement& element : chain.elements)
            translateEntity(element.entity, dx, dy, dz);
    for (cam::ToolpathMove& move : state.toolpath) {
        move.position = cam::MovePoint(move.position.x + dx, move.position.y + dy, move.position.z + dz);
        // The centre is an absolute position and moves with the end point, which keeps the radius.
        // With dx = 5, an end at x = 10 and a centre at x = 7 become 15 and 12, still 3 apart. On
        // moves that are not arcs the centre is left alone.
        if (move.isArc)
            move.center = cam::MovePoint(move.center.x + dx, move.center.y + dy, move.center.z + dz);
    }
    for (geom::Point& hole : state.holes)
        hole = geom::Point(hole.x + dx, hole.y + dy, hole.z + dz);
    // Shifted for any kind of operation, but writeOperation hands it back only to threads.
    state.center = geom::Point(state.center.x + dx, state.center.y + dy, state.center.z + dz);
    // Set on the moved side only; the side captured before the move keeps its own flag, so undo
    // restores that too.
    state.isDirty = true;
}

} // namespace canvas

using canvas::OperationState;
using canvas::captureOperation;
using canvas::translateOperation;
using canvas::writeOperation;

// Everything one whole-model move changed, both sides, so one undo step
// brings operations and stock back together with the drawing.
struct WholeModelState {
    CanvasWidget::UndoState drawing;
    TopoDS_Shape importedCompound;
    // Entries find their operation by reference, not by position, so reordering the operations
    // list does not mix them up.
    std::vector<OperationState> operations;
    cam::Stock stock;
};

namespace {

class WholeModelMoveCommand : public QUndoCommand {
public:
    WholeModelMoveCommand(CanvasWidget* canvas, WholeModelState before, WholeModelState after)
        : m_canvas(canvas), m_before(std::move(before)), m_after(std::move(after))
    {
        setText(QStringLiteral("Move Model"));
    }
    void undo() override { apply(m_before); }
    void redo() override { apply(m_after); }

private:
    void apply(const WholeModelState& state)
    {
        // The QPointer turns null when the canvas is destroyed, so a command left on the stack
        // then does nothing.
        if (m_canvas)
            m_canvas->applyWholeModelState(state);
    }

    QPointer<CanvasWidget> m_canvas;
    WholeModelState m_before;
    WholeModelState m_after;
};

} // namespace

void CanvasWidget::applyWholeModelState(const WholeModelState& state)
{
    {
        core::CadCamDocument::CommandScope scope(m_document.get());
        m_document->getEntities() = state.drawing.entities;
        restoreSolidsState(state.drawing.solids);
        // Must follow restoreSolidsState, which clears the imported shape when the restored body
        // list is empty.
        m_nativeImportedShape = state.importedCompound;
        for (const OperationState& op : state.operations)
            writeOperation(op);
        m_document->setOperations(getCamOperations());
        m_document->setStock(state.stock);
    }
    // Indices and visual states kept from before may not fit the replaced entity list, so they are
    // dropped before the display is rebuilt.
    m_orderedChainIndices.clear();
    m_hoveredEntity = -1;
    m_visualStates.clear();
    m_displayStale = true;
    updateStockVisuals();
    updateToolpathAIS();
    updateLevelCounts();
    if (!m_context.IsNull())
        m_context->UpdateCurrentViewer();
    triggerUpdate();
    emit camOperationsLoaded(getCamOperations());
}

void CanvasWidget::translateAll(double dx, double dy, double dz)
{
    // A NaN or infinite offset would spoil every coordinate it is added to, so it is refused
    // before anything is captured.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz))
        return;
    // Runs ahead of the capture, so that the undo side holds the operations as validation leaves
    // them.
    validateCamOperationsGeometry();
    WholeModelState before;
    before.drawing = captureUndoState();
    before.importedCompound = m_nativeImportedShape;
    before.stock = getStock();
    // Transform operations are left out, so neither undo nor redo writes to them through this
    // state.
    for (const std::shared_ptr<cam::Operation>& op : getCamOperations())
        if (op && op->type != cam::OperationType::Transform)
            before.operations.push_back(captureOperation(op));

    // Everything is moved aside first: a transform OCCT refuses leaves the
    // model as it was.
    WholeModelState after = before;
    for (geom::Entity& entity : after.drawing.entities)
        translateEntity(entity, dx, dy, dz);
    if (!after.drawing.solids.empty()) {
        gp_Trsf move;
        move.SetTranslation(gp_Vec(dx, dy, dz));
        try {
            // With copying off, OCCT expresses a pure translation as a new location on the shape,
            // so the body shares its geometry with the one on the undo side.
            for (SolidBodyState& body : after.drawing.solids)
                if (!body.shape.IsNull())
                    body.shape = BRepBuilderAPI_Transform(body.shape, move, false).Shape();
            if (!after.importedCompound.IsNull())
                after.importedCompound = BRepBuilderAPI_Transform(after.importedCompound, move, false).Shape();
        } catch (const Standard_Failure& failure) {
            vortak::core::Logger::instance().warning(
                std::string("Cannot move the model: ") +
                (failure.GetMessageString() ? failure.GetMessageString() : "CAD geometry construction failed"));
            // Leaves before the push: only the local copy was touched, and no undo step appears.
            return;
        }
    }
    for (OperationState& op : after.operations)
        translateOperation(op, dx, dy, dz);
    after.stock.xOrigin += dx;
    after.stock.yOrigin += dy;
    after.stock.zOrigin += dz;
    // Pushing runs the first redo, which applies the moved state.
    m_document->pushCommand(new WholeModelMoveCommand(this, std::move(before), std::move(after)));
    rebuildSolidSnapEntities();
}

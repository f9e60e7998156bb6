// The translate tool's commit: moves or copies what the tool set up.
#include "tools/edit/translatetool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUndoCommand>

#include <Standard_Failure.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/operationstate.h"
#include "document/solidreferences.h"
#include "geometry/chain.h"
#include "services/logger.h"
#include "tools/edit/rotaterules.h"
#include "tools/edit/solidtransform.h"

namespace {

// A move of the drawing together with the operations it carried along:
// pushed after the snapshot and before the move, so its first redo does
// nothing; undo and redo swap the drawing and write the operations' side.
class MoveWithOperationsCommand : public QUndoCommand {
public:
    // The document is kept as a plain pointer that is compared but not dereferenced, so apply()
    // can tell whether the canvas still shows the document the command was made for.
    MoveWithOperationsCommand(CanvasWidget* canvas, CanvasWidget::UndoState drawing,
                              std::vector<canvas::OperationState> before, std::vector<canvas::OperationState> after)
        : QUndoCommand(QCoreApplication::translate("CanvasWidget", "Drawing Edit")), m_canvas(canvas),
          m_document(canvas->getDocument().get()), m_drawing(std::move(drawing)), m_before(std::move(before)),
          m_after(std::move(after))
    {
    }
    void undo() override { apply(m_before); }
    void redo() override
    {
        // QUndoStack calls redo() as soon as a command is pushed, when applyInPlace() has yet to
        // make the move itself.
        if (m_firstRedoPending) {
            m_firstRedoPending = false;
            return;
        }
        apply(m_after);
    }

private:
    void apply(const std::vector<canvas::OperationState>& operations)
    {
        // The canvas pointer turns null when the canvas is destroyed. A command that outlived its
        // canvas or document changes nothing.
        if (!m_canvas || m_canvas->getDocument().get() != m_document)
            return;
        // Operations first: the drawing's restore checks them against it.
        for (const canvas::OperationState& state : operations)
            canvas::writeOperation(state);
        // Captured before the restore, so the one stored drawing alternates: after an undo it
        // holds the moved drawing, which the next redo puts back, and so on.
        CanvasWidget::UndoState current = m_canvas->captureUndoState();
        m_canvas->restoreUndoState(m_drawing);
        m_drawing = std::move(current);
        if (operations.empty())
            return;
        {
            // The restored operation states live in the canvas's operations; this carries them to
            // the document before the toolpaths are redrawn and listeners are told.
            core::CadCamDocument::CommandScope scope(m_canvas->getDocument().get());
            m_canvas->getDocument()->setOperations(m_canvas->getCamOperations());
        }
        m_canvas->updateToolpathAIS();
        emit m_canvas->camOperationsLoaded(m_canvas->getCamOperations());
    }

    QPointer<CanvasWidget> m_canvas;
    const core::CadCamDocument* m_document;
    CanvasWidget::UndoState m_drawing;
    std::vector<canvas::OperationState> m_before;
    std::vector<canvas::OperationState> m_after;
    bool m_firstRedoPending = true;
};

// One matching entity is enough: an operation with ten chain elements follows as a whole when one
// of them is moved. The comparison needs the entities as they were before the move, so it has to
// run before anything is transformed.
bool follows(const cam::Operation& op, const std::vector<geom::Entity>& moved)
{
    for (const geom::GeometryChain& chain : op.chains)
        for (const geom::ChainElement& element : chain.elements)
            for (const geom::Entity& entity : moved)
                if (geom::areEntitiesEqual(element.entity, entity))
                    return true;
    for (const geom::Entity& g : op.geometry)
        for (const geom::Entity& entity : moved)
            if (geom::areEntitiesEqual(g, entity))
                return true;
    return false;
}

// A 3D chain picked on a moved body's edges goes where the body goes.
bool followsBodies(const cam::Operation& op, const std::vector<TopoDS_Shape>& bodies)
{
    if (op.type != cam::OperationType::Contour3D)
        return false;
    for (const TopoDS_Shape& body : bodies)
        if (core::chainsOnEdges(op.chains, body))
            return true;
    return false;
}

// Looks at chains only, not at the loose geometry that follows() also checks. The operations must
// not be null; applyInPlace() skips null ones before it fills the list.
bool inChains(const geom::Entity& entity, const std::vector<std::shared_ptr<cam::Operation>>& ops)
{
    for (const std::shared_ptr<cam::Operation>& op : ops)
        for (const geom::GeometryChain& chain : op->chains)
            for (const geom::ChainElement& element : chain.elements)
                if (geom::areEntitiesEqual(element.entity, entity))
                    return true;
    return false;
}

// The factor k spaces out copies: with dx = 10 the third copy moves by 30. A plain move uses k =
// 1.
gp_Trsf translation(double k, double dx, double dy, double dz)
{
    gp_Trsf move;
    move.SetTranslation(gp_Vec(k * dx, k * dy, k * dz));
    return move;
}

} // namespace

void TranslateTool::applyMove()
{
    // Steps 3 and 4 are a running drag and a set offset. In the other steps there is no offset to
    // commit, so Finish does nothing.
    if (m_step != 3 && m_step != 4)
        return;
    // A button slot: nothing of the kernel may leave it.
    try {
        if (m_isCopy)
            applyCopies();
        else
            applyInPlace();
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().error(std::string("Translate failed: ") +
                                               (failure.GetMessageString() ? failure.GetMessageString() : ""));
    } catch (const std::exception& failure) {
        vortak::core::Logger::instance().error(std::string("Translate failed: ") + failure.what());
    }
}

void TranslateTool::applyCopies()
{
    // The indices were stored at selection time, so they are checked again against the current
    // bodies.
    const std::vector<int> indices =
        m_hasSelectedSolids ? edit::validSolidIndices(canvas, m_selectedSolidIndices) : std::vector<int>();
    // Copies of the first body first, in order of k.
    std::vector<edit::BodyTransform> jobs;
    // Bodies 0 and 4 with two copies give the jobs (0, k=1), (0, k=2), (4, k=1), (4, k=2). The
    // naming loop below depends on this order.
    for (int index : indices)
        for (int k = 1; k <= m_copyCount; ++k)
            jobs.push_back({index, translation(k, m_deltaX, m_deltaY, m_deltaZ)});
    std::vector<TopoDS_Shape> shapes;
    // Runs ahead of every change, so after a cancel or failure the preview and the tool's state
    // are still there to go on with.
    if (!edit::transformBodies(canvas, jobs, shapes, tr("Translate")))
        return;

    clearSolidCopyPreview();
    canvas->clearSelectedEntitiesTransformations();
    // Taken after the previews are gone and before the first body is added, so one undo removes
    // both bodies and entities.
    canvas->pushUndoState();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Looked up anew in each pass, because addBodyCopy() extends this list and may move its
        // elements. Copies go to the end, so the job indices stay right.
        const ImportedSolidBody& source = canvas->getImportedSolids()[jobs[i].index];
        // Recovers k from the job order: with two copies, i = 0, 1, 2, 3 gives k = 1, 2, 1, 2.
        // Jobs exist only when the count is at least 1, so the division is never by zero.
        const int k = static_cast<int>(i % static_cast<std::size_t>(m_copyCount)) + 1;
        edit::addBodyCopy(canvas, jobs[i].index, shapes[i], source.level, source.name + "_Copy" + std::to_string(k));
    }
    std::vector<geom::Entity> copies;
    copies.reserve(m_selectedEntities.size() * m_copyCount);
    for (int k = 1; k <= m_copyCount; ++k) {
        const gp_Trsf move = translation(k, m_deltaX, m_deltaY, m_deltaZ);
        // Taken by value, so each copy starts from the original and the offsets do not add up from
        // copy to copy.
        for (geom::Entity entity : m_selectedEntities) {
            std::visit([&move](auto& e) { e.applyTransform(move); }, entity);
            edit::deselect(entity);
            copies.push_back(std::move(entity));
        }
    }
    canvas->addModelEntities(std::move(copies));

    finishCommit(!indices.empty());
}

void TranslateTool::applyInPlace()
{
    const std::vector<int> indices =
        m_hasSelectedSolids ? edit::validSolidIndices(canvas, m_selectedSolidIndices) : std::vector<int>();
    std::vector<edit::BodyTransform> jobs;
    for (int index : indices)
        jobs.push_back({index, translation(1, m_deltaX, m_deltaY, m_deltaZ)});
    std::vector<TopoDS_Shape> shapes;
    // The bodies' shapes are ready, or the method leaves, before the drawing or an operation is
    // touched.
    if (!edit::transformBodies(canvas, jobs, shapes, tr("Translate")))
        return;

    clearSolidCopyPreview();
    canvas->clearSelectedEntitiesTransformations();
    // One undo step for the drawing, the bodies and every operation that
    // follows the move.
    canvas->validateCamOperationsGeometry();
    // Copies of the selected entities at their old place; follows() compares operations with them.
    std::vector<geom::Entity> moved;
    for (const geom::Entity& entity : canvas->getEntities())
        if (edit::readSelection(entity))
            moved.push_back(entity);
    // The old shapes are kept for the same reason: chains still lie on the edges of the unmoved
    // bodies.
    std::vector<TopoDS_Shape> movedBodies;
    for (int index : indices)
        movedBodies.push_back(canvas->getImportedSolids()[index].shape);
    std::vector<canvas::OperationState> before;
    std::vector<canvas::OperationState> after;
    std::vector<std::shared_ptr<cam::Operation>> withBodies;
    for (const std::shared_ptr<cam::Operation>& op : canvas->getCamOperations()) {
        if (!op)
            continue;
        const bool withDrawing = follows(*op, moved);
        // Bodies are tested only when the drawing did not match, so an operation tied to both is
        // listed, and translated, once.
        const bool onBodies = !withDrawing && followsBodies(*op, movedBodies);
        if (!withDrawing && !onBodies)
            continue;
        if (onBodies)
            withBodies.push_back(op);
        before.push_back(canvas::captureOperation(op));
        // The shifted state is made on a copy; the operation itself changes when `after` is
        // written below.
        after.push_back(before.back());
        canvas::translateOperation(after.back(), m_deltaX, m_deltaY, m_deltaZ);
    }
    // The drawing is captured here while still unmoved, so the command must be pushed before the
    // transforms that follow.
    canvas->pushCommand(new MoveWithOperationsCommand(canvas, canvas->captureUndoState(), before, after));

    // The lines such a pick put into the drawing go along with its chain.
    const gp_Trsf move = translation(1, m_deltaX, m_deltaY, m_deltaZ);
    for (geom::Entity& entity : canvas->getEntities())
        if (edit::readSelection(entity) || (!withBodies.empty() && inChains(entity, withBodies)))
            std::visit([&move](auto& e) { e.applyTransform(move); }, entity);
    edit::replaceBodies(canvas, indices, shapes);
    // The operations get their shifted states once drawing and bodies stand at the new place;
    // toolpaths are then redrawn only if an operation followed.
    for (const canvas::OperationState& state : after)
        canvas::writeOperation(state);
    if (!after.empty()) {
        canvas->updateToolpathAIS();
        emit canvas->camOperationsLoaded(canvas->getCamOperations());
    }

    finishCommit(!indices.empty());
}

// The common end of both commits. The order matters at the close: selection, hover and bodies are
// settled before toolFinished() tells listeners that the tool is done.
void TranslateTool::finishCommit(bool bodiesChanged)
{
    for (geom::Entity& entity : canvas->getEntities())
        edit::deselect(entity);
    m_selectedEntities.clear();
    canvas->clearChainingArrows();
    canvas->rebuildSolidSnapEntities();
    if (bodiesChanged) {
        canvas->updateStockVisuals();
        canvas->setCamOperations(canvas->getCamOperations());
    }
    canvas->emitSelectionChanged();
    // The hover of the selection step would outlive the tool.
    canvas->setHoveredEntity(-1);
    canvas->triggerUpdate();
    emit toolFinished();
}

/*
 * Applies and reverts document edits for the undo stack. QUndoStack calls redo when a command is
 * pushed, so the add and remove commands make their edit at that moment, while the snapshot
 * command expects it to be done already. Each command does nothing without a document, makes its
 * change inside a CommandScope and then runs the optional callback. State needed for the way back
 * is captured in the constructors or, for an added entity, during redo.
 */
#include "document/commands.h"

#include <QCoreApplication>

#include "document/document.h"

namespace core {

namespace {

// The text is looked up at run time under the fixed context "core::Commands", so translations must
// be filed under that context.
QString commandText(const char* text)
{
    return QCoreApplication::translate("core::Commands", text);
}

} // namespace

// Copies all four lists, so later changes to the caller's vectors do not reach the command.
DocumentSnapshotCommand::DocumentSnapshotCommand(CadCamDocument* document_,
                                                 const std::vector<geom::Entity>& beforeEntities_,
                                                 const std::vector<ImportedSolidBody>& beforeSolids_,
                                                 const std::vector<geom::Entity>& afterEntities_,
                                                 const std::vector<ImportedSolidBody>& afterSolids_,
                                                 std::function<void()> callback_, const QString& text,
                                                 QUndoCommand* parent)
    : QUndoCommand(text, parent),
      document(document_),
      beforeEntities(beforeEntities_),
      beforeSolids(beforeSolids_),
      afterEntities(afterEntities_),
      afterSolids(afterSolids_),
      callback(std::move(callback_))
{
}

DocumentSnapshotCommand::~DocumentSnapshotCommand() = default;

void DocumentSnapshotCommand::redo()
{
    if (!document)
        return;
    // The push itself triggers this first call. The edit is already in the document, so the call
    // only clears the flag and skips the callback too.
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    CadCamDocument::CommandScope scope(document);
    // Entities and solids are both replaced before the callback runs, so it sees a matching pair.
    document->setEntities(afterEntities);
    document->setSolids(afterSolids);
    if (callback)
        callback();
}

void DocumentSnapshotCommand::undo()
{
    if (!document)
        return;
    CadCamDocument::CommandScope scope(document);
    document->setEntities(beforeEntities);
    document->setSolids(beforeSolids);
    if (callback)
        callback();
}

AddEntityCommand::AddEntityCommand(CadCamDocument* document_, const geom::Entity& entity_,
                                   std::function<void()> callback_, QUndoCommand* parent)
    : QUndoCommand(commandText("Add Geometry"), parent),
      document(document_),
      entity(entity_),
      callback(std::move(callback_))
{
}

AddEntityCommand::~AddEntityCommand() = default;

void AddEntityCommand::redo()
{
    if (!document)
        return;
    CadCamDocument::CommandScope scope(document);
    document->addEntity(entity);
    // The new entity is taken to be the last one: with three entities before, the list holds four
    // and index becomes 3. It is worked out again on every redo.
    index = static_cast<int>(document->getEntities().size()) - 1;
    if (callback)
        callback();
}

void AddEntityCommand::undo()
{
    // The index is -1 until redo has run, and removal is by position, so an index outside the list
    // is refused.
    if (!document || index < 0 || index >= static_cast<int>(document->getEntities().size()))
        return;
    CadCamDocument::CommandScope scope(document);
    document->removeEntity(index);
    if (callback)
        callback();
}

RemoveEntityCommand::RemoveEntityCommand(CadCamDocument* document_, int index_, std::function<void()> callback_,
                                         QUndoCommand* parent)
    : QUndoCommand(commandText("Delete Geometry"), parent),
      document(document_),
      index(index_),
      removedEntity(geom::Point()),
      callback(std::move(callback_))
{
    // The copy has to be taken here, because the first redo removes the entity from the document.
    // The geom::Point above only gives the member a starting value.
    if (document && index >= 0 && index < static_cast<int>(document->getEntities().size()))
        removedEntity = document->getEntities()[index];
}

RemoveEntityCommand::~RemoveEntityCommand() = default;

void RemoveEntityCommand::redo()
{
    if (!document)
        return;
    CadCamDocument::CommandScope scope(document);
    document->removeEntity(index);
    if (callback)
        callback();
}

void RemoveEntityCommand::undo()
{
    // An index equal to the size is valid here: removing entry 3 of four leaves three, and undo
    // puts it back at position 3, the end.
    if (!document || index < 0 || index > static_cast<int>(document->getEntities().size()))
        return;
    CadCamDocument::CommandScope scope(document);
    auto& entities = document->getEntities();
    // Inserting directly into the list restores the old position, where addEntity would append.
    // The modified flag and the signal therefore have to be handled here.
    entities.insert(entities.begin() + index, removedEntity);
    document->setModified(true);
    emit document->entitiesChanged();
    if (callback)
        callback();
}

// The shared pointer keeps the operation alive while it is undone and out of the document, so redo
// can add the same object again.
AddOperationCommand::AddOperationCommand(CadCamDocument* document_, std::shared_ptr<cam::Operation> operation_,
                                         std::function<void()> callback_, QUndoCommand* parent)
    : QUndoCommand(commandText("Add Toolpath Operation"), parent),
      document(document_),
      operation(std::move(operation_)),
      callback(std::move(callback_))
{
}

AddOperationCommand::~AddOperationCommand() = default;

void AddOperationCommand::redo()
{
    if (!document || !operation)
        return;
    CadCamDocument::CommandScope scope(document);
    document->addOperation(operation);
    if (callback)
        callback();
}

void AddOperationCommand::undo()
{
    if (!document || !operation)
        return;
    CadCamDocument::CommandScope scope(document);
    // Removal goes by id, not position, so it still finds the operation if others were added or
    // reordered.
    document->removeOperation(operation->id);
    if (callback)
        callback();
}

RemoveOperationCommand::RemoveOperationCommand(CadCamDocument* document_, const QString& operationId_,
                                               std::function<void()> callback_, QUndoCommand* parent)
    : QUndoCommand(commandText("Delete Toolpath Operation"), parent),
      document(document_),
      operationId(operationId_),
      callback(std::move(callback_))
{
    if (!document)
        return;
    // Finds the operation while it is still listed and keeps both the object and its position for
    // undo. If the id is unknown, removedOperation stays null and undo returns at once.
    const auto& operations = document->getOperations();
    for (int i = 0; i < static_cast<int>(operations.size()); ++i) {
        if (operations[i]->id == operationId) {
            removedOperation = operations[i];
            index = i;
            break;
        }
    }
}

RemoveOperationCommand::~RemoveOperationCommand() = default;

void RemoveOperationCommand::redo()
{
    if (!document || operationId.isEmpty())
        return;
    CadCamDocument::CommandScope scope(document);
    document->removeOperation(operationId);
    if (callback)
        callback();
}

void RemoveOperationCommand::undo()
{
    if (!document || !removedOperation)
        return;
    CadCamDocument::CommandScope scope(document);
    auto& operations = document->getOperations();
    // Position equal to the size means the end of the list, as when the last operation was
    // removed.
    if (index >= 0 && index <= static_cast<int>(operations.size())) {
        operations.insert(operations.begin() + index, removedOperation);
        document->setModified(true);
        emit document->operationsChanged();
    }
    if (callback)
        callback();
}

} // namespace core

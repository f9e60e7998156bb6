/*
 * Declares undo commands that change a document's drawing and its operations. The snapshot command
 * swaps complete lists, while the others add or remove a single item and remember what is needed
 * to reverse that. They depend on the undo stack running them in strict order, because stored
 * positions are only right when the list is back in the state they were taken from.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QUndoCommand>

#include "cam/model/operation.h"
#include "geometry/geometry.h"
#include "geometry/importedsolidbody.h"

namespace core {

// The commands hold only a pointer to the document, so this header does not need its full
// definition.
class CadCamDocument;

// Whole-drawing snapshot: the entity and solid lists before and after one
// edit. It is pushed after the edit was applied, so its first redo does
// nothing. The callback runs after every applied undo or redo.
class DocumentSnapshotCommand : public QUndoCommand {
public:
    DocumentSnapshotCommand(CadCamDocument* document, const std::vector<geom::Entity>& beforeEntities,
                            const std::vector<ImportedSolidBody>& beforeSolids,
                            const std::vector<geom::Entity>& afterEntities,
                            const std::vector<ImportedSolidBody>& afterSolids, std::function<void()> callback,
                            const QString& text, QUndoCommand* parent = nullptr);
    ~DocumentSnapshotCommand() override;

    void undo() override;
    void redo() override;

private:
    // Not owned: the document must outlive every use of the command.
    CadCamDocument* document;
    std::vector<geom::Entity> beforeEntities;
    std::vector<ImportedSolidBody> beforeSolids;
    std::vector<geom::Entity> afterEntities;
    std::vector<ImportedSolidBody> afterSolids;
    std::function<void()> callback;
    // Cleared by the first redo and never set again, so later redos restore the after lists.
    bool firstRedoPending = true;
};

// Unlike the snapshot, this is pushed before the edit: the first redo adds the entity.
class AddEntityCommand : public QUndoCommand {
public:
    AddEntityCommand(CadCamDocument* document, const geom::Entity& entity, std::function<void()> callback,
                     QUndoCommand* parent = nullptr);
    ~AddEntityCommand() override;

    void undo() override;
    void redo() override;

private:
    CadCamDocument* document;
    geom::Entity entity;
    // Position of the added entity, set by redo; -1 before that, which makes undo do nothing.
    int index = -1;
    std::function<void()> callback;
};

// Removes by position and puts a stored copy back at the same place. Build it before the entity is
// removed, since the constructor takes the copy.
class RemoveEntityCommand : public QUndoCommand {
public:
    RemoveEntityCommand(CadCamDocument* document, int index, std::function<void()> callback,
                        QUndoCommand* parent = nullptr);
    ~RemoveEntityCommand() override;

    void undo() override;
    void redo() override;

private:
    CadCamDocument* document;
    int index;
    geom::Entity removedEntity;
    std::function<void()> callback;
};

class AddOperationCommand : public QUndoCommand {
public:
    AddOperationCommand(CadCamDocument* document, std::shared_ptr<cam::Operation> operation,
                        std::function<void()> callback, QUndoCommand* parent = nullptr);
    ~AddOperationCommand() override;

    void undo() override;
    void redo() override;

private:
    CadCamDocument* document;
    // Shared with the document, not copied, so undo and redo work on the same object.
    std::shared_ptr<cam::Operation> operation;
    std::function<void()> callback;
};

// Takes the operation by id and looks it up once, in the constructor, so it must be in the
// document by then.
class RemoveOperationCommand : public QUndoCommand {
public:
    RemoveOperationCommand(CadCamDocument* document, const QString& operationId, std::function<void()> callback,
                           QUndoCommand* parent = nullptr);
    ~RemoveOperationCommand() override;

    void undo() override;
    void redo() override;

private:
    CadCamDocument* document;
    QString operationId;
    std::shared_ptr<cam::Operation> removedOperation;
    // Place in the operation list at construction, or -1 if the id was not found.
    int index = -1;
    std::function<void()> callback;
};

} // namespace core

#pragma once

#include <memory>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "cam/model/operation.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"
#include "cam/model/workpiecemanager.h"
#include "document/deletedbodies.h"
#include "geometry/chain.h"
#include "geometry/geometry.h"
#include "geometry/importedsolidbody.h"

class QUndoCommand;
class QUndoStack;

namespace core {

// The project held in memory: drawing, solid bodies, CAM operations in
// program order, the project's tools, stock, workpiece and setup-sheet
// details, with its undo stack of whole-drawing snapshots. One document lives
// for the whole run; a new project or a load clears and refills it. The
// drawing levels live in geom::LevelsManager, which the document resets,
// saves and loads. GUI thread only.
class CadCamDocument : public QObject {
    Q_OBJECT
public:
    explicit CadCamDocument(QObject* parent = nullptr);
    ~CadCamDocument() override;

    // Undo commands hold one while they apply their change, so that their
    // setter calls do not count as changes made outside the undo stack.
    class CommandScope {
    public:
        explicit CommandScope(CadCamDocument* document);
        ~CommandScope();
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        CadCamDocument* m_document;
    };

    // Changes made through these references emit nothing and do not mark
    // the document modified.
    std::vector<geom::Entity>& getEntities() { return m_entities; }
    std::vector<ImportedSolidBody>& getSolids() { return m_solids; }
    std::vector<std::shared_ptr<cam::Operation>>& getOperations() { return m_operations; }
    std::vector<std::shared_ptr<cam::Tool>>& getDocumentTools() { return m_documentTools; }
    cam::WorkpieceManager& getWorkpiece() { return m_workpiece; }
    QUndoStack* getUndoStack() { return m_undoStack; }
    const cam::Stock& getStock() const { return m_stock; }
    bool isModified() const { return m_modified; }
    QString getFilePath() const { return m_filePath; }
    QJsonObject setupSheetDetails() const { return m_sheetDetails; }

    void setEntities(const std::vector<geom::Entity>& entities);
    void addEntity(const geom::Entity& entity);
    void removeEntity(int index);
    void clearEntities();
    std::vector<geom::Entity> getSelectedEntities() const;
    void clearSelectedEntities();

    // Replaces the bodies and follows every stored solid reference (part,
    // blank, check solids, face references) to its body; references to
    // bodies that are gone are dropped, and what no longer matches is
    // rebound or marked dirty.
    void setSolids(const std::vector<ImportedSolidBody>& solids);
    void addSolid(const ImportedSolidBody& solid);
    // Stored references follow their bodies as with setSolids.
    void removeSolid(int index);
    void clearSolids();

    void setOperations(const std::vector<std::shared_ptr<cam::Operation>>& operations);
    void addOperation(std::shared_ptr<cam::Operation> operation);
    bool removeOperation(const QString& id);
    std::shared_ptr<cam::Operation> getOperationById(const QString& id) const;
    void clearOperations();

    void setDocumentTools(const std::vector<std::shared_ptr<cam::Tool>>& tools);
    void addDocumentTool(std::shared_ptr<cam::Tool> tool);
    bool removeDocumentTool(const QString& id);
    std::shared_ptr<cam::Tool> getDocumentTool(const QString& id) const;

    void setSetupSheetDetails(const QJsonObject& details);
    void setStock(const cam::Stock& stock);
    void setWorkpiece(const cam::WorkpieceManager& workpiece);

    // Back to an empty project with the single default level.
    void clearAll();
    // False also forgets changes made outside the undo stack (a save, load
    // or clear); the flag otherwise follows the stack and those changes.
    void setModified(bool modified);
    void pushCommand(QUndoCommand* command);
    // A change of operations, tools, stock, workpiece or details; outside a
    // command it keeps the document modified until the next save. Callers
    // that edited an operation in place announce it here.
    void markChangedOutsideUndo();
    // An operation of the list changed in place (a generation committed its
    // toolpath): marks the project changed and announces the list, so
    // what shows the operation follows. Nothing for an operation the list
    // does not hold.
    void operationEdited(const std::shared_ptr<cam::Operation>& operation);

    // Writes the project atomically; false leaves the file and the document
    // as they were.
    bool saveToFile(const QString& path);
    // Replaces the project and the levels only when the whole file was
    // read; false leaves both untouched.
    bool loadFromFile(const QString& path);
    // The checks every project passes before it is loaded; on failure the
    // user message goes to `error` when given.
    static bool validateProjectFile(const QString& path, QString* error);
    // Drawing entities the last load skipped as damaged; the file keeps them
    // until the project is saved.
    int damagedEntityCount() const { return m_damagedEntities; }

    static QJsonArray serializeEntities(const std::vector<geom::Entity>& entities);
    // With `damaged`, records whose geometry is damaged (a coordinate, radius,
    // angle or direction that is no finite number, a coordinate beyond 1e9 mm,
    // a radius outside (1e-7, 1e9], a zero direction) are skipped and counted.
    static std::vector<geom::Entity> deserializeEntities(const QJsonArray& array, int* damaged = nullptr);
    static QJsonArray serializeChains(const std::vector<geom::GeometryChain>& chains);
    static std::vector<geom::GeometryChain> deserializeChains(const QJsonArray& array);

signals:
    void entityAdded(const geom::Entity& entity);
    void entityRemoved(int index);
    void entitiesChanged();
    void solidAdded(int index);
    void solidsChanged();
    void operationAdded(std::shared_ptr<cam::Operation> operation);
    void operationRemoved(const QString& id);
    void operationsChanged();
    void toolsChanged();
    void stockChanged(const cam::Stock& stock);
    void workpieceChanged(const cam::WorkpieceManager& workpiece);
    void documentModified(bool modified);
    void documentCleared();
    void documentLoaded();

private:
    // `map` gives each old body's new index, -1 when it is gone.
    void replaceSolids(const std::vector<ImportedSolidBody>& solids, const std::vector<int>& map);
    void revisitOperations();
    void applyModified(bool modified);
    void onCleanChanged(bool clean);

    QString m_filePath;
    int m_loadedFormatVersion = 1;
    int m_damagedEntities = 0;
    bool m_modified = false;
    std::vector<geom::Entity> m_entities;
    std::vector<ImportedSolidBody> m_solids;
    std::vector<std::shared_ptr<cam::Operation>> m_operations;
    std::vector<std::shared_ptr<cam::Tool>> m_documentTools;
    cam::Stock m_stock;
    cam::WorkpieceManager m_workpiece;
    QJsonObject m_sheetDetails;
    QUndoStack* m_undoStack = nullptr;
    // What the latest body deletions took, newest last, for their undo.
    std::vector<BodyRemoval> m_bodyRemovals;

    bool m_changedOutsideUndo = false;
    int m_commandDepth = 0;
};

} // namespace core

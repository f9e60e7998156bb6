/*
 * Holds the project in memory and changes it through setters that update the data, set the
 * modified flag and then emit Qt signals. Replacing or removing bodies runs through replaceSolids,
 * which renumbers the indices stored in the workpiece and the operations, restores what an undone
 * deletion took, and has revisitOperations rebuild the shapes that depend on them. The modified
 * flag combines two sources: the clean state of the undo stack, and m_changedOutsideUndo for edits
 * the stack does not cover. CommandScope raises a depth counter that keeps a command's own setter
 * calls out of that second source. The stock is held twice, in m_stock and in the workpiece, and
 * the setters keep both equal.
 */
#include "document/document.h"

#include <algorithm>
#include <exception>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <QList>
#include <QUndoStack>
#include <Standard_Failure.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/model/partsolids.h"
#include "cam/model/surfaceoperations.h"
#include "document/deletedbodies.h"
#include "document/levelsmanager.h"
#include "document/solidreferences.h"

namespace core {

namespace {

// Visibility is compared on top of the setup, so merely showing or hiding the stock counts as a
// change in setStock.
bool sameStock(const cam::Stock& a, const cam::Stock& b)
{
    return cam::sameStockSetup(a, b) && a.isVisible == b.isVisible;
}

// Compares position by position, so the same bodies in another order count as different. IsSame
// asks for the same underlying shape at the same location and ignores orientation; an equal but
// separately built solid does not match.
bool sameShapes(const std::vector<TopoDS_Shape>& a, const std::vector<TopoDS_Shape>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].IsSame(b[i]))
            return false;
    }
    return true;
}

// The shapes are compared by identity beside the JSON, so a workpiece with equal settings but a
// rebuilt body still counts as changed.
bool sameWorkpiece(const cam::WorkpieceManager& a, const cam::WorkpieceManager& b)
{
    return a.toJson() == b.toJson() && a.getPartShape().IsSame(b.getPartShape())
           && a.getBlankShape().IsSame(b.getBlankShape()) && sameShapes(a.getCheckShapes(), b.getCheckShapes())
           && a.getStock().solidLevelId == b.getStock().solidLevelId;
}

// The exact axis-aligned box of the part, without triangulation or tolerances.
void refitStock(cam::Stock& stock, const TopoDS_Shape& part)
{
    Bnd_Box box;
    try {
        BRepBndLib::AddOptimal(part, box, Standard_False, Standard_False);
    } catch (const Standard_Failure&) {
        // A failed or empty box leaves the stock exactly as it was, since its fields are written
        // only after both checks.
        return;
    }
    if (box.IsVoid())
        return;
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    stock.xLength = xmax - xmin;
    stock.yLength = ymax - ymin;
    stock.zLength = zmax - zmin;
    stock.zOrigin = zmin;
    // Method 2 places the origin at the centre in X and Y, the others at the minimum corner. For a
    // part from x 10 to 110 and y 0 to 60, method 2 gives origin (60, 30) and diameter 100, the
    // longer side; otherwise the origin is (10, 0). zOrigin is the bottom in both cases.
    if (stock.method == 2) {
        stock.xOrigin = (xmin + xmax) / 2.0;
        stock.yOrigin = (ymin + ymax) / 2.0;
        stock.diameter = std::max(stock.xLength, stock.yLength);
    } else {
        stock.xOrigin = xmin;
        stock.yOrigin = ymin;
    }
}

} // namespace

CadCamDocument::CommandScope::CommandScope(CadCamDocument* document) : m_document(document)
{
    // A counter rather than a flag, so that scopes can nest: the inner one ending leaves the outer
    // one in force. A null document makes the scope do nothing.
    if (m_document)
        ++m_document->m_commandDepth;
}

CadCamDocument::CommandScope::~CommandScope()
{
    if (m_document)
        --m_document->m_commandDepth;
}

CadCamDocument::CadCamDocument(QObject* parent) : QObject(parent), m_undoStack(new QUndoStack(this))
{
    // Only an empty stack takes a limit. It bounds every kind of command:
    // canvas edits, imports and scaling share the one history.
    m_undoStack->setUndoLimit(50);
    connect(m_undoStack, &QUndoStack::cleanChanged, this, &CadCamDocument::onCleanChanged);
}

CadCamDocument::~CadCamDocument() = default;

void CadCamDocument::setEntities(const std::vector<geom::Entity>& entities)
{
    m_entities = entities;
    setModified(true);
    emit entitiesChanged();
}

void CadCamDocument::addEntity(const geom::Entity& entity)
{
    m_entities.push_back(entity);
    setModified(true);
    emit entityAdded(m_entities.back());
    emit entitiesChanged();
}

void CadCamDocument::removeEntity(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entities.size()))
        return;
    m_entities.erase(m_entities.begin() + index);
    setModified(true);
    // The index is the position before the removal; entities behind it have already moved down by
    // one when slots run.
    emit entityRemoved(index);
    emit entitiesChanged();
}

void CadCamDocument::clearEntities()
{
    if (m_entities.empty())
        return;
    m_entities.clear();
    setModified(true);
    emit entitiesChanged();
}

std::vector<geom::Entity> CadCamDocument::getSelectedEntities() const
{
    std::vector<geom::Entity> selected;
    for (const geom::Entity& e : m_entities) {
        // The generic lambda needs a `selected` member in every entity type of the variant; a new
        // type without one will not compile here.
        if (std::visit([](const auto& v) { return v.selected; }, e))
            selected.push_back(e);
    }
    return selected;
}

void CadCamDocument::clearSelectedEntities()
{
    // Selection is not project data in this sense: the modified flag stays as it is, and one
    // signal covers however many entities were deselected.
    bool changed = false;
    for (geom::Entity& e : m_entities) {
        std::visit(
            [&changed](auto& v) {
                if (v.selected) {
                    v.selected = false;
                    changed = true;
                }
            },
            e);
    }
    if (changed)
        emit entitiesChanged();
}

void CadCamDocument::setSolids(const std::vector<ImportedSolidBody>& solids)
{
    // The map must be worked out while m_solids still holds the old list, because replaceSolids
    // overwrites it.
    const std::vector<int> map = followSolids(m_solids, solids);
    replaceSolids(solids, map);
}

void CadCamDocument::addSolid(const ImportedSolidBody& solid)
{
    // Appending leaves the existing positions alone, so no stored index needs renumbering.
    m_solids.push_back(solid);
    setModified(true);
    emit solidAdded(static_cast<int>(m_solids.size()) - 1);
    emit solidsChanged();
}

void CadCamDocument::removeSolid(int index)
{
    if (index < 0 || index >= static_cast<int>(m_solids.size()))
        return;
    // Works on a copy, because replaceSolids compares the old m_solids with the new list.
    std::vector<ImportedSolidBody> remaining = m_solids;
    remaining.erase(remaining.begin() + index);
    std::vector<int> map(m_solids.size());
    // Bodies before the removed one keep their index, those after it move down by one. Removing
    // index 1 of four bodies gives {0, -1, 1, 2}.
    for (int i = 0; i < static_cast<int>(map.size()); ++i)
        map[i] = i < index ? i : (i == index ? -1 : i - 1);
    replaceSolids(remaining, map);
}

void CadCamDocument::clearSolids()
{
    if (m_solids.empty())
        return;
    m_solids.clear();
    setModified(true);
    emit solidsChanged();
}

// Works in a fixed order: record what is about to be lost, swap the list, renumber and rebuild the
// workpiece roles, then renumber the operations, and finally record or restore a deletion. The map
// counts positions in the old list, so it must be applied exactly once to each stored index.
void CadCamDocument::replaceSolids(const std::vector<ImportedSolidBody>& solids, const std::vector<int>& map)
{
    // Before anything is renumbered: what a deletion takes, and what the
    // deletion that this change brings back took, where it is unchanged since.
    BodyRemoval removal = beginBodyRemoval(m_solids, map, m_workpiece, m_operations);
    const int undone = undoneRemoval(m_bodyRemovals, m_solids, solids);
    std::vector<std::pair<std::shared_ptr<cam::Operation>, BodyReferences>> givenBack;
    bool rolesGivenBack = false;
    if (undone >= 0) {
        const BodyRemoval& taken = m_bodyRemovals[static_cast<std::size_t>(undone)];
        // Roles are given back only if they still equal what the deletion left behind; a later
        // change of part, blank or checks wins over the undo. This has to be read before the roles
        // are renumbered below.
        rolesGivenBack = workpieceRoles(m_workpiece) == taken.workpieceAfter;
        for (const BodyRemoval::Target& target : taken.targets) {
            const std::shared_ptr<cam::Operation> op = target.operation.lock();
            // An operation can outlive its removal from the project if something else still holds
            // it, so a successful lock is not enough: it must also be in the list. Its references
            // must equal the recorded `after` state, or a new selection made since would be
            // overwritten.
            if (op && std::find(m_operations.begin(), m_operations.end(), op) != m_operations.end()
                && bodyReferences(*op) == target.after)
                givenBack.emplace_back(op, target.before);
        }
    }

    // True when the list got shorter or a shared position holds another shape. [A, B] to [A, B, C]
    // stays false, since appending disturbs no existing index; [A, B] to [A, C] is true.
    bool listChanged = solids.size() < m_solids.size();
    for (std::size_t i = 0; !listChanged && i < solids.size() && i < m_solids.size(); ++i)
        listChanged = !solids[i].shape.IsSame(m_solids[i].shape);

    m_solids = solids;
    auto valid = [this](int index) { return isValidSolidIndex(index, m_solids); };

    // The workpiece's references, followed to their bodies.
    const std::vector<int> partIndices = remapSolidIndices(m_workpiece.getPartSolidIndices(), map);
    const std::vector<int> checkIndices = remapSolidIndices(m_workpiece.getCheckSolidIndices(), map);
    const int blankIndex = m_workpiece.getBlankSolidIndex();
    // A negative index means no blank body and is kept as it is, since it cannot be looked up in
    // the map.
    const int newBlankIndex = blankIndex >= 0 ? remapSolidIndex(blankIndex, map) : blankIndex;

    bool partChanged = partIndices != m_workpiece.getPartSolidIndices();
    for (int index : partIndices) {
        if (partChanged)
            break;
        // Catches a body that kept its index but got a new shape, as after scaling: the indices
        // match, yet the part still contains the old geometry.
        partChanged = !valid(index) || !shapeContains(m_workpiece.getPartShape(), m_solids[index].shape);
    }
    bool checkChanged = checkIndices != m_workpiece.getCheckSolidIndices();
    const std::vector<TopoDS_Shape> checkShapes = m_workpiece.getCheckShapes();
    for (std::size_t i = 0; !checkChanged && i < checkIndices.size(); ++i) {
        // Check shapes and check indices are parallel lists, so the i-th shape is compared with
        // the body that the i-th index names.
        checkChanged = !valid(checkIndices[i]) || i >= checkShapes.size()
                       || !checkShapes[i].IsSame(m_solids[checkIndices[i]].shape);
    }
    bool blankChanged = false;
    if (blankIndex >= 0) {
        blankChanged = newBlankIndex != blankIndex || !valid(newBlankIndex)
                       || !m_workpiece.getBlankShape().IsSame(m_solids[newBlankIndex].shape);
    }

    if (partChanged || checkChanged || blankChanged) {
        // Copied before the part is replaced and written back afterwards, so the user's stock
        // settings survive whatever the part setters do to them. For methods 1 and 2 the copy is
        // first fitted to the new part.
        cam::Stock stock = m_workpiece.getStock();
        if (partChanged) {
            std::vector<TopoDS_Shape> shapes;
            std::vector<int> indices;
            QList<QString> names;
            for (int index : partIndices) {
                // Deleted bodies are skipped. Shapes, indices and names are filled in the same
                // pass and must stay parallel.
                if (!valid(index))
                    continue;
                shapes.push_back(m_solids[index].shape);
                indices.push_back(index);
                names.push_back(QString::fromStdString(m_solids[index].name));
            }
            if (indices.empty()) {
                m_workpiece.clearPart();
            } else {
                m_workpiece.setPartShapes(shapes, indices, names);
                if (stock.method == 1 || stock.method == 2)
                    refitStock(stock, m_workpiece.getPartShape());
            }
            m_workpiece.setStock(stock);
        }
        if (blankChanged) {
            // A blank whose body is gone gets a null shape in place of the old solid.
            const TopoDS_Shape shape = valid(newBlankIndex) ? m_solids[newBlankIndex].shape : TopoDS_Shape();
            m_workpiece.setBlankSolid(shape, newBlankIndex);
        }
        if (checkChanged) {
            m_workpiece.clearCheckShapes();
            for (int index : checkIndices) {
                if (valid(index))
                    m_workpiece.addCheckShape(m_solids[index].shape, index);
            }
        }
        m_workpiece.resetIPW();
        emit workpieceChanged(m_workpiece);
    }
    if (rolesGivenBack) {
        const WorkpieceRoles& before = m_bodyRemovals[static_cast<std::size_t>(undone)].workpieceBefore;
        // Renumbering alone cannot bring back a role whose body was deleted, because its index was
        // dropped then. The recorded indices count in the list before the deletion, so m_solids
        // must already hold the restored bodies. Roles that already match are left alone, which
        // avoids a second signal.
        if (!(workpieceRoles(m_workpiece) == before)) {
            setWorkpieceRoles(m_workpiece, before, m_solids);
            m_workpiece.resetIPW();
            // Makes the stock signal and the revisit of the operations below run for restored
            // roles too.
            partChanged = true;
            emit workpieceChanged(m_workpiece);
        }
    }

    m_stock = m_workpiece.getStock();
    if (partChanged || blankChanged)
        emit stockChanged(m_stock);

    bool referencesMoved = false;
    for (const auto& op : m_operations)
        referencesMoved = remapSolidReferences(*op, map) || referencesMoved;
    if (!removal.before.empty()) {
        // Must follow the renumbering: the recorded `after` state is what a later undo compares
        // with, and it has to hold the new indices.
        finishBodyRemoval(removal, m_solids, m_workpiece);
        m_bodyRemovals.push_back(std::move(removal));
        // As many as the undo history holds.
        constexpr std::size_t kKeptRemovals = 50;
        if (m_bodyRemovals.size() > kKeptRemovals)
            m_bodyRemovals.erase(m_bodyRemovals.begin());
    } else if (undone >= 0) {
        // Set after the renumbering, because these references already count in the restored list
        // and the map would shift them again.
        for (const auto& [op, references] : givenBack)
            setBodyReferences(*op, references);
        referencesMoved = referencesMoved || !givenBack.empty();
        // Later removals were made on the list that is gone now.
        m_bodyRemovals.erase(m_bodyRemovals.begin() + undone, m_bodyRemovals.end());
    }
    // Appending a body that touches no reference leaves the operations, and with them their
    // toolpaths, as they are.
    if (listChanged || partChanged || checkChanged || blankChanged || referencesMoved) {
        revisitOperations();
        emit operationsChanged();
    }

    setModified(true);
    emit solidsChanged();
}

// Resolves faces and target shapes again from the stored indices, which must already be
// renumbered, and marks the handled operations as needing a new toolpath.
void CadCamDocument::revisitOperations()
{
    const TopoDS_Shape& part = m_workpiece.getPartShape();
    // A target of every solid (no index, no faces) follows the model.
    const TopoDS_Shape model = cam::modelPartSolids(m_workpiece, m_solids).shape;
    for (const auto& operation : m_operations) {
        // The first cast that succeeds decides the branch. An operation of a type not listed here
        // keeps its shapes and its dirty state.
        if (auto* op = dynamic_cast<cam::FlowlineOperation*>(operation.get())) {
            op->selectedFaces = resolveFaceReferences(op->selectedFaceIndices, m_solids);
            // The single face mirrors the first of the list and is null when no face could be
            // resolved; the flag must agree with both.
            op->selectedFace = op->selectedFaces.empty() ? TopoDS_Face() : op->selectedFaces.front();
            op->hasSelectedFace = !op->selectedFaces.empty();
            op->partShape = rebuildTargetShape(op->selectedFaceIndices, -1, m_solids, part);
            op->geometry.clear();
            op->chains.clear();
            op->isDirty = true;
        } else if (auto* op = dynamic_cast<cam::ContourAreaOperation*>(operation.get())) {
            // A failed rebind leaves this operation without target or faces instead of stopping
            // the loop, so the remaining operations are still revisited. The invalidation below
            // runs in either case.
            try {
                cam::rebindContourAreaGeometry(*op, m_solids);
            } catch (const std::exception&) {
                op->targetShape.Nullify();
                op->selectedFaces.clear();
            } catch (const Standard_Failure&) {
                op->targetShape.Nullify();
                op->selectedFaces.clear();
            }
            cam::invalidateContourArea(*op);
        } else if (auto* op = dynamic_cast<cam::CavityMillOperation*>(operation.get())) {
            op->selectedFaces = resolveFaceReferences(op->selectedFaceIndices, m_solids);
            op->targetShape = rebuildTargetShape(op->selectedFaceIndices, op->targetSolidIndex, m_solids, model);
            op->isDirty = true;
            // With protection sheets the target is the whole part, so this replaces the shape
            // rebuilt from the faces just above.
            if (!op->protectionSheetIndices.empty())
                op->targetShape = part;
        } else if (auto* op = dynamic_cast<cam::RestMillOperation*>(operation.get())) {
            op->selectedFaces = resolveFaceReferences(op->selectedFaceIndices, m_solids);
            op->targetShape = rebuildTargetShape(op->selectedFaceIndices, op->targetSolidIndex, m_solids, model);
            op->isDirty = true;
            if (!op->protectionSheetIndices.empty())
                op->targetShape = part;
        } else if (auto* op = dynamic_cast<cam::ZLevelProfileOperation*>(operation.get())) {
            op->selectedFaces = resolveFaceReferences(op->selectedFaceIndices, m_solids);
            op->targetShape = rebuildTargetShape(op->selectedFaceIndices, op->targetSolidIndex, m_solids, model);
            op->isDirty = true;
        }
    }
}

void CadCamDocument::setOperations(const std::vector<std::shared_ptr<cam::Operation>>& operations)
{
    std::vector<std::shared_ptr<cam::Operation>> kept;
    kept.reserve(operations.size());
    for (const auto& op : operations) {
        if (op)
            kept.push_back(op);
    }
    // Handing back the list the document already holds changes nothing.
    if (kept != m_operations)
        markChangedOutsideUndo();
    m_operations = std::move(kept);
    setModified(true);
    emit operationsChanged();
}

void CadCamDocument::addOperation(std::shared_ptr<cam::Operation> operation)
{
    if (!operation)
        return;
    m_operations.push_back(operation);
    // Noted separately because undoing drawing commands back to the saved state would not take
    // this operation out again.
    markChangedOutsideUndo();
    setModified(true);
    emit operationAdded(operation);
    emit operationsChanged();
}

bool CadCamDocument::removeOperation(const QString& id)
{
    const auto it = std::find_if(m_operations.begin(), m_operations.end(),
                                 [&id](const std::shared_ptr<cam::Operation>& op) { return op->id == id; });
    if (it == m_operations.end())
        return false;
    m_operations.erase(it);
    markChangedOutsideUndo();
    setModified(true);
    emit operationRemoved(id);
    emit operationsChanged();
    return true;
}

std::shared_ptr<cam::Operation> CadCamDocument::getOperationById(const QString& id) const
{
    for (const auto& op : m_operations) {
        if (op->id == id)
            return op;
    }
    return nullptr;
}

void CadCamDocument::operationEdited(const std::shared_ptr<cam::Operation>& operation)
{
    if (!operation || std::find(m_operations.begin(), m_operations.end(), operation) == m_operations.end())
        return;
    markChangedOutsideUndo();
    setModified(true);
    emit operationsChanged();
}

void CadCamDocument::clearOperations()
{
    if (m_operations.empty())
        return;
    m_operations.clear();
    markChangedOutsideUndo();
    setModified(true);
    emit operationsChanged();
}

void CadCamDocument::setDocumentTools(const std::vector<std::shared_ptr<cam::Tool>>& tools)
{
    // Null tools are not filtered out here, which is why the searches by id below test the pointer
    // first.
    if (tools != m_documentTools)
        markChangedOutsideUndo();
    m_documentTools = tools;
    setModified(true);
    emit toolsChanged();
}

void CadCamDocument::addDocumentTool(std::shared_ptr<cam::Tool> tool)
{
    if (!tool)
        return;
    const auto it = std::find_if(m_documentTools.begin(), m_documentTools.end(),
                                 [&tool](const std::shared_ptr<cam::Tool>& t) { return t && t->id == tool->id; });
    // A tool with the same id is replaced in its place, so the order of the list is kept; an
    // unknown id goes to the end.
    if (it != m_documentTools.end())
        *it = tool;
    else
        m_documentTools.push_back(tool);
    markChangedOutsideUndo();
    setModified(true);
    emit toolsChanged();
}

bool CadCamDocument::removeDocumentTool(const QString& id)
{
    const auto it = std::find_if(m_documentTools.begin(), m_documentTools.end(),
                                 [&id](const std::shared_ptr<cam::Tool>& t) { return t && t->id == id; });
    if (it == m_documentTools.end())
        return false;
    m_documentTools.erase(it);
    markChangedOutsideUndo();
    setModified(true);
    emit toolsChanged();
    return true;
}

std::shared_ptr<cam::Tool> CadCamDocument::getDocumentTool(const QString& id) const
{
    for (const auto& tool : m_documentTools) {
        if (tool && tool->id == id)
            return tool;
    }
    return nullptr;
}

void CadCamDocument::setSetupSheetDetails(const QJsonObject& details)
{
    // Equal details return early, so the project is not marked as changed for nothing.
    if (details == m_sheetDetails)
        return;
    m_sheetDetails = details;
    markChangedOutsideUndo();
    setModified(true);
}

void CadCamDocument::setStock(const cam::Stock& stock)
{
    // Both copies are compared, since getWorkpiece() allows the workpiece's stock to be altered
    // without m_stock following.
    if (!sameStock(stock, m_stock) || !sameStock(stock, m_workpiece.getStock()))
        markChangedOutsideUndo();
    m_stock = stock;
    m_workpiece.setStock(stock);
    setModified(true);
    emit stockChanged(m_stock);
}

void CadCamDocument::setWorkpiece(const cam::WorkpieceManager& workpiece)
{
    // Compared before the assignment; afterwards the two would be equal and the change would go
    // unnoticed.
    if (!sameWorkpiece(workpiece, m_workpiece))
        markChangedOutsideUndo();
    m_workpiece = workpiece;
    m_stock = m_workpiece.getStock();
    setModified(true);
    emit workpieceChanged(m_workpiece);
    emit stockChanged(m_stock);
}

void CadCamDocument::clearAll()
{
    m_entities.clear();
    m_solids.clear();
    m_bodyRemovals.clear();
    m_operations.clear();
    m_documentTools.clear();
    m_stock = cam::Stock();
    m_workpiece = cam::WorkpieceManager();
    m_sheetDetails = QJsonObject();
    m_filePath.clear();
    m_loadedFormatVersion = 1;
    m_damagedEntities = 0;
    // Comes before the stack is cleared. Clearing an unclean stack emits cleanChanged(true), and
    // onCleanChanged would set the project back to modified if m_changedOutsideUndo were still
    // true.
    setModified(false);
    m_undoStack->clear();
    geom::LevelsManager::instance()->reset();
    // The setters' signals for drawing, bodies, operations and tools are not sent here, so views
    // refresh on this one. It comes last, when the levels are reset as well.
    emit documentCleared();
}

void CadCamDocument::setModified(bool modified)
{
    // Passing true does not set the flag: a drawing edit made by a command must be able to become
    // unmodified again when it is undone.
    if (!modified)
        m_changedOutsideUndo = false;
    applyModified(modified);
}

void CadCamDocument::applyModified(bool modified)
{
    // Repeated calls with the same value emit nothing, so setters may call setModified(true)
    // freely.
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit documentModified(modified);
}

void CadCamDocument::markChangedOutsideUndo()
{
    // Inside a CommandScope the change belongs to a command and disappears with its undo, so it is
    // not noted.
    if (m_commandDepth == 0)
        m_changedOutsideUndo = true;
}

void CadCamDocument::onCleanChanged(bool clean)
{
    // After a tool change and one drawing edit, undoing the edit makes the stack clean, yet the
    // project stays modified because the tool change is still there. Without the tool change it
    // becomes unmodified.
    applyModified(!clean || m_changedOutsideUndo);
}

void CadCamDocument::pushCommand(QUndoCommand* command)
{
    if (!command || !m_undoStack)
        return;
    // The stack takes ownership and calls the command's redo() at once, so the caller must neither
    // delete the command nor rely on it running later.
    m_undoStack->push(command);
}

} // namespace core

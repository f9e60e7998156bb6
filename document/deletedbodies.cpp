/*
 * Tracks what deleting bodies does to the operations and workpiece roles that refer to them.
 * beginBodyRemoval must run while the old body list is still in place: it notes which operations
 * lose something and their references beforehand. finishBodyRemoval runs with the new list, resets
 * those operations and records the state afterwards. undoneRemoval later recognises a step back by
 * comparing body shapes, and the setters can write recorded references and roles back.
 */
#include "document/deletedbodies.h"

#include <algorithm>
#include <map>
#include <set>

#include <TopExp_Explorer.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/model/partsolids.h"
#include "cam/model/surfaceoperations.h"
#include "document/solidreferences.h"

namespace core {

namespace {

// The face-based operations' own fields, through one set of pointers; null
// where a type has none.
struct FaceFields {
    // These point into the operation itself, so they hold only while it lives, and writing through
    // them changes it.
    std::vector<cam::FaceReference>* faces = nullptr;
    int* target = nullptr;
    TopoDS_Shape* shape = nullptr;
    bool* cleared = nullptr;
};

// Fills the three common pointers if the operation is an Op, and otherwise leaves fields untouched
// and returns false, which lets faceFields try one type after another.
template <typename Op>
bool fieldsOf(cam::Operation& op, FaceFields& fields)
{
    auto* typed = dynamic_cast<Op*>(&op);
    if (!typed)
        return false;
    fields.faces = &typed->selectedFaceIndices;
    fields.target = &typed->targetSolidIndex;
    fields.shape = &typed->targetShape;
    return true;
}

FaceFields faceFields(cam::Operation& op)
{
    FaceFields fields;
    // A flowline has faces and a shape but no target index, so target stays null for it.
    if (auto* flowline = dynamic_cast<cam::FlowlineOperation*>(&op)) {
        fields.faces = &flowline->selectedFaceIndices;
        fields.shape = &flowline->partShape;
    } else if (auto* area = dynamic_cast<cam::ContourAreaOperation*>(&op)) {
        fieldsOf<cam::ContourAreaOperation>(op, fields);
        fields.cleared = &area->areaSelectionCleared;
    } else {
        // The chain stops at the first type that fits, and its result is not needed. For an
        // operation of any other type all pointers stay null.
        fieldsOf<cam::CavityMillOperation>(op, fields) || fieldsOf<cam::RestMillOperation>(op, fields)
            || fieldsOf<cam::ZLevelProfileOperation>(op, fields) || fieldsOf<cam::FlowcutOperation>(op, fields);
    }
    return fields;
}

int faceCount(const TopoDS_Shape& shape)
{
    int count = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        ++count;
    return count;
}

// A contour area's Full Solid: every face of each body it names, or no face
// and no cleared selection (every body).
bool everyFaceOfItsBodies(const FaceFields& fields, const std::vector<ImportedSolidBody>& bodies)
{
    // Reads both faces and cleared without a null test, so it may be called only for a contour
    // area, where faceFields sets both.
    if (fields.faces->empty())
        return !*fields.cleared;
    // The sets drop repeated picks, so a face listed twice counts once. With two six-faced bodies,
    // all six faces of one and three of the other give false.
    std::map<int, std::set<int>> picked;
    for (const cam::FaceReference& ref : *fields.faces)
        picked[ref.first].insert(ref.second);
    for (const auto& [body, faces] : picked) {
        // The index is checked before it is used to reach the body.
        if (!isValidSolidIndex(body, bodies) || static_cast<int>(faces.size()) != faceCount(bodies[body].shape))
            return false;
    }
    return true;
}

QString bodyName(const std::vector<ImportedSolidBody>& bodies, int index)
{
    // The caller must pass a valid index. An unnamed body at index 0 is called "Body 1".
    const std::string& name = bodies[static_cast<std::size_t>(index)].name;
    return name.empty() ? QStringLiteral("Body %1").arg(index + 1) : QString::fromStdString(name);
}

std::vector<TopoDS_Shape> shapesOf(const std::vector<ImportedSolidBody>& bodies)
{
    // Copying a TopoDS_Shape shares its geometry, so a record stays small. It also keeps the
    // shapes alive, which sameShapes needs to compare them by identity later.
    std::vector<TopoDS_Shape> shapes;
    shapes.reserve(bodies.size());
    for (const ImportedSolidBody& body : bodies)
        shapes.push_back(body.shape);
    return shapes;
}

bool sameShapes(const std::vector<TopoDS_Shape>& shapes, const std::vector<ImportedSolidBody>& bodies)
{
    if (shapes.size() != bodies.size())
        return false;
    // IsSame compares identity and location, not geometry: a rebuilt body of equal form does not
    // match, and neither does the same set in another order.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (!shapes[i].IsSame(bodies[i].shape))
            return false;
    return true;
}

bool names(const std::vector<cam::FaceReference>& refs, int index)
{
    return std::any_of(refs.begin(), refs.end(), [index](const cam::FaceReference& ref) { return ref.first == index; });
}

} // namespace

bool BodyReferences::operator==(const BodyReferences& other) const
{
    return faces == other.faces && sheets == other.sheets && target == other.target
           && selectionCleared == other.selectionCleared && deletedBodies == other.deletedBodies
           && deletedFromWholePart == other.deletedFromWholePart;
}

// Fields the operation's type lacks keep their defaults. The protection sheets and the notes on
// deleted bodies are read for every type.
BodyReferences bodyReferences(cam::Operation& op)
{
    BodyReferences references;
    const FaceFields fields = faceFields(op);
    if (fields.faces)
        references.faces = *fields.faces;
    if (fields.target)
        references.target = *fields.target;
    if (fields.cleared)
        references.selectionCleared = *fields.cleared;
    references.sheets = op.protectionSheetIndices;
    references.deletedBodies = op.deletedBodies;
    references.deletedFromWholePart = op.deletedFromWholePart;
    return references;
}

// Writes back what bodyReferences read, skipping fields the type lacks. It does not touch the
// target shape or the toolpath.
void setBodyReferences(cam::Operation& op, const BodyReferences& references)
{
    const FaceFields fields = faceFields(op);
    if (fields.faces)
        *fields.faces = references.faces;
    if (fields.target)
        *fields.target = references.target;
    if (fields.cleared)
        *fields.cleared = references.selectionCleared;
    op.protectionSheetIndices = references.sheets;
    op.deletedBodies = references.deletedBodies;
    op.deletedFromWholePart = references.deletedFromWholePart;
}

bool WorkpieceRoles::operator==(const WorkpieceRoles& other) const
{
    return part == other.part && checks == other.checks && blank == other.blank;
}

WorkpieceRoles workpieceRoles(const cam::WorkpieceManager& workpiece)
{
    return {workpiece.getPartSolidIndices(), workpiece.getCheckSolidIndices(), workpiece.getBlankSolidIndex()};
}

void setWorkpieceRoles(cam::WorkpieceManager& workpiece, const WorkpieceRoles& roles,
                       const std::vector<ImportedSolidBody>& bodies)
{
    // Roles only: naming a part would fit the stock to it, and the stock is
    // the user's.
    const cam::Stock stock = workpiece.getStock();
    // The three lists run in step: entry n of each describes the same body. An index no longer
    // valid is skipped in all three.
    std::vector<TopoDS_Shape> shapes;
    std::vector<int> indices;
    QList<QString> partNames;
    for (int index : roles.part) {
        if (!isValidSolidIndex(index, bodies))
            continue;
        shapes.push_back(bodies[index].shape);
        indices.push_back(index);
        partNames.push_back(QString::fromStdString(bodies[index].name));
    }
    if (indices.empty())
        workpiece.clearPart();
    else
        workpiece.setPartShapes(shapes, indices, partNames);
    // Check shapes are added one at a time, so the old ones must go first.
    workpiece.clearCheckShapes();
    for (int index : roles.checks)
        if (isValidSolidIndex(index, bodies))
            workpiece.addCheckShape(bodies[index].shape, index);
    // Has to follow the part calls above, which could otherwise leave a changed stock behind.
    workpiece.setStock(stock);
    // An unchanged blank is not set again, and an invalid index leaves the present one as it is.
    if (roles.blank != workpiece.getBlankSolidIndex() && isValidSolidIndex(roles.blank, bodies))
        workpiece.setBlankSolid(bodies[roles.blank].shape, roles.blank);
}

// Only collects: no operation or workpiece is changed here. A negative map entry marks a body as
// deleted, and without any such body the returned record is empty.
BodyRemoval beginBodyRemoval(const std::vector<ImportedSolidBody>& bodies, const std::vector<int>& map,
                             const cam::WorkpieceManager& workpiece,
                             const std::vector<std::shared_ptr<cam::Operation>>& operations)
{
    BodyRemoval removal;
    std::vector<int> deleted;
    // With map {0, -1, 1} only body 1 is listed. Entries whose shape is already null are not
    // counted as deleted.
    for (int i = 0; i < static_cast<int>(bodies.size()) && i < static_cast<int>(map.size()); ++i)
        if (map[i] < 0 && !bodies[i].shape.IsNull())
            deleted.push_back(i);
    if (deleted.empty())
        return removal;
    removal.before = shapesOf(bodies);
    removal.workpieceBefore = workpieceRoles(workpiece);
    // The bodies that count as the part, taken from the list before the deletion; used below for
    // operations with neither a pick nor a shape.
    const std::vector<int> partRule = cam::modelPartSolids(workpiece, bodies).solidIndices;
    for (const std::shared_ptr<cam::Operation>& op : operations) {
        if (!op)
            continue;
        const FaceFields fields = faceFields(*op);
        const bool noFaces = !fields.faces || fields.faces->empty();
        // Decides whether the operation meant the whole part rather than picked geometry. A
        // contour area does so if it covers every face; the others if they have a target field and
        // no faces, so a flowline never does.
        const bool wholePart = fields.cleared ? everyFaceOfItsBodies(fields, bodies)
                                              : fields.target && noFaces;
        BodyRemoval::Target target;
        for (int index : deleted) {
            // Named directly: by a picked face, by a protection sheet or as the target body.
            bool machined = (fields.faces && names(*fields.faces, index)) || names(op->protectionSheetIndices, index)
                            || (fields.target && *fields.target == index);
            // Without a picked body it machines what its shape holds, or
            // with none yet, the part's bodies.
            if (!machined && fields.shape && noFaces && (!fields.target || *fields.target < 0))
                machined = fields.shape->IsNull()
                               ? std::find(partRule.begin(), partRule.end(), index) != partRule.end()
                               : shapeContains(*fields.shape, bodies[index].shape);
            // The name is read now, while the index still leads to the deleted body.
            if (machined)
                target.deleted.push_back(bodyName(bodies, index));
        }
        // An operation that loses nothing gets no entry, so finishBodyRemoval leaves its toolpath
        // alone.
        if (target.deleted.empty())
            continue;
        target.operation = op;
        target.before = bodyReferences(*op);
        target.wholePart = wholePart;
        removal.targets.push_back(std::move(target));
    }
    return removal;
}

// Call with the list as it stands after the deletion. It completes the same record that
// beginBodyRemoval returned.
void finishBodyRemoval(BodyRemoval& removal, const std::vector<ImportedSolidBody>& bodies,
                       const cam::WorkpieceManager& workpiece)
{
    removal.after = shapesOf(bodies);
    removal.workpieceAfter = workpieceRoles(workpiece);
    for (BodyRemoval::Target& target : removal.targets) {
        // The record does not keep operations alive, so one destroyed in the meantime is passed
        // over.
        const std::shared_ptr<cam::Operation> op = target.operation.lock();
        if (!op)
            continue;
        // The old path was computed with the deleted body, so it is dropped and the operation
        // marked for a new generation.
        op->toolpath.clear();
        op->isDirty = true;
        if (auto* area = dynamic_cast<cam::ContourAreaOperation*>(op.get())) {
            cam::invalidateContourArea(*area);
            if (target.wholePart) {
                // Every face of whatever the part is at the next generation.
                area->selectedFaceIndices.clear();
                // Clearing both lists, the target and the cleared flag together is what
                // everyFaceOfItsBodies reads as every body.
                area->selectedFaces.clear();
                area->targetSolidIndex = -1;
                area->areaSelectionCleared = false;
            }
        }
        // Picked geometry once lost stays lost until picked again.
        op->deletedFromWholePart = target.wholePart && (op->deletedBodies.empty() || op->deletedFromWholePart);
        // Each name is noted once, even over several deletions. The flag above has to be set
        // before this loop, since it tests whether the list is still empty: after a loss of picked
        // faces it is false, and a later whole-part loss keeps it false.
        for (const QString& name : target.deleted)
            if (std::find(op->deletedBodies.begin(), op->deletedBodies.end(), name) == op->deletedBodies.end())
                op->deletedBodies.push_back(name);
        // Taken last, so that it includes the resets and the names added above.
        target.after = bodyReferences(*op);
    }
}

int undoneRemoval(const std::vector<BodyRemoval>& removals, const std::vector<ImportedSolidBody>& current,
                  const std::vector<ImportedSolidBody>& next)
{
    // Searches from the newest record back, so if the same body was deleted, restored and deleted
    // again, the latest deletion is found. The current bodies must match the state after it and
    // the next ones the state before it; -1 means this change undoes no recorded deletion.
    for (int i = static_cast<int>(removals.size()) - 1; i >= 0; --i)
        if (sameShapes(removals[i].after, current) && sameShapes(removals[i].before, next))
            return i;
    return -1;
}

} // namespace core

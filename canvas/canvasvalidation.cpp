/*
 * Tests recorded CAM results against the current model and marks as dirty those that no longer fit
 * it. validateCamOperationsGeometry picks the test by kind: contour areas are rebound on a copy
 * and compared by signature, sheet-protected roughing is rebound in place, and operations built on
 * drawing chains are matched entity by entity. The chain test keeps the toolpath and stores a
 * print of the operation in m_geometryFlags. clearMatchedGeometryFlags reads that map later and
 * makes an operation current again if its chains match once more and its print is unchanged.
 */
#include "canvas/canvaswidget.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include <QJsonDocument>
#include <QJsonObject>

#include <Standard_Failure.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/contourareasignature.h"
#include "cam/generation3d/sheetprotection.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/toollibrary.h"
#include "document/operationrecords.h"
#include "geometry/chain.h"

namespace {

// Any failure of the rebinding or the signature ends a recorded result.
bool contourAreaStillValid(const cam::ContourAreaOperation& op, const std::vector<ImportedSolidBody>& bodies,
                           const std::vector<TopoDS_Shape>& checkShapes)
{
    try {
        // The rebinding and the check bodies go into a copy, so a mere test does not rewrite the
        // live operation's own members.
        cam::ContourAreaOperation copy(op);
        cam::rebindContourAreaGeometry(copy, bodies);
        cam::appendCheckBodies(copy, checkShapes);
        const std::shared_ptr<cam::Tool> tool = cam::ToolLibrary::instance().getTool(op.toolId);
        // A tool no longer in the library makes the result invalid; the null test must stand
        // before the dereference.
        return tool && cam::contourAreaSignatureMatches(copy, *tool);
    } catch (const std::exception&) {
        return false;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Returns whether the operation was newly invalidated, not whether the rebinding worked. Success
// gives false, and so does a repeated failure on an operation already dirty and without a path,
// which keeps the caller from announcing the same loss on every pass.
template <typename Op>
bool rebindSheets(Op& op, const std::vector<ImportedSolidBody>& bodies)
{
    std::string error;
    try {
        cam::rebindRoughingSheets(op, bodies);
        return false;
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (const Standard_Failure& failure) {
        error = failure.GetMessageString() ? failure.GetMessageString() : "Protected sheet failure";
    }
    // Read before the lines below clear the path and set the flag; after them it would be true
    // every time.
    const bool wasInvalid = op.isDirty && op.toolpath.empty();
    op.toolpath.clear();
    op.isDirty = true;
    op.generatedToolDiameter = 0.0;
    op.errorMessage = error;
    return !wasInvalid;
}

// A point stands for a position, so it may match another point or the centre of a circle or arc. A
// centre 0.1 away in X and in Y lies about 0.14 off and matches; one 0.3 away does not. Other
// entity kinds give false.
bool pointNear(const geom::Point& point, const geom::Entity& entity)
{
    if (const auto* p = std::get_if<geom::Point>(&entity))
        return p->distanceTo3D(point) < 0.2;
    if (const auto* c = std::get_if<geom::Circle>(&entity))
        return c->center.distanceTo3D(point) < 0.2;
    if (const auto* a = std::get_if<geom::Arc>(&entity))
        return a->center.distanceTo3D(point) < 0.2;
    return false;
}

// Whether any drawing entity matches; the scan starts after the previous
// match (`hint`) and wraps round, so chains stored in drawing order cost one
// comparison per element instead of a pass over the drawing.
bool itemMatches(const geom::Entity& item, const std::vector<geom::Entity>& drawing, bool solidsPresent,
                 std::size_t& hint)
{
    const auto* point = std::get_if<geom::Point>(&item);
    const std::size_t count = drawing.size();
    // After a match on the last entity the hint equals the count, and the scan starts again at 0.
    // With 4 entities and a hint of 3 the order is 3, 0, 1, 2. An empty drawing never reaches the
    // modulo.
    const std::size_t start = hint < count ? hint : 0;
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t i = (start + step) % count;
        const geom::Entity& entity = drawing[i];
        if (geom::areEntitiesEqual(item, entity) || (point && pointNear(*point, entity))) {
            hint = i + 1;
            return true;
        }
    }
    // A point missing from the drawing is still accepted while a solid is present; every other
    // kind needs a real match.
    return point && solidsPresent;
}

// Every chain element and geometry item of the operation is in the drawing.
bool chainsMatch(const cam::Operation& op, const std::vector<geom::Entity>& drawing, bool solidsPresent)
{
    // One hint runs through the chains and then the loose geometry. An operation with neither
    // matches.
    std::size_t hint = 0;
    for (const geom::GeometryChain& chain : op.chains)
        for (const geom::ChainElement& element : chain.elements)
            if (!itemMatches(element.entity, drawing, solidsPresent, hint))
                return false;
    for (const geom::Entity& entity : op.geometry)
        if (!itemMatches(entity, drawing, solidsPresent, hint))
            return false;
    return true;
}

// The operation as saved, moves counted but not written, flag left out; empty
// when it cannot be taken (then nothing is ever taken for unchanged).
QByteArray operationPrint(const cam::Operation& op)
{
    try {
        QJsonObject record = core::writeOperationRecord(op, false);
        // The stored print is taken before the flag is set and the later one while it is set, so
        // with the flag left in the two could never be equal.
        record.remove(QLatin1String("isDirty"));
        return QJsonDocument(record).toJson(QJsonDocument::Compact) + ' '
            + QByteArray::number(static_cast<qulonglong>(op.toolpath.size()));
    } catch (const std::exception&) {
        return {};
    } catch (const Standard_Failure&) {
        return {};
    }
}

// An unlisted type is tested against the drawing, so a new one that takes its geometry from
// elsewhere must be added to the cases.
bool usesDrawingChains(cam::OperationType type)
{
    switch (type) {
    case cam::OperationType::Contour3D:
    case cam::OperationType::Flowline:
    case cam::OperationType::CavityMill:
    case cam::OperationType::RestMill:
    case cam::OperationType::ZLevelProfile:
    case cam::OperationType::ContourArea:
    case cam::OperationType::Flowcut:
    case cam::OperationType::Transform:
        return false;
    default:
        return true;
    }
}

} // namespace

void CanvasWidget::validateCamOperationsGeometry()
{
    const std::vector<geom::Entity>& drawing = getEntities();
    const std::vector<ImportedSolidBody>& bodies = getImportedSolids();
    const bool solidsPresent = !bodies.empty() || !m_nativeImportedShape.IsNull();
    const std::vector<TopoDS_Shape>& checkShapes = m_document->getWorkpiece().getCheckShapes();
    bool changed = false;
    for (const std::shared_ptr<cam::Operation>& op : getCamOperations()) {
        if (!op || op->type == cam::OperationType::Transform)
            continue;
        if (auto* area = dynamic_cast<cam::ContourAreaOperation*>(op.get())) {
            // Only a current result that carries a signature is tested; without one there is
            // nothing to compare.
            if (!area->isDirty && !area->areaGeneratedSignature.isEmpty()
                && !contourAreaStillValid(*area, bodies, checkShapes)) {
                area->toolpath.clear();
                area->isDirty = true;
                area->contourAreaEngineVersion = 0;
                area->areaGeneratedSignature.clear();
                changed = true;
            }
        }
        if (!op->protectionSheetIndices.empty() && cam::usesSheetProtection(*op)) {
            // The call stands left of the || on purpose: with `changed` first, short-circuiting
            // would skip the rebinding of every operation after the first change.
            if (auto* cavity = dynamic_cast<cam::CavityMillOperation*>(op.get()))
                changed = rebindSheets(*cavity, bodies) || changed;
            else if (auto* rest = dynamic_cast<cam::RestMillOperation*>(op.get()))
                changed = rebindSheets(*rest, bodies) || changed;
        }
        if (!usesDrawingChains(op->type))
            continue;
        if (!op->isDirty && !chainsMatch(*op, drawing, solidsPresent)) {
            // The path stays, unlike in the branches above, so an undo can make it current again.
            // Without a path there is nothing to bring back and no entry is made.
            if (!op->toolpath.empty())
                m_geometryFlags[op->id] = {op, operationPrint(*op)};
            op->isDirty = true;
            changed = true;
        }
    }
    // Document, view and listeners are told once after the whole pass, and not at all when nothing
    // changed.
    if (changed) {
        m_document->setOperations(getCamOperations());
        // The paths dropped leave the view with the marks in the list.
        updateToolpathAIS();
        emit camOperationsLoaded(getCamOperations());
    }
}

bool CanvasWidget::clearMatchedGeometryFlags()
{
    const std::vector<geom::Entity>& drawing = getEntities();
    const bool solidsPresent = !getImportedSolids().empty() || !m_nativeImportedShape.IsNull();
    const std::vector<std::shared_ptr<cam::Operation>>& operations = getCamOperations();
    bool restored = false;
    for (auto it = m_geometryFlags.begin(); it != m_geometryFlags.end();) {
        // The map holds weak pointers, so a flag does not keep a deleted operation alive.
        const std::shared_ptr<cam::Operation> op = it->second.operation.lock();
        // Gone, or regenerated since: the flag has nothing left to undo.
        if (!op || !op->isDirty || std::find(operations.begin(), operations.end(), op) == operations.end()) {
            it = m_geometryFlags.erase(it);
            continue;
        }
        if (!chainsMatch(*op, drawing, solidsPresent)) {
            ++it;
            continue;
        }
        // An empty print means it could not be taken; without this test two failed prints would
        // compare equal and pass as unchanged.
        if (!it->second.print.isEmpty() && operationPrint(*op) == it->second.print) {
            op->isDirty = false;
            restored = true;
        }
        // Reached with matching chains even when the prints differ: the operation was edited
        // meanwhile, stays dirty, and its entry has no further use.
        it = m_geometryFlags.erase(it);
    }
    return restored;
}

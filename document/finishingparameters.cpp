// Keys of Z-level profile, contour-area and flowcut records, their face
// references, and the rules that drop results the current engines did not make.
#include <stdexcept>

#include <Standard_Failure.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/contourareasignature.h"
#include "cam/generation3d/zlevelgenerator.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/toollibrary.h"
#include "document/operationparameters.h"
#include "document/recordfields.h"

namespace core::records {

namespace {

using L = QLatin1String;
using R = ReadForm;

// The engine version whose stored Z-level results are trusted.
using cam::kZLevelEngineVersion;

// The same table is given to writeFields and readFields, so one row covers both saving and loading
// of a key. The face references are not in it and are handled separately.
const Field<cam::ZLevelProfileOperation> kZLevelFields[] = {
    {"zLevelEngineVersion", &cam::ZLevelProfileOperation::zLevelEngineVersion, R::Always},
    {"stepDown", &cam::ZLevelProfileOperation::stepDown, R::IfPresent},
    {"steepAngleThreshold", &cam::ZLevelProfileOperation::steepAngleThreshold, R::IfPresent},
    {"stockToLeaveWalls", &cam::ZLevelProfileOperation::stockToLeaveWalls, R::IfPresent},
    {"stockToLeaveFloors", &cam::ZLevelProfileOperation::stockToLeaveFloors, R::IfPresent},
    {"climbMilling", &cam::ZLevelProfileOperation::climbMilling, R::IfPresent},
    {"optimizeOrder", &cam::ZLevelProfileOperation::optimizeOrder, R::IfPresent},
    {"leadInArcRadius", &cam::ZLevelProfileOperation::leadInArcRadius, R::IfPresent},
    {"leadOutArcRadius", &cam::ZLevelProfileOperation::leadOutArcRadius, R::IfPresent},
    {"targetSolidIndex", &cam::ZLevelProfileOperation::targetSolidIndex, R::IfPresent},
};

// "areaCheckHolder", "areaGeneratedSignature", "machiningBoundary",
// "targetSolidIndex" and "selectedFaceIndices" are read by hand.
const Field<cam::ContourAreaOperation> kContourAreaFields[] = {
    {"stepover", &cam::ContourAreaOperation::stepover, R::IfPresent},
    {"stepoverPercentage", &cam::ContourAreaOperation::stepoverPercentage, R::IfPresent},
    {"maxShallowAngle", &cam::ContourAreaOperation::maxShallowAngle, R::IfPresent},
    {"cuttingAngle", &cam::ContourAreaOperation::cuttingAngle, R::IfPresent},
    {"tolerance", &cam::ContourAreaOperation::tolerance, R::IfPresent},
    {"minShallowAngle", &cam::ContourAreaOperation::minShallowAngle, R::IfPresent},
    {"contourAreaEngineVersion", &cam::ContourAreaOperation::contourAreaEngineVersion, R::Always},
    {"areaSignatureFormat", &cam::ContourAreaOperation::areaSignatureFormat, R::Always},
    {"areaSelectionCleared", &cam::ContourAreaOperation::areaSelectionCleared, R::Always},
    {"areaMethod", &cam::ContourAreaOperation::areaMethod, R::Always},
    {"areaShallowPattern", &cam::ContourAreaOperation::areaShallowPattern, R::Always},
    {"areaSteepStepdown", &cam::ContourAreaOperation::areaSteepStepdown, R::Always, 0.5},
    {"areaOverlapAngle", &cam::ContourAreaOperation::areaOverlapAngle, R::Always, 2},
    {"areaSteepFirst", &cam::ContourAreaOperation::areaSteepFirst, R::Always, 1},
    {"areaPeripheryInward", &cam::ContourAreaOperation::areaPeripheryInward, R::Always, 1},
    {"areaKeepToolDown", &cam::ContourAreaOperation::areaKeepToolDown, R::Always, 1},
    {"areaAlternateSteepPasses", &cam::ContourAreaOperation::areaAlternateSteepPasses, R::Always, 1},
    {"areaMaxLinkDistance", &cam::ContourAreaOperation::areaMaxLinkDistance, R::Always, 2},
    {"areaEntryLeadLength", &cam::ContourAreaOperation::areaEntryLeadLength, R::Always, 1},
    {"areaHolderTipOffset", &cam::ContourAreaOperation::areaHolderTipOffset, R::Always},
    {"areaHolderDiameter", &cam::ContourAreaOperation::areaHolderDiameter, R::Always},
    {"areaHolderLength", &cam::ContourAreaOperation::areaHolderLength, R::Always},
    {"checkClearance", &cam::ContourAreaOperation::checkClearance, R::IfPresent},
    {"useMachiningBoundary", &cam::ContourAreaOperation::useMachiningBoundary, R::Always},
    {"stockToLeave", &cam::ContourAreaOperation::stockToLeave, R::IfPresent},
    {"climbMilling", &cam::ContourAreaOperation::climbMilling, R::IfPresent},
    {"zigzag", &cam::ContourAreaOperation::zigzag, R::IfPresent},
};

// The target index and the face references are missing from this table because they are written by
// hand and read through readFaceSelection.
const Field<cam::FlowcutOperation> kFlowcutFields[] = {
    {"referenceToolDiameter", &cam::FlowcutOperation::referenceToolDiameter, R::IfPresent},
    {"stepover", &cam::FlowcutOperation::stepover, R::IfPresent},
    {"passesCount", &cam::FlowcutOperation::passesCount, R::IfPresent},
    {"stockToLeave", &cam::FlowcutOperation::stockToLeave, R::IfPresent},
    {"climbMilling", &cam::FlowcutOperation::climbMilling, R::IfPresent},
};

// Finds the target body in order of preference: the body of the first face that resolves, then the
// stored index, then every solid, then the first body. The plain fields come first because the
// later steps use targetSolidIndex.
void readZLevelKeys(cam::ZLevelProfileOperation& z, const QJsonObject& o,
                    const std::vector<ImportedSolidBody>& solids, const cam::WorkpieceManager* workpiece)
{
    readFields(z, kZLevelFields, o);
    if (o.contains(L("selectedFaceIndices"))) {
        // -1, not 0: a damaged reference must not name the first body's first face.
        for (const cam::FaceReference& ref : readFaceReferenceList(o.value(L("selectedFaceIndices")), -1)) {
            // Kept even when the body or face can't be found, so saving again does not lose the
            // reference. As a result selectedFaces can be shorter than selectedFaceIndices, and
            // the two must not be matched by position.
            z.selectedFaceIndices.push_back(ref);
            if (!isValidBody(ref.first, solids))
                continue;
            const TopoDS_Face face = resolveFace(ref, solids);
            if (face.IsNull())
                continue;
            z.selectedFaces.push_back(face);
            // The first face that resolves decides: with references into bodies 2 and 0, both
            // found, the target is body 2, whatever targetSolidIndex says.
            if (z.targetShape.IsNull())
                z.targetShape = solids[ref.first].shape;
        }
    }
    // Still null when there were no references or none led to a face.
    if (z.targetShape.IsNull()) {
        if (isSolidPosition(z.targetSolidIndex, solids))
            z.targetShape = solids[z.targetSolidIndex].shape;
        else if (z.targetSolidIndex < 0 && z.selectedFaceIndices.empty())
            z.targetShape = everySolidTarget(solids, workpiece);
        else if (!solids.empty())
            z.targetShape = solids.front().shape;
    }
}

// Target index and faces of contour area and flowcut; no target body here.
template <class Op>
void readFaceSelection(Op& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids)
{
    // Missing or not a whole number gives -1, so a bad value does not point at body 0.
    op.targetSolidIndex = json::integer(o, L("targetSolidIndex"), -1);
    for (const cam::FaceReference& ref : readFaceReferenceList(o.value(L("selectedFaceIndices")), -1)) {
        // Stored before the lookup, as in readZLevelKeys, so references that don't resolve survive
        // the next save.
        op.selectedFaceIndices.push_back(ref);
        if (!isValidBody(ref.first, solids))
            continue;
        const TopoDS_Face face = resolveFace(ref, solids);
        if (!face.IsNull())
            op.selectedFaces.push_back(face);
    }
}

void readContourAreaKeys(cam::ContourAreaOperation& area, const QJsonObject& o,
                         const std::vector<ImportedSolidBody>& solids)
{
    // Must run before the holder test below, which needs areaHolderDiameter from the record.
    readFields(area, kContourAreaFields, o);
    const QJsonValue checkHolder = o.value(L("areaCheckHolder"));
    // Records without a boolean here derive it from the holder: a diameter of 40 turns the check
    // on and 0 leaves it off. A stored false is kept even when a diameter is given.
    area.areaCheckHolder = checkHolder.isBool() ? checkHolder.toBool() : area.areaHolderDiameter > 0.0;
    area.areaGeneratedSignature = json::string(o, L("areaGeneratedSignature"));
    readBoundaryRecord(o, area.machiningBoundary);
    // The selection has to be in place before the rebinding that follows.
    readFaceSelection(area, o, solids);
    bool bound = false;
    // Both exception families are caught so that one operation whose geometry can't be bound does
    // not stop the rest from being read.
    try {
        cam::rebindContourAreaGeometry(area, solids);
        bound = true;
    } catch (const std::exception&) {
    } catch (const Standard_Failure&) {
    }
    // An unbound selection leaves no target, so the stored result is dropped below.
    if (!bound) {
        // Clears whatever the failed call may have set, so no half-bound geometry remains. The
        // face references are kept and can still be saved.
        area.targetShape.Nullify();
        area.selectedFaces.clear();
        area.nonTargetShapes.clear();
    }
}

} // namespace

// The type value picks the branch and the cast confirms the class; if the two disagree, no keys
// are written. Operations of other types leave the record untouched.
void writeFinishingKeys(const cam::Operation& op, QJsonObject& o)
{
    using T = cam::OperationType;
    if (op.type == T::ZLevelProfile) {
        const auto* z = dynamic_cast<const cam::ZLevelProfileOperation*>(&op);
        if (!z)
            return;
        writeFields(*z, kZLevelFields, o);
        o.insert(L("selectedFaceIndices"), faceReferenceList(z->selectedFaceIndices));
    } else if (op.type == T::ContourArea) {
        const auto* area = dynamic_cast<const cam::ContourAreaOperation*>(&op);
        if (!area)
            return;
        writeFields(*area, kContourAreaFields, o);
        // Written on every save, so the fallback from the holder diameter in readContourAreaKeys
        // applies only to records without a boolean under this key.
        o.insert(L("areaCheckHolder"), area->areaCheckHolder);
        o.insert(L("areaGeneratedSignature"), area->areaGeneratedSignature);
        o.insert(L("machiningBoundary"), boundaryRecord(area->machiningBoundary));
        o.insert(L("targetSolidIndex"), area->targetSolidIndex);
        o.insert(L("selectedFaceIndices"), faceReferenceList(area->selectedFaceIndices));
    } else if (op.type == T::Flowcut) {
        const auto* flowcut = dynamic_cast<const cam::FlowcutOperation*>(&op);
        if (!flowcut)
            return;
        writeFields(*flowcut, kFlowcutFields, o);
        o.insert(L("targetSolidIndex"), flowcut->targetSolidIndex);
        o.insert(L("selectedFaceIndices"), faceReferenceList(flowcut->selectedFaceIndices));
    }
}

// Counterpart of writeFinishingKeys with the same type and class tests. Face references and faces
// are appended without clearing first, so the operation should arrive with empty lists. The
// workpiece matters only to Z-level operations.
void readFinishingKeys(cam::Operation& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids,
                       const cam::WorkpieceManager* workpiece)
{
    using T = cam::OperationType;
    if (op.type == T::ZLevelProfile) {
        if (auto* z = dynamic_cast<cam::ZLevelProfileOperation*>(&op))
            readZLevelKeys(*z, o, solids, workpiece);
    } else if (op.type == T::ContourArea) {
        if (auto* area = dynamic_cast<cam::ContourAreaOperation*>(&op))
            readContourAreaKeys(*area, o, solids);
    } else if (op.type == T::Flowcut) {
        if (auto* flowcut = dynamic_cast<cam::FlowcutOperation*>(&op)) {
            readFields(*flowcut, kFlowcutFields, o);
            // Gives the faces and the index but leaves the target body unset, unlike the Z-level
            // branch.
            readFaceSelection(*flowcut, o, solids);
        }
    }
}

// Makes a new fingerprint for finished contour-area results stored under another signature format,
// so that the change of format alone does not end them. It hashes the operation's geometry, so the
// operations must have been read and bound first.
void refreshEarlierContourAreaSignatures(const std::vector<std::shared_ptr<cam::Operation>>& operations,
                                         const std::vector<std::shared_ptr<cam::Tool>>& tools,
                                         const std::vector<TopoDS_Shape>& checkShapes)
{
    for (const std::shared_ptr<cam::Operation>& op : operations) {
        auto* area = dynamic_cast<cam::ContourAreaOperation*>(op.get());
        // Skips operations with nothing to carry over: other classes, results already marked
        // dirty, those without a signature, and those already in the current format.
        if (!area || area->isDirty || area->areaGeneratedSignature.isEmpty()
            || area->areaSignatureFormat == cam::kContourAreaSignatureFormat)
            continue;
        // The cutter the geometry check will find: the project's (the last
        // of an id, as registering them leaves it), else the library's.
        std::shared_ptr<cam::Tool> tool;
        // There is no break, so the last match wins: of two project tools with id 4, the second is
        // used. Null entries are passed over.
        for (const std::shared_ptr<cam::Tool>& candidate : tools)
            if (candidate && candidate->id == area->toolId)
                tool = candidate;
        if (!tool)
            tool = cam::ToolLibrary::instance().getLibraryTool(area->toolId);
        // Without a cutter, or where the fingerprint cannot be made, the
        // check ends the result as it ends any other.
        if (!tool)
            continue;
        try {
            // The check bodies are added to a copy, so they go into the fingerprint without
            // staying in the stored operation.
            cam::ContourAreaOperation hashed(*area);
            cam::appendCheckBodies(hashed, checkShapes);
            area->areaGeneratedSignature = cam::contourAreaSignature(hashed, *tool);
            // Set last, so if the fingerprint throws, the old signature and its old format stay
            // together. Once set, a second run skips the operation.
            area->areaSignatureFormat = cam::kContourAreaSignatureFormat;
        } catch (const std::exception&) {
        } catch (const Standard_Failure&) {
        }
    }
}

// Decides from the stored version, and for contour area also from the target and signature,
// whether a loaded toolpath may stay. It has to run after readFinishingKeys, which fills these
// members. Classes not tested here, flowcut among them, keep their result.
void applyStalenessRules(cam::Operation& op)
{
    bool stale = false;
    // For Z-level a different version number is the only reason; newer and older ones are treated
    // alike.
    if (const auto* z = dynamic_cast<const cam::ZLevelProfileOperation*>(&op))
        stale = z->zLevelEngineVersion != kZLevelEngineVersion;
    else if (const auto* area = dynamic_cast<const cam::ContourAreaOperation*>(&op))
        stale = area->contourAreaEngineVersion != cam::kContourAreaEngineVersion || area->targetShape.IsNull()
                || area->areaGeneratedSignature.isEmpty();
    // Version and signature stay as read; only the result goes.
    if (stale) {
        op.toolpath.clear();
        // Marked along with the clearing, so the operation does not pass for finished with an
        // empty toolpath. The mark also makes refreshEarlierContourAreaSignatures skip it.
        op.isDirty = true;
    }
}

} // namespace core::records

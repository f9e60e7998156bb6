// Keys of flowline, cavity milling and rest milling records, their face
// references and targets, and the protected sheets of the roughing types.
#include <set>
#include <stdexcept>

#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>

#include "cam/generation3d/sheetprotection.h"
#include "cam/model/surfaceoperations.h"
#include "document/recordfields.h"

namespace core::records {

namespace {

using L = QLatin1String;
using R = ReadForm;

// writeRoughingKeys and readFlowlineKeys both walk this table, so one entry covers saving and
// loading. Points and face references do not fit it and are handled next to those calls.
const Field<cam::FlowlineOperation> kFlowlineFields[] = {
    {"faceAngle", &cam::FlowlineOperation::faceAngle, R::IfPresent},
    {"stepDown", &cam::FlowlineOperation::stepDown, R::IfPresent},
    {"chordTolerance", &cam::FlowlineOperation::chordTolerance, R::IfPresent},
    {"startExtension", &cam::FlowlineOperation::startExtension, R::IfPresent},
    {"endExtension", &cam::FlowlineOperation::endExtension, R::IfPresent},
    {"stockToLeave", &cam::FlowlineOperation::stockToLeave, R::IfPresent},
    {"cuttingStyle", &cam::FlowlineOperation::cuttingStyle, R::IfPresent},
    {"climbMilling", &cam::FlowlineOperation::climbMilling, R::IfPresent},
    {"hasBoundaryPoints", &cam::FlowlineOperation::hasBoundaryPoints, R::IfPresent},
    {"isCurvedSurface", &cam::FlowlineOperation::isCurvedSurface, R::IfPresent},
    {"filletRadius", &cam::FlowlineOperation::filletRadius, R::IfPresent},
    {"flowOffset", &cam::FlowlineOperation::flowOffset, R::IfPresent},
    {"autoFitPlanarDepth", &cam::FlowlineOperation::autoFitPlanarDepth, R::Always, 1},
    {"flowCutDir", &cam::FlowlineOperation::flowCutDir, R::IfPresent},
    {"flowStepDir", &cam::FlowlineOperation::flowStepDir, R::IfPresent},
    {"flowStart", &cam::FlowlineOperation::flowStart, R::IfPresent},
    {"isConicalSurface", &cam::FlowlineOperation::isConicalSurface, R::IfPresent},
    {"isClosedRevolved", &cam::FlowlineOperation::isClosedRevolved, R::IfPresent},
    {"seamOverlapAngle", &cam::FlowlineOperation::seamOverlapAngle, R::IfPresent},
    {"coneRadiusTop", &cam::FlowlineOperation::coneRadiusTop, R::IfPresent},
    {"coneRadiusBottom", &cam::FlowlineOperation::coneRadiusBottom, R::IfPresent},
    {"coneAngleDeg", &cam::FlowlineOperation::coneAngleDeg, R::IfPresent},
};

// Pairs a JSON key with a point member, so that the writer and the reader loop over the same list
// instead of naming each point twice.
struct PointKey {
    const char* key;
    geom::Point cam::FlowlineOperation::*member;
};

// Each of these is written for a flowline operation, but read only when its key is there; a record
// without the key leaves the member as the operation was constructed.
const PointKey kFlowlinePoints[] = {
    {"faceCenter", &cam::FlowlineOperation::faceCenter}, {"faceNormal", &cam::FlowlineOperation::faceNormal},
    {"coneCenter", &cam::FlowlineOperation::coneCenter}, {"topP1", &cam::FlowlineOperation::topP1},
    {"topP2", &cam::FlowlineOperation::topP2},           {"botP1", &cam::FlowlineOperation::botP1},
    {"botP2", &cam::FlowlineOperation::botP2},
};

// The manual entry point, the machining boundary and the face references are not in the table;
// writeRoughingKeys and readRoughingKeys add them. targetSolidIndex is, which is why the table has
// to be read before the target shape is resolved.
const Field<cam::CavityMillOperation> kCavityFields[] = {
    {"generatedToolDiameter", &cam::CavityMillOperation::generatedToolDiameter, R::Always},
    {"style", &cam::CavityMillOperation::style, R::IfPresent},
    {"stepoverPercentage", &cam::CavityMillOperation::stepoverPercentage, R::IfPresent},
    {"climbMilling", &cam::CavityMillOperation::climbMilling, R::IfPresent},
    {"stockToLeaveWalls", &cam::CavityMillOperation::stockToLeaveWalls, R::IfPresent},
    {"stockToLeaveFloors", &cam::CavityMillOperation::stockToLeaveFloors, R::IfPresent},
    {"useStockBoundingBox", &cam::CavityMillOperation::useStockBoundingBox, R::IfPresent},
    {"stockMarginXY", &cam::CavityMillOperation::stockMarginXY, R::IfPresent},
    {"useContainmentBoundary", &cam::CavityMillOperation::useContainmentBoundary, R::IfPresent},
    {"strictSelectedArea", &cam::CavityMillOperation::strictSelectedArea, R::Always},
    {"useMachiningWindow", &cam::CavityMillOperation::useMachiningWindow, R::Always},
    {"windowXMin", &cam::CavityMillOperation::windowXMin, R::Always, -100},
    {"windowXMax", &cam::CavityMillOperation::windowXMax, R::Always, 100},
    {"windowYMin", &cam::CavityMillOperation::windowYMin, R::Always, -100},
    {"windowYMax", &cam::CavityMillOperation::windowYMax, R::Always, 100},
    {"useMachiningBoundary", &cam::CavityMillOperation::useMachiningBoundary, R::Always},
    {"useHelixEntry", &cam::CavityMillOperation::useHelixEntry, R::IfPresent},
    {"helixRadiusPercent", &cam::CavityMillOperation::helixRadiusPercent, R::IfPresent},
    {"helixPitch", &cam::CavityMillOperation::helixPitch, R::IfPresent},
    {"helixRampAngle", &cam::CavityMillOperation::helixRampAngle, R::IfPresent},
    {"useRampFallback", &cam::CavityMillOperation::useRampFallback, R::Always, 1},
    {"rampAngle", &cam::CavityMillOperation::rampAngle, R::Always, 2},
    {"useManualEntryPoint", &cam::CavityMillOperation::useManualEntryPoint, R::Always},
    {"targetSolidIndex", &cam::CavityMillOperation::targetSolidIndex, R::IfPresent},
};

// Separate from the cavity table even where the keys match, because a member pointer belongs to
// one operation class. A key shared by both types has to be changed in both tables.
const Field<cam::RestMillOperation> kRestFields[] = {
    {"generatedToolDiameter", &cam::RestMillOperation::generatedToolDiameter, R::Always},
    {"fixtureClearance", &cam::RestMillOperation::fixtureClearance, R::Always, 3},
    {"useMachiningWindow", &cam::RestMillOperation::useMachiningWindow, R::Always},
    {"windowXMin", &cam::RestMillOperation::windowXMin, R::Always, -100},
    {"windowXMax", &cam::RestMillOperation::windowXMax, R::Always, 100},
    {"windowYMin", &cam::RestMillOperation::windowYMin, R::Always, -100},
    {"windowYMax", &cam::RestMillOperation::windowYMax, R::Always, 100},
    {"useMachiningBoundary", &cam::RestMillOperation::useMachiningBoundary, R::Always},
    {"style", &cam::RestMillOperation::style, R::IfPresent},
    {"stepoverPercentage", &cam::RestMillOperation::stepoverPercentage, R::IfPresent},
    {"climbMilling", &cam::RestMillOperation::climbMilling, R::IfPresent},
    {"stockToLeaveWalls", &cam::RestMillOperation::stockToLeaveWalls, R::IfPresent},
    {"stockToLeaveFloors", &cam::RestMillOperation::stockToLeaveFloors, R::IfPresent},
    {"referenceToolDiameter", &cam::RestMillOperation::referenceToolDiameter, R::IfPresent},
    {"useRampFallback", &cam::RestMillOperation::useRampFallback, R::Always, 1},
    {"rampAngle", &cam::RestMillOperation::rampAngle, R::Always, 2},
    {"referenceCornerRadius", &cam::RestMillOperation::referenceCornerRadius, R::IfPresent},
    {"referenceStockToLeaveWalls", &cam::RestMillOperation::referenceStockToLeaveWalls, R::IfPresent},
    {"referenceStockToLeaveFloors", &cam::RestMillOperation::referenceStockToLeaveFloors, R::IfPresent},
    {"useHelixEntry", &cam::RestMillOperation::useHelixEntry, R::IfPresent},
    {"helixRadiusPercent", &cam::RestMillOperation::helixRadiusPercent, R::IfPresent},
    {"helixPitch", &cam::RestMillOperation::helixPitch, R::IfPresent},
    {"helixRampAngle", &cam::RestMillOperation::helixRampAngle, R::IfPresent},
    {"targetSolidIndex", &cam::RestMillOperation::targetSolidIndex, R::IfPresent},
    // An empty result that found nothing to cut is up to date; without the
    // flag a reopened project would refuse the rest operations after it.
    {"noResidualStock", &cam::RestMillOperation::noResidualStock, R::IfPresent},
};

// Face references of the finishing and roughing types default to -1 so that
// a damaged record names no face rather than the first face of the first body.
constexpr int kMissingReference = -1;

// Fills the operation from its record and looks up the shapes its references name. Faces and
// references are appended to the lists, so it expects an operation whose lists are still empty.
void readFlowlineKeys(cam::FlowlineOperation& flow, const QJsonObject& o,
                      const std::vector<ImportedSolidBody>& solids)
{
    // Plain fields and points come first and need no bodies. Everything below depends on the
    // bodies given in solids.
    readFields(flow, kFlowlineFields, o);
    for (const PointKey& point : kFlowlinePoints) {
        if (o.contains(L(point.key)))
            flow.*point.member = readPointRecord(o.value(L(point.key)));
    }
    // Without this key there is nothing to look up: the selected faces and the part shape stay as
    // constructed.
    if (!o.contains(L("selectedFaceIndices")))
        return;
    BRep_Builder builder;
    TopoDS_Compound part;
    builder.MakeCompound(part);
    bool partUsed = false;
    // A reference is kept even when its body or face cannot be found, so saving again does not
    // lose it. selectedFaces may therefore be shorter than selectedFaceIndices, and the same
    // position in both lists need not mean the same face.
    for (const cam::FaceReference& ref : readFaceReferenceList(o.value(L("selectedFaceIndices")), kMissingReference)) {
        flow.selectedFaceIndices.push_back(ref);
        // Has to come before solids is indexed below: a damaged reference carries -1, and a body
        // may have been removed since the record was written.
        if (!isSolidPosition(ref.first, solids))
            continue;
        // Once per reference: the part holds a body as often as it is named.
        if (!solids[ref.first].shape.IsNull()) {
            builder.Add(part, solids[ref.first].shape);
            partUsed = true;
        }
        // The body is already in the part by now, so a face that cannot be found leaves out only
        // the face and not its body.
        const TopoDS_Face face = resolveFace(ref, solids);
        if (!face.IsNull())
            flow.selectedFaces.push_back(face);
    }
    // The single selected face is the first one that was found, not the first reference. With
    // three references whose first face is missing, selectedFace is the face of the second.
    if (!flow.selectedFaces.empty()) {
        flow.selectedFace = flow.selectedFaces.front();
        flow.hasSelectedFace = true;
    }
    // A compound made by the builder is not null even when it is empty, so assigning it without
    // this flag would make a missing part look like a present one.
    if (partUsed)
        flow.partShape = part;
}

// Faces, target body and compound target of a cavity or rest mill.
template <class Op>
void resolveRoughingTarget(Op& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids,
                           const cam::WorkpieceManager* workpiece)
{
    // The first pass resolves faces and takes the first body that is not a sheet as a provisional
    // target. The steps after it may replace that with a compound, or fill it in when no face gave
    // one.
    if (o.contains(L("selectedFaceIndices"))) {
        for (const cam::FaceReference& ref :
             readFaceReferenceList(o.value(L("selectedFaceIndices")), kMissingReference)) {
            op.selectedFaceIndices.push_back(ref);
            if (!isValidBody(ref.first, solids))
                continue;
            const TopoDS_Face face = resolveFace(ref, solids);
            if (face.IsNull())
                continue;
            op.selectedFaces.push_back(face);
            // The null test makes the first suitable body win, in the order of the references. A
            // face on a sheet is still selected, but its body does not become the target.
            if (op.targetShape.IsNull() && !isSheetBody(ref.first, solids))
                op.targetShape = solids[ref.first].shape;
        }
    }
    // A set, so that a body named by several faces counts once and the bodies come out in index
    // order. References (2,0), (0,4) and (2,1) give the bodies 0 and 2. It goes by the references,
    // so a body counts even when its face was not found.
    std::set<int> bodies;
    for (const cam::FaceReference& ref : op.selectedFaceIndices) {
        if (isValidBody(ref.first, solids) && !isSheetBody(ref.first, solids))
            bodies.insert(ref.first);
    }
    // One body is already covered by the provisional target; from two on, the target has to hold
    // them all, or only the first would be machined.
    if (bodies.size() >= 2) {
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        for (int body : bodies)
            builder.Add(compound, solids[body].shape);
        op.targetShape = compound;
        // No single index names a compound. The -1 also keeps finishSheetStep from putting one
        // body back in its place.
        op.targetSolidIndex = -1;
    }
    // Reached with no usable face selection. With three bodies, index 1 takes that body, index -1
    // without references takes the target built from the solids, and index 7, or -1 with
    // references that led nowhere, falls back to the first body. The last branch needs a body to
    // exist, so an empty list can leave the target null.
    if (op.targetShape.IsNull()) {
        if (isSolidPosition(op.targetSolidIndex, solids))
            op.targetShape = solids[op.targetSolidIndex].shape;
        else if (op.targetSolidIndex < 0 && op.selectedFaceIndices.empty())
            op.targetShape = everySolidTarget(solids, workpiece);
        else if (!solids.empty())
            op.targetShape = solids.front().shape;
    }
}

// Shared by both roughing types, so that their boundary and face keys keep the same form that
// resolveRoughingTarget reads.
template <class Op>
void writeRoughingBoundaryAndFaces(const Op& op, QJsonObject& o)
{
    o.insert(L("machiningBoundary"), boundaryRecord(op.machiningBoundary));
    o.insert(L("selectedFaceIndices"), faceReferenceList(op.selectedFaceIndices));
}

// The last step for a roughing operation: restores its protected sheets, decides whether the
// stored toolpath can stay, and settles the target body. It reads targetSolidIndex and clears the
// toolpath, so both must already be loaded.
template <class Op>
void finishSheetStep(Op& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids)
{
    op.protectionSheetIndices = readFaceReferenceList(o.value(L("protectionSheetIndices")), -1);
    if (o.contains(L("protectionSheetIndices"))) {
        // A sheet that cannot be bound again must not stop the project from loading. The failure
        // is kept as the operation's message, and its toolpath is dropped so that it has to be
        // generated again.
        try {
            cam::rebindRoughingSheets(op, solids);
        } catch (const std::exception& error) {
            // Emptying the faces also makes the version test further down pass over this
            // operation, which has already been marked dirty here.
            op.protectionSheetFaces.clear();
            op.errorMessage = error.what();
            op.isDirty = true;
            op.toolpath.clear();
        } catch (const Standard_Failure& failure) {
            // The same clean-up for errors raised by the geometry kernel, whose text comes from
            // its own accessor.
            op.protectionSheetFaces.clear();
            op.errorMessage = failure.GetMessageString();
            op.isDirty = true;
            op.toolpath.clear();
        }
    } else {
        // Files from before the sheets were stored take them from the selection.
        cam::captureRoughingSheets(op, solids);
    }
    // A toolpath stored without the version mark is not reused once sheets are present. A missing
    // key reads as 0, which is below 1, so a record that took its sheets from the selection ends
    // up here too. An operation without sheets keeps its toolpath.
    if (!op.protectionSheetFaces.empty() && json::integer(o, L("sheetProtectionVersion")) < 1) {
        op.isDirty = true;
        op.toolpath.clear();
        op.generatedToolDiameter = 0.0;
    }
    // A usable target index wins over the body found through the faces. With targetSolidIndex 2
    // and one selected face on body 0, resolveRoughingTarget picks body 0 and this line changes it
    // to body 2. A compound target carries -1 and is left alone.
    if (isValidBody(op.targetSolidIndex, solids) && !isSheetBody(op.targetSolidIndex, solids))
        op.targetShape = solids[op.targetSolidIndex].shape;
}

} // namespace

// Adds the type's own keys to the record in o. The type tag and the actual class have to agree: on
// a mismatch nothing is written, and other operation types add no keys here.
void writeRoughingKeys(const cam::Operation& op, QJsonObject& o)
{
    using T = cam::OperationType;
    if (op.type == T::Flowline) {
        const auto* flow = dynamic_cast<const cam::FlowlineOperation*>(&op);
        if (!flow)
            return;
        writeFields(*flow, kFlowlineFields, o);
        for (const PointKey& point : kFlowlinePoints)
            o.insert(L(point.key), pointRecord(flow->*point.member));
        o.insert(L("selectedFaceIndices"), faceReferenceList(flow->selectedFaceIndices));
    } else if (op.type == T::CavityMill) {
        const auto* cavity = dynamic_cast<const cam::CavityMillOperation*>(&op);
        if (!cavity)
            return;
        writeFields(*cavity, kCavityFields, o);
        // Only x and y are stored; the reader sets z to 0, so a height set on this point does not
        // survive a save.
        o.insert(L("manualEntryX"), cavity->manualEntryPoint.x);
        o.insert(L("manualEntryY"), cavity->manualEntryPoint.y);
        writeRoughingBoundaryAndFaces(*cavity, o);
    } else if (op.type == T::RestMill) {
        const auto* rest = dynamic_cast<const cam::RestMillOperation*>(&op);
        if (!rest)
            return;
        writeFields(*rest, kRestFields, o);
        writeRoughingBoundaryAndFaces(*rest, o);
    }
}

// The counterpart of writeRoughingKeys, with the bodies needed to turn stored indices back into
// shapes. Sheets are left to applySheetStep.
void readRoughingKeys(cam::Operation& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids,
                      const cam::WorkpieceManager* workpiece)
{
    using T = cam::OperationType;
    if (op.type == T::Flowline) {
        if (auto* flow = dynamic_cast<cam::FlowlineOperation*>(&op))
            readFlowlineKeys(*flow, o, solids);
    } else if (op.type == T::CavityMill) {
        auto* cavity = dynamic_cast<cam::CavityMillOperation*>(&op);
        if (!cavity)
            return;
        // Fields go first because resolveRoughingTarget relies on the targetSolidIndex read here;
        // in the other order it would see the constructed value.
        readFields(*cavity, kCavityFields, o);
        cavity->manualEntryPoint =
            geom::Point(json::number(o, L("manualEntryX")), json::number(o, L("manualEntryY")), 0.0);
        readBoundaryRecord(o, cavity->machiningBoundary);
        resolveRoughingTarget(*cavity, o, solids, workpiece);
    } else if (op.type == T::RestMill) {
        auto* rest = dynamic_cast<cam::RestMillOperation*>(&op);
        if (!rest)
            return;
        // The same order as for the cavity mill, for the same reason: the target is resolved from
        // the index just read.
        readFields(*rest, kRestFields, o);
        readBoundaryRecord(o, rest->machiningBoundary);
        resolveRoughingTarget(*rest, o, solids, workpiece);
    }
}

// Kept apart from writeRoughingKeys because the question here is whether the operation uses sheet
// protection, not which type it has.
void writeSheetFields(const cam::Operation& op, QJsonObject& o)
{
    if (!cam::usesSheetProtection(op))
        return;
    o.insert(L("protectionSheetIndices"), faceReferenceList(op.protectionSheetIndices));
    // Belongs to the test for a version below 1 in finishSheetStep: raising one without the other
    // either discards good toolpaths or keeps outdated ones.
    o.insert(L("sheetProtectionVersion"), 1);
}

// Must run after readRoughingKeys, which provides the target index and the provisional target this
// step may replace.
void applySheetStep(cam::Operation& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids)
{
    if (!cam::usesSheetProtection(op))
        return;
    // finishSheetStep is a template over the concrete class, so the type has to be found before
    // the call. An operation that is neither class is left unchanged.
    if (auto* cavity = dynamic_cast<cam::CavityMillOperation*>(&op))
        finishSheetStep(*cavity, o, solids);
    else if (auto* rest = dynamic_cast<cam::RestMillOperation*>(&op))
        finishSheetStep(*rest, o, solids);
}

} // namespace core::records

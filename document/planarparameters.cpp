// Keys of facing, contour, 3D contour, engraving, taper contour, pocket,
// drill, thread milling and toolpath transform records.
#include <QJsonArray>

#include "cam/model/chainoperations.h"
#include "cam/model/surfaceoperations.h"
#include "document/recordfields.h"

namespace core::records {

namespace {

using L = QLatin1String;
using R = ReadForm;

// One row per stored setting, used by both writeFields and readFields, so a row added here is
// saved and loaded without further code. The strings are file keys: renaming one separates the
// setting from files already written.
const Field<cam::FacingOperation> kFacingFields[] = {
    {"stepoverPercentage", &cam::FacingOperation::stepoverPercentage, R::Always},
    {"passAngle", &cam::FacingOperation::passAngle, R::Always},
    {"style", &cam::FacingOperation::style, R::Always},
    {"useStockBoundingBox", &cam::FacingOperation::useStockBoundingBox, R::Always},
    {"climbMilling", &cam::FacingOperation::climbMilling, R::Always},
    {"stockToLeave", &cam::FacingOperation::stockToLeave, R::Always},
    {"acrossOverlap", &cam::FacingOperation::acrossOverlap, R::Always},
    {"alongOverlap", &cam::FacingOperation::alongOverlap, R::Always},
    {"approachDistance", &cam::FacingOperation::approachDistance, R::Always},
    {"exitDistance", &cam::FacingOperation::exitDistance, R::Always},
};

// Used for contours and, through writeContourKeys and readContourKeys, for whatever else is a
// ContourOperation. The IfPresent rows leave the new operation's value alone when a record lacks
// the key, which is the form a setting added later needs. contourFinishPasses must stay distinct
// from the common finishPasses: both go into the same flat object, where a second insert under one
// key replaces the first.
const Field<cam::ContourOperation> kContourFields[] = {
    {"climbMilling", &cam::ContourOperation::climbMilling, R::Always},
    {"compensation", &cam::ContourOperation::compensation, R::Always},
    {"compMethod", &cam::ContourOperation::compMethod, R::Always},
    {"method", &cam::ContourOperation::method, R::Always},
    {"cuttingMethod", &cam::ContourOperation::cuttingMethod, R::IfPresent},
    {"keepToolDown", &cam::ContourOperation::keepToolDown, R::IfPresent},
    {"stockToLeaveWalls", &cam::ContourOperation::stockToLeaveWalls, R::Always},
    {"stockToLeaveFloors", &cam::ContourOperation::stockToLeaveFloors, R::Always},
    {"chamferWidth", &cam::ContourOperation::chamferWidth, R::IfPresent},
    {"chamferTipClearance", &cam::ContourOperation::chamferTipClearance, R::IfPresent},
    {"chamferDepthDriven", &cam::ContourOperation::chamferDepthDriven, R::Always},
    {"chamferUseChainEdge", &cam::ContourOperation::chamferUseChainEdge, R::Always, 1},
    {"useLeadInOut", &cam::ContourOperation::useLeadInOut, R::Always},
    {"leadInLineLength", &cam::ContourOperation::leadInLineLength, R::Always},
    {"leadInArcRadius", &cam::ContourOperation::leadInArcRadius, R::Always},
    {"leadInArcSweep", &cam::ContourOperation::leadInArcSweep, R::Always},
    {"leadOutLineLength", &cam::ContourOperation::leadOutLineLength, R::Always},
    {"leadOutArcRadius", &cam::ContourOperation::leadOutArcRadius, R::Always},
    {"leadOutArcSweep", &cam::ContourOperation::leadOutArcSweep, R::Always},
    {"useMultiPasses", &cam::ContourOperation::useMultiPasses, R::Always},
    {"roughPasses", &cam::ContourOperation::roughPasses, R::Always},
    {"roughSpacing", &cam::ContourOperation::roughSpacing, R::Always},
    {"contourFinishPasses", &cam::ContourOperation::contourFinishPasses, R::Always},
    {"contourFinishSpacing", &cam::ContourOperation::contourFinishSpacing, R::Always},
};

const Field<cam::EngravingOperation> kEngravingFields[] = {
    {"optimizeTravel", &cam::EngravingOperation::optimizeTravel, R::Always},
    {"curveTolerance", &cam::EngravingOperation::curveTolerance, R::Always, 0.01},
};

// Repeats the contour settings as members of TaperContourOperation, because writePlanarKeys
// handles a taper contour with this table alone and does not go through the contour functions. A
// contour setting that should also be kept for tapers needs its own row here.
const Field<cam::TaperContourOperation> kTaperFields[] = {
    {"taperAngle", &cam::TaperContourOperation::taperAngle, R::Always},
    {"isExternalWall", &cam::TaperContourOperation::isExternalWall, R::Always},
    {"compensation", &cam::TaperContourOperation::compensation, R::Always},
    {"compMethod", &cam::TaperContourOperation::compMethod, R::Always},
    {"stockToLeaveWalls", &cam::TaperContourOperation::stockToLeaveWalls, R::Always},
    {"stockToLeaveFloors", &cam::TaperContourOperation::stockToLeaveFloors, R::Always},
    // The other contour settings a taper contour is generated with; files
    // from before they were kept keep the new operation's values.
    {"climbMilling", &cam::TaperContourOperation::climbMilling, R::IfPresent},
    {"method", &cam::TaperContourOperation::method, R::IfPresent},
    {"cuttingMethod", &cam::TaperContourOperation::cuttingMethod, R::IfPresent},
    {"keepToolDown", &cam::TaperContourOperation::keepToolDown, R::IfPresent},
    {"chamferWidth", &cam::TaperContourOperation::chamferWidth, R::IfPresent},
    {"chamferTipClearance", &cam::TaperContourOperation::chamferTipClearance, R::IfPresent},
    {"chamferDepthDriven", &cam::TaperContourOperation::chamferDepthDriven, R::IfPresent},
    {"chamferUseChainEdge", &cam::TaperContourOperation::chamferUseChainEdge, R::IfPresent},
    {"useLeadInOut", &cam::TaperContourOperation::useLeadInOut, R::IfPresent},
    {"leadInLineLength", &cam::TaperContourOperation::leadInLineLength, R::IfPresent},
    {"leadInArcRadius", &cam::TaperContourOperation::leadInArcRadius, R::IfPresent},
    {"leadInArcSweep", &cam::TaperContourOperation::leadInArcSweep, R::IfPresent},
    {"leadOutLineLength", &cam::TaperContourOperation::leadOutLineLength, R::IfPresent},
    {"leadOutArcRadius", &cam::TaperContourOperation::leadOutArcRadius, R::IfPresent},
    {"leadOutArcSweep", &cam::TaperContourOperation::leadOutArcSweep, R::IfPresent},
    {"useMultiPasses", &cam::TaperContourOperation::useMultiPasses, R::IfPresent},
    {"roughPasses", &cam::TaperContourOperation::roughPasses, R::IfPresent},
    {"roughSpacing", &cam::TaperContourOperation::roughSpacing, R::IfPresent},
    {"contourFinishPasses", &cam::TaperContourOperation::contourFinishPasses, R::IfPresent},
    {"contourFinishSpacing", &cam::TaperContourOperation::contourFinishSpacing, R::IfPresent},
};

// The manual entry point is not a row, since it is a point; writePocketKeys and readPocketKeys
// store it next to these. useManualEntryPoint and the point are separate keys, so a record can
// carry one without the other.
const Field<cam::PocketOperation> kPocketFields[] = {
    {"style", &cam::PocketOperation::style, R::IfPresent},
    {"passAngle", &cam::PocketOperation::passAngle, R::IfPresent},
    {"trochoidalWidthPercent", &cam::PocketOperation::trochoidalWidthPercent, R::IfPresent, 50},
    {"trochoidalStepPercent", &cam::PocketOperation::trochoidalStepPercent, R::IfPresent, 15},
    {"climbMilling", &cam::PocketOperation::climbMilling, R::Always},
    {"stepoverPercentage", &cam::PocketOperation::stepoverPercentage, R::Always},
    {"stockToLeaveWalls", &cam::PocketOperation::stockToLeaveWalls, R::Always},
    {"stockToLeaveFloors", &cam::PocketOperation::stockToLeaveFloors, R::Always},
    {"useHelixEntry", &cam::PocketOperation::useHelixEntry, R::Always},
    {"helixRadiusPercent", &cam::PocketOperation::helixRadiusPercent, R::Always, 50},
    {"helixPitch", &cam::PocketOperation::helixPitch, R::Always, 1},
    {"helixRampAngle", &cam::PocketOperation::helixRampAngle, R::Always, 2},
    // Entry and wall finish settings; older files keep the new operation's.
    {"useRampFallback", &cam::PocketOperation::useRampFallback, R::IfPresent},
    {"rampAngle", &cam::PocketOperation::rampAngle, R::IfPresent},
    {"useManualEntryPoint", &cam::PocketOperation::useManualEntryPoint, R::IfPresent},
    {"finishWalls", &cam::PocketOperation::finishWalls, R::IfPresent},
    {"finishWallPasses", &cam::PocketOperation::finishWallPasses, R::IfPresent},
    {"finishWallAllowance", &cam::PocketOperation::finishWallAllowance, R::IfPresent},
    {"finishAtFinalDepthOnly", &cam::PocketOperation::finishAtFinalDepthOnly, R::IfPresent},
    {"finishUseLeadInOut", &cam::PocketOperation::finishUseLeadInOut, R::IfPresent},
    {"finishLeadInRadiusPercent", &cam::PocketOperation::finishLeadInRadiusPercent, R::IfPresent},
    {"finishLeadOutRadiusPercent", &cam::PocketOperation::finishLeadOutRadiusPercent, R::IfPresent},
    {"finishCompensation", &cam::PocketOperation::finishCompensation, R::IfPresent},
};

// Holds the scalar settings only; the holes and their diameters are lists, handled in
// writeDrillKeys and readDrillKeys.
const Field<cam::DrillOperation> kDrillFields[] = {
    {"cycleType", &cam::DrillOperation::cycleType, R::Always},
    {"peckAmount", &cam::DrillOperation::peckAmount, R::Always},
    {"dwellSeconds", &cam::DrillOperation::dwellSeconds, R::Always},
    {"threadPitch", &cam::DrillOperation::threadPitch, R::Always},
    {"useClearanceReturn", &cam::DrillOperation::useClearanceReturn, R::Always},
    {"useTipComp", &cam::DrillOperation::useTipComp, R::IfPresent},
    {"tipAngle", &cam::DrillOperation::tipAngle, R::IfPresent},
    {"breakthrough", &cam::DrillOperation::breakthrough, R::IfPresent},
    {"sortMethod", &cam::DrillOperation::sortMethod, R::IfPresent},
    {"tapFeedPerRev", &cam::DrillOperation::tapFeedPerRev, R::IfPresent},
};

// compMethod matters beyond this table: the record reader checks it to decide whether a toolpath
// stored without move flags may be kept. A record lacking the key is judged by the new operation's
// own compMethod.
const Field<cam::ThreadOperation> kThreadFields[] = {
    {"threadType", &cam::ThreadOperation::threadType, R::Always},
    {"threadStyle", &cam::ThreadOperation::threadStyle, R::IfPresent},
    {"rightHand", &cam::ThreadOperation::rightHand, R::Always},
    {"climbMilling", &cam::ThreadOperation::climbMilling, R::IfPresent},
    {"bottomToTop", &cam::ThreadOperation::bottomToTop, R::IfPresent},
    {"compMethod", &cam::ThreadOperation::compMethod, R::IfPresent},
    {"compensation", &cam::ThreadOperation::compensation, R::IfPresent},
    {"threadDiameter", &cam::ThreadOperation::threadDiameter, R::Always},
    {"pitch", &cam::ThreadOperation::pitch, R::Always},
    {"taperAngle", &cam::ThreadOperation::taperAngle, R::IfPresent},
    {"numberOfPasses", &cam::ThreadOperation::numberOfPasses, R::IfPresent},
    {"radialStockToLeave", &cam::ThreadOperation::radialStockToLeave, R::IfPresent},
    {"springPasses", &cam::ThreadOperation::springPasses, R::Always},
};

// The last number of a row is the fallback for a record that lacks the key, so a missing grid size
// becomes 2 by 2 with a pitch of 10 each way.
const Field<cam::TransformOperation> kTransformFields[] = {
    {"transformKind", &cam::TransformOperation::transformKind, R::Always},
    {"translateMethod", &cam::TransformOperation::translateMethod, R::Always},
    {"transformAngle", &cam::TransformOperation::transformAngle, R::Always, 90},
    {"transformInstances", &cam::TransformOperation::transformInstances, R::Always, 1},
    {"transformColumns", &cam::TransformOperation::transformColumns, R::Always, 2},
    {"transformRows", &cam::TransformOperation::transformRows, R::Always, 2},
    {"transformPitchX", &cam::TransformOperation::transformPitchX, R::Always, 10},
    {"transformPitchY", &cam::TransformOperation::transformPitchY, R::Always, 10},
};

// Transform points are plane points: "x" and "y" only, z read as 0.
struct PlanePointKey {
    const char* key;
    // A pointer to member, so one loop can write or read each of the points on whichever operation
    // it is given.
    geom::Point cam::TransformOperation::*member;
};

const PlanePointKey kTransformPoints[] = {
    {"transformFrom", &cam::TransformOperation::transformFrom},
    {"transformTo", &cam::TransformOperation::transformTo},
    {"transformDelta", &cam::TransformOperation::transformDelta},
    {"transformPivot", &cam::TransformOperation::transformPivot},
    {"transformMirrorFirst", &cam::TransformOperation::transformMirrorFirst},
    {"transformMirrorSecond", &cam::TransformOperation::transformMirrorSecond},
};

// Serves contour, 3D contour and engraving. The casts decide what is written: an operation of
// neither class adds no keys, even if its type number led here.
void writeContourKeys(const cam::Operation& op, QJsonObject& o)
{
    if (const auto* engraving = dynamic_cast<const cam::EngravingOperation*>(&op))
        writeFields(*engraving, kEngravingFields, o);
    // A second if and not an else, so an operation that passes both casts gets both tables. The
    // two tables share no key, so neither overwrites the other.
    if (const auto* contour = dynamic_cast<const cam::ContourOperation*>(&op))
        writeFields(*contour, kContourFields, o);
}

// Mirrors writeContourKeys cast for cast, so that what an operation class writes is also what it
// reads back. Changing a test on one side only would lose settings over a save and load.
void readContourKeys(cam::Operation& op, const QJsonObject& o)
{
    if (auto* engraving = dynamic_cast<cam::EngravingOperation*>(&op))
        readFields(*engraving, kEngravingFields, o);
    if (auto* contour = dynamic_cast<cam::ContourOperation*>(&op))
        readFields(*contour, kContourFields, o);
}

void writePocketKeys(const cam::PocketOperation& pocket, QJsonObject& o)
{
    writeFields(pocket, kPocketFields, o);
    o.insert(L("manualEntryPoint"), pointRecord(pocket.manualEntryPoint));
}

void readPocketKeys(cam::PocketOperation& pocket, const QJsonObject& o)
{
    readFields(pocket, kPocketFields, o);
    // Without the key the new operation's entry point stays. writePocketKeys stores the point in
    // any case, even when useManualEntryPoint is off.
    if (o.contains(L("manualEntryPoint")))
        pocket.manualEntryPoint = readPointRecord(o.value(L("manualEntryPoint")));
}

// holePoints is written even when empty. The record reader rebuilds holes from the chains only if
// the key is missing, so a drill saved without holes does not gain some on loading.
void writeDrillKeys(const cam::DrillOperation& drill, QJsonObject& o)
{
    o.insert(L("holePoints"), pointList(drill.holePoints));
    QJsonArray diameters;
    for (double diameter : drill.holeDiameters)
        diameters.append(diameter);
    o.insert(L("holeDiameters"), diameters);
    writeFields(drill, kDrillFields, o);
}

void readDrillKeys(cam::DrillOperation& drill, const QJsonObject& o)
{
    // Without "holePoints" the frame rebuilds the holes from the chains.
    if (o.contains(L("holePoints")))
        drill.holePoints = readPointList(o.value(L("holePoints")));
    // Unlike the points, the diameters are replaced even when the record has no list, which leaves
    // them empty.
    drill.holeDiameters.clear();
    // An entry that is not a number becomes 0 rather than being skipped, so the ones after it keep
    // their index: 8, "x", 5 loads as 8, 0, 5.
    for (const QJsonValue& diameter : json::array(o, L("holeDiameters")))
        drill.holeDiameters.push_back(diameter.isDouble() ? diameter.toDouble() : 0.0);
    readFields(drill, kDrillFields, o);
}

// The single centre and the list are both stored regardless of which one is in use, so the centre
// is not lost when there are holes.
void writeThreadKeys(const cam::ThreadOperation& thread, QJsonObject& o)
{
    writeFields(thread, kThreadFields, o);
    o.insert(L("center"), pointRecord(thread.center));
    o.insert(L("holeCenters"), pointList(thread.holeCenters));
}

void readThreadKeys(cam::ThreadOperation& thread, const QJsonObject& o)
{
    readFields(thread, kThreadFields, o);
    // The fallback centre is used when there are no holes; older files keep the origin.
    if (o.contains(L("center")))
        thread.center = readPointRecord(o.value(L("center")));
    // An empty stored list replaces the operation's own; only a missing key leaves it alone.
    if (o.contains(L("holeCenters")))
        thread.holeCenters = readPointList(o.value(L("holeCenters")));
}

} // namespace

// Writes the keys of the types handled here and nothing for the rest. writeOperationParameters
// calls it for each operation, next to the roughing and finishing writers, so an unhandled type is
// normal and not an error. The type number picks the case, and the cast then confirms the class
// before a member is touched; a mismatch writes no keys.
void writePlanarKeys(const cam::Operation& op, QJsonObject& o)
{
    using T = cam::OperationType;
    switch (op.type) {
    case T::Facing:
        if (const auto* facing = dynamic_cast<const cam::FacingOperation*>(&op))
            writeFields(*facing, kFacingFields, o);
        break;
    case T::Contour:
    case T::Contour3D:
    case T::Engraving:
        writeContourKeys(op, o);
        break;
    case T::Pocket:
        if (const auto* pocket = dynamic_cast<const cam::PocketOperation*>(&op))
            writePocketKeys(*pocket, o);
        break;
    case T::Drill:
        if (const auto* drill = dynamic_cast<const cam::DrillOperation*>(&op))
            writeDrillKeys(*drill, o);
        break;
    case T::TaperContour:
        if (const auto* taper = dynamic_cast<const cam::TaperContourOperation*>(&op))
            writeFields(*taper, kTaperFields, o);
        break;
    case T::Thread:
        if (const auto* thread = dynamic_cast<const cam::ThreadOperation*>(&op))
            writeThreadKeys(*thread, o);
        break;
    // Transform ends up here as well: its keys go through writeTransformFields, which the record
    // writer reaches separately.
    default:
        break;
    }
}

// Has to list the same cases as writePlanarKeys, with the same table for each; a case present on
// one side only would either drop stored settings or look for keys that are not written.
// readOperationRecord does not assign op.type, so the value tested here is the one the operation
// got when it was constructed.
void readPlanarKeys(cam::Operation& op, const QJsonObject& o)
{
    using T = cam::OperationType;
    switch (op.type) {
    case T::Facing:
        if (auto* facing = dynamic_cast<cam::FacingOperation*>(&op))
            readFields(*facing, kFacingFields, o);
        break;
    case T::Contour:
    case T::Contour3D:
    case T::Engraving:
        readContourKeys(op, o);
        break;
    case T::Pocket:
        if (auto* pocket = dynamic_cast<cam::PocketOperation*>(&op))
            readPocketKeys(*pocket, o);
        break;
    case T::Drill:
        if (auto* drill = dynamic_cast<cam::DrillOperation*>(&op))
            readDrillKeys(*drill, o);
        break;
    case T::TaperContour:
        if (auto* taper = dynamic_cast<cam::TaperContourOperation*>(&op))
            readFields(*taper, kTaperFields, o);
        break;
    case T::Thread:
        if (auto* thread = dynamic_cast<cam::ThreadOperation*>(&op))
            readThreadKeys(*thread, o);
        break;
    // Transform is read by readTransformFields, which readOperationParameters calls for each
    // operation.
    default:
        break;
    }
}

// Chooses by class, not by type number, so another operation passes through without gaining keys.
void writeTransformFields(const cam::Operation& op, QJsonObject& o)
{
    const auto* transform = dynamic_cast<const cam::TransformOperation*>(&op);
    if (!transform)
        return;
    QJsonArray sources;
    for (const QString& id : transform->transformSources)
        sources.append(id);
    o.insert(L("transformSources"), sources);
    // Each point becomes a nested object with x and y. z is dropped: a point (3, 4, 7) is stored
    // as 3 and 4 and comes back as (3, 4, 0).
    for (const PlanePointKey& point : kTransformPoints) {
        // The dot binds tighter than ->*, so this applies point.member to the transform.
        const geom::Point& p = transform->*point.member;
        QJsonObject record;
        record.insert(L("x"), p.x);
        record.insert(L("y"), p.y);
        o.insert(L(point.key), record);
    }
    writeFields(*transform, kTransformFields, o);
}

// readOperationParameters calls this for each operation, so the early return is the normal way out
// for other classes. For a transform, the sources and points are overwritten even where the record
// has no such key.
void readTransformFields(cam::Operation& op, const QJsonObject& o)
{
    auto* transform = dynamic_cast<cam::TransformOperation*>(&op);
    if (!transform)
        return;
    transform->transformSources.clear();
    // A value that is not a string is kept as an empty id, so the number and positions of the
    // entries match the record.
    for (const QJsonValue& id : json::array(o, L("transformSources")))
        transform->transformSources.push_back(id.isString() ? id.toString() : QString());
    for (const PlanePointKey& point : kTransformPoints) {
        const QJsonObject record = json::object(o, L(point.key));
        // The assignment does not test for the key, so a missing point does not keep its
        // constructed value.
        transform->*point.member = geom::Point(json::number(record, L("x")), json::number(record, L("y")), 0.0);
    }
    readFields(*transform, kTransformFields, o);
}

} // namespace core::records

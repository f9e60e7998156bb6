/*
 * Sets up the surface and solid based operations, plus the pencil and transform types, and defines
 * how they are cloned and, for four of them, move-assigned. Constructors start from the common
 * base values and override the few that differ. Clones are full copies with the same id and
 * toolpath. Each move assignment names its fields one by one, so a field added to one of those
 * classes must be added to its list as well, or the target silently keeps its old value.
 */
#include "cam/model/surfaceoperations.h"

#include <utility>

namespace cam {

// The move assignments copy the base part (the source keeps its id and
// toolpath) and move the type's own fields.
#define LUMORA_MOVE_FIELD(f) f = std::move(other.f)

FlowlineOperation::FlowlineOperation() : Operation(OperationType::Flowline)
{
    name = QStringLiteral("3D Surface Flowline");
    setHeights();
}
FlowlineOperation::~FlowlineOperation() = default;
std::shared_ptr<Operation> FlowlineOperation::clone() const { return std::make_shared<FlowlineOperation>(*this); }
// Either the list or the single-face flag is enough, so clearing a selection means resetting both.
bool FlowlineOperation::hasSelectedFaces() const { return !selectedFaces.empty() || hasSelectedFace; }

FlowlineOperation& FlowlineOperation::operator=(FlowlineOperation&& other)
{
    // Without this check a self-assignment would move the containers and shapes onto themselves,
    // which may leave them empty.
    if (this == &other)
        return *this;
    // The cast to const picks the base's copy assignment; passing the rvalue on would empty the
    // source's toolpath. Running it first also means that if copying a vector throws, the source's
    // own fields have not been moved yet.
    Operation::operator=(static_cast<const Operation&>(other));
    LUMORA_MOVE_FIELD(faceCenter);
    LUMORA_MOVE_FIELD(faceNormal);
    LUMORA_MOVE_FIELD(faceAngle);
    LUMORA_MOVE_FIELD(stepDown);
    LUMORA_MOVE_FIELD(chordTolerance);
    // Results go along with the parameters, so the target shows the source's message and not one
    // left from its own last run.
    LUMORA_MOVE_FIELD(errorMessage);
    LUMORA_MOVE_FIELD(partShape);
    LUMORA_MOVE_FIELD(checkShapes);
    LUMORA_MOVE_FIELD(startExtension);
    LUMORA_MOVE_FIELD(endExtension);
    LUMORA_MOVE_FIELD(stockToLeave);
    LUMORA_MOVE_FIELD(cuttingStyle);
    LUMORA_MOVE_FIELD(climbMilling);
    LUMORA_MOVE_FIELD(topP1);
    LUMORA_MOVE_FIELD(topP2);
    LUMORA_MOVE_FIELD(botP1);
    LUMORA_MOVE_FIELD(botP2);
    LUMORA_MOVE_FIELD(hasBoundaryPoints);
    LUMORA_MOVE_FIELD(isCurvedSurface);
    LUMORA_MOVE_FIELD(filletRadius);
    LUMORA_MOVE_FIELD(flowOffset);
    LUMORA_MOVE_FIELD(autoFitPlanarDepth);
    LUMORA_MOVE_FIELD(flowCutDir);
    LUMORA_MOVE_FIELD(flowStepDir);
    LUMORA_MOVE_FIELD(flowStart);
    LUMORA_MOVE_FIELD(isConicalSurface);
    LUMORA_MOVE_FIELD(isClosedRevolved);
    LUMORA_MOVE_FIELD(seamOverlapAngle);
    LUMORA_MOVE_FIELD(coneCenter);
    LUMORA_MOVE_FIELD(coneRadiusTop);
    LUMORA_MOVE_FIELD(coneRadiusBottom);
    LUMORA_MOVE_FIELD(coneAngleDeg);
    // The four selection fields belong together. If hasSelectedFace stayed behind as true on the
    // target, hasSelectedFaces() would still report a selection after an empty list arrived.
    LUMORA_MOVE_FIELD(selectedFaces);
    LUMORA_MOVE_FIELD(selectedFace);
    LUMORA_MOVE_FIELD(hasSelectedFace);
    LUMORA_MOVE_FIELD(selectedFaceIndices);
    return *this;
}

// Starts with depth cuts on and no finish passes, where the base has depth cuts off and one finish
// pass. The step down stays at the base's 2.0.
CavityMillOperation::CavityMillOperation() : Operation(OperationType::CavityMill)
{
    name = QStringLiteral("Cavity Mill");
    setHeights();
    useDepthCuts = true;
    finishPasses = 0;
}
CavityMillOperation::~CavityMillOperation() = default;
std::shared_ptr<Operation> CavityMillOperation::clone() const { return std::make_shared<CavityMillOperation>(*this); }
bool CavityMillOperation::hasSelectedFaces() const { return !selectedFaces.empty(); }

// Starts with depth cuts on and a step down of 1.0, half the base value. Unlike the cavity mill it
// keeps the base's single finish pass.
RestMillOperation::RestMillOperation() : Operation(OperationType::RestMill)
{
    name = QStringLiteral("Rest Milling");
    setHeights();
    useDepthCuts = true;
    maxRoughingStepDown = 1.0;
}
RestMillOperation::~RestMillOperation() = default;
std::shared_ptr<Operation> RestMillOperation::clone() const { return std::make_shared<RestMillOperation>(*this); }
bool RestMillOperation::hasSelectedFaces() const { return !selectedFaces.empty(); }

RestMillOperation& RestMillOperation::operator=(RestMillOperation&& other)
{
    if (this == &other)
        return *this;
    // Copies the id, type, toolpath and the dirty and visible flags as well, so the target takes
    // over the source's identity and state, not only its settings.
    Operation::operator=(static_cast<const Operation&>(other));
    LUMORA_MOVE_FIELD(generatedToolDiameter);
    LUMORA_MOVE_FIELD(errorMessage);
    LUMORA_MOVE_FIELD(noResidualStock);
    LUMORA_MOVE_FIELD(fixtureClearance);
    LUMORA_MOVE_FIELD(useRampFallback);
    LUMORA_MOVE_FIELD(rampAngle);
    LUMORA_MOVE_FIELD(useMachiningWindow);
    LUMORA_MOVE_FIELD(windowXMin);
    LUMORA_MOVE_FIELD(windowXMax);
    LUMORA_MOVE_FIELD(windowYMin);
    LUMORA_MOVE_FIELD(windowYMax);
    LUMORA_MOVE_FIELD(useMachiningBoundary);
    LUMORA_MOVE_FIELD(machiningBoundary);
    LUMORA_MOVE_FIELD(style);
    LUMORA_MOVE_FIELD(stepoverPercentage);
    LUMORA_MOVE_FIELD(climbMilling);
    LUMORA_MOVE_FIELD(stockToLeaveWalls);
    LUMORA_MOVE_FIELD(stockToLeaveFloors);
    LUMORA_MOVE_FIELD(referenceToolDiameter);
    LUMORA_MOVE_FIELD(referenceCornerRadius);
    LUMORA_MOVE_FIELD(referenceStockToLeaveWalls);
    LUMORA_MOVE_FIELD(referenceStockToLeaveFloors);
    LUMORA_MOVE_FIELD(useHelixEntry);
    LUMORA_MOVE_FIELD(helixRadiusPercent);
    LUMORA_MOVE_FIELD(helixPitch);
    LUMORA_MOVE_FIELD(helixRampAngle);
    // The index and the shape describe the same target, so they are replaced together; an old
    // shape beside a new index would point at two different bodies.
    LUMORA_MOVE_FIELD(targetSolidIndex);
    LUMORA_MOVE_FIELD(targetShape);
    // After this the source's face list may be empty, so hasSelectedFaces() on the source no
    // longer tells what was picked. Ask the target instead.
    LUMORA_MOVE_FIELD(selectedFaces);
    LUMORA_MOVE_FIELD(selectedFaceIndices);
    return *this;
}

// Changes nothing but the name, so the base's depth cuts stay off. The class carries its own
// stepDown, separate from the base's maxRoughingStepDown.
ZLevelProfileOperation::ZLevelProfileOperation() : Operation(OperationType::ZLevelProfile)
{
    name = QStringLiteral("Z-Level Profile");
    setHeights();
}
ZLevelProfileOperation::~ZLevelProfileOperation() = default;
std::shared_ptr<Operation> ZLevelProfileOperation::clone() const
{
    return std::make_shared<ZLevelProfileOperation>(*this);
}
bool ZLevelProfileOperation::hasSelectedFaces() const { return !selectedFaces.empty(); }

// Leaves the source usable only as a base operation: its id, heights and toolpath stay intact,
// while its target shape and picked faces may be gone. Clone the source first if it is still
// needed whole.
ZLevelProfileOperation& ZLevelProfileOperation::operator=(ZLevelProfileOperation&& other)
{
    if (this == &other)
        return *this;
    Operation::operator=(static_cast<const Operation&>(other));
    // The engine version is carried over with the toolpath that the base assignment has just
    // copied, so the two still belong together in the target.
    LUMORA_MOVE_FIELD(zLevelEngineVersion);
    LUMORA_MOVE_FIELD(stepDown);
    LUMORA_MOVE_FIELD(steepAngleThreshold);
    LUMORA_MOVE_FIELD(stockToLeaveWalls);
    LUMORA_MOVE_FIELD(stockToLeaveFloors);
    LUMORA_MOVE_FIELD(climbMilling);
    LUMORA_MOVE_FIELD(optimizeOrder);
    LUMORA_MOVE_FIELD(leadInArcRadius);
    LUMORA_MOVE_FIELD(leadOutArcRadius);
    LUMORA_MOVE_FIELD(targetSolidIndex);
    LUMORA_MOVE_FIELD(targetShape);
    LUMORA_MOVE_FIELD(selectedFaces);
    LUMORA_MOVE_FIELD(selectedFaceIndices);
    return *this;
}

// Like the Z-level profile it changes only the name here. Being listed as reading both stock and
// solids, an up-to-date operation of this type is marked dirty when either changes.
ContourAreaOperation::ContourAreaOperation() : Operation(OperationType::ContourArea)
{
    name = QStringLiteral("Contour Area");
    setHeights();
}
ContourAreaOperation::~ContourAreaOperation() = default;
std::shared_ptr<Operation> ContourAreaOperation::clone() const
{
    return std::make_shared<ContourAreaOperation>(*this);
}

// Has the longest field list of the four, and the order of the lines carries no meaning because no
// field is computed from another. When editing it, compare it with the class's members: a missing
// line still compiles.
ContourAreaOperation& ContourAreaOperation::operator=(ContourAreaOperation&& other)
{
    if (this == &other)
        return *this;
    Operation::operator=(static_cast<const Operation&>(other));
    LUMORA_MOVE_FIELD(areaMethod);
    LUMORA_MOVE_FIELD(areaShallowPattern);
    LUMORA_MOVE_FIELD(areaSteepStepdown);
    LUMORA_MOVE_FIELD(areaOverlapAngle);
    LUMORA_MOVE_FIELD(areaSteepFirst);
    LUMORA_MOVE_FIELD(areaPeripheryInward);
    LUMORA_MOVE_FIELD(areaKeepToolDown);
    LUMORA_MOVE_FIELD(areaAlternateSteepPasses);
    LUMORA_MOVE_FIELD(areaMaxLinkDistance);
    LUMORA_MOVE_FIELD(areaEntryLeadLength);
    LUMORA_MOVE_FIELD(areaSelectionCleared);
    LUMORA_MOVE_FIELD(contourAreaEngineVersion);
    LUMORA_MOVE_FIELD(areaCheckHolder);
    LUMORA_MOVE_FIELD(areaHolderTipOffset);
    LUMORA_MOVE_FIELD(areaHolderDiameter);
    LUMORA_MOVE_FIELD(areaHolderLength);
    // The signature and its format move as a pair, in the same assignment that copies the
    // toolpath. Leaving them out would set the source's toolpath beside the target's old
    // signature.
    LUMORA_MOVE_FIELD(areaGeneratedSignature);
    LUMORA_MOVE_FIELD(areaSignatureFormat);
    LUMORA_MOVE_FIELD(stepover);
    LUMORA_MOVE_FIELD(cuttingAngle);
    LUMORA_MOVE_FIELD(tolerance);
    LUMORA_MOVE_FIELD(minShallowAngle);
    LUMORA_MOVE_FIELD(useMachiningBoundary);
    LUMORA_MOVE_FIELD(machiningBoundary);
    LUMORA_MOVE_FIELD(checkClearance);
    // Shapes of other bodies travel with the target shape below, so the target does not mix one
    // model's part with another's surroundings.
    LUMORA_MOVE_FIELD(nonTargetShapes);
    LUMORA_MOVE_FIELD(stepoverPercentage);
    LUMORA_MOVE_FIELD(maxShallowAngle);
    LUMORA_MOVE_FIELD(stockToLeave);
    LUMORA_MOVE_FIELD(climbMilling);
    LUMORA_MOVE_FIELD(zigzag);
    LUMORA_MOVE_FIELD(targetSolidIndex);
    LUMORA_MOVE_FIELD(targetShape);
    LUMORA_MOVE_FIELD(selectedFaces);
    LUMORA_MOVE_FIELD(selectedFaceIndices);
    return *this;
}

#undef LUMORA_MOVE_FIELD

// Takes the base defaults apart from the name. This type is in neither table of
// markStockDependentOperations, so a change of stock or solids does not mark it dirty.
FlowcutOperation::FlowcutOperation() : Operation(OperationType::Flowcut)
{
    name = QStringLiteral("Flowcut Pencil");
    setHeights();
}
FlowcutOperation::~FlowcutOperation() = default;
std::shared_ptr<Operation> FlowcutOperation::clone() const { return std::make_shared<FlowcutOperation>(*this); }

// Also outside both of those tables, so that function does not mark it for a changed stock or
// solid.
TransformOperation::TransformOperation() : Operation(OperationType::Transform)
{
    name = QStringLiteral("Toolpath Transform");
    setHeights();
}
TransformOperation::~TransformOperation() = default;
// The clone shares the id of its original, so code that keeps both in one list must set a new id
// from newOperationId() on one of them.
std::shared_ptr<Operation> TransformOperation::clone() const { return std::make_shared<TransformOperation>(*this); }

} // namespace cam

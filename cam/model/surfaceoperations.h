#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"

namespace cam {

// Operations on faces of imported solids and the toolpath transform. Shapes
// are OpenCASCADE handles: a copied operation shares them with its source.
// Faces and shapes are never saved; they are rebound from the index pairs
// (saved as "solid"/"face" objects). errorMessage, the user-facing reason of
// the last failed generation, is not saved either. A machining boundary is
// saved as a list of one chain. Other fields keep their own names as keys.

// Finishes picked faces with passes that follow the surface, or an
// analytically described fillet, cone or sloped wall.
class FlowlineOperation : public Operation {
public:
    FlowlineOperation();
    FlowlineOperation(const FlowlineOperation&) = default;
    FlowlineOperation& operator=(const FlowlineOperation&) = default;
    // Copies the base part and moves the own fields: used to commit a copy
    // generated on a worker thread.
    FlowlineOperation& operator=(FlowlineOperation&& other);
    ~FlowlineOperation() override;
    std::shared_ptr<Operation> clone() const override;

    bool hasSelectedFaces() const;

    geom::Point faceCenter = geom::Point(0.0, 0.0, 0.0);
    geom::Point faceNormal = geom::Point(0.0, 0.0, 1.0);
    double faceAngle = 45.0;
    double stepDown = 0.5;
    double chordTolerance = 0.01;
    std::string errorMessage;
    TopoDS_Shape partShape;
    std::vector<TopoDS_Shape> checkShapes;
    double startExtension = 2.0;
    double endExtension = 2.0;
    double stockToLeave = 0.0;
    int cuttingStyle = 0; // 0 One-Way, 1 Zig-Zag, 2 Spiral
    bool climbMilling = true;
    geom::Point topP1 = geom::Point(0.0, 0.0, 0.0);
    geom::Point topP2 = geom::Point(0.0, 0.0, 0.0);
    geom::Point botP1 = geom::Point(0.0, 0.0, 0.0);
    geom::Point botP2 = geom::Point(0.0, 0.0, 0.0);
    bool hasBoundaryPoints = false;
    bool isCurvedSurface = false;
    double filletRadius = 0.0;
    int flowOffset = 0;
    bool autoFitPlanarDepth = true;
    int flowCutDir = 0;
    int flowStepDir = 0;
    int flowStart = 0;
    bool isConicalSurface = false;
    bool isClosedRevolved = false;
    double seamOverlapAngle = 15.0;
    geom::Point coneCenter = geom::Point(0.0, 0.0, 0.0);
    double coneRadiusTop = 0.0;
    double coneRadiusBottom = 0.0;
    double coneAngleDeg = 45.0;
    std::vector<TopoDS_Face> selectedFaces;
    TopoDS_Face selectedFace;
    bool hasSelectedFace = false; // not saved
    std::vector<FaceReference> selectedFaceIndices;
};

// 3D roughing between the stock (or the in-process workpiece) and the part.
class CavityMillOperation : public Operation {
public:
    CavityMillOperation();
    CavityMillOperation(const CavityMillOperation&) = default;
    CavityMillOperation& operator=(const CavityMillOperation&) = default;
    ~CavityMillOperation() override;
    std::shared_ptr<Operation> clone() const override;

    bool hasSelectedFaces() const;

    double generatedToolDiameter = 0.0;
    std::string errorMessage;
    // What a successful run tells besides its toolpath: stock it had to
    // leave beside the part for a check solid. Not saved.
    std::string generationNote;
    int style = 0; // 0 concentric, the only style
    double stepoverPercentage = 65.0;
    bool climbMilling = true;
    double stockToLeaveWalls = 0.5;
    double stockToLeaveFloors = 0.2;
    bool useStockBoundingBox = true;
    double stockMarginXY = 2.0;
    bool useContainmentBoundary = false;
    bool strictSelectedArea = false;
    bool useMachiningWindow = false;
    double windowXMin = -100.0;
    double windowXMax = 100.0;
    double windowYMin = -100.0;
    double windowYMax = 100.0;
    bool useMachiningBoundary = false;
    geom::GeometryChain machiningBoundary;
    bool useHelixEntry = true;
    double helixRadiusPercent = 50.0;
    double helixPitch = 1.0;
    double helixRampAngle = 2.0;
    bool useRampFallback = true;
    double rampAngle = 2.0;
    bool useManualEntryPoint = false;
    // Saved as "manualEntryX" and "manualEntryY"; z comes back as 0.
    geom::Point manualEntryPoint = geom::Point(0.0, 0.0, 0.0);
    int targetSolidIndex = -1;
    TopoDS_Shape targetShape;
    std::vector<TopoDS_Face> selectedFaces;
    std::vector<FaceReference> selectedFaceIndices;
};

// Cuts only what the preceding cavity and rest mills left.
class RestMillOperation : public Operation {
public:
    RestMillOperation();
    RestMillOperation(const RestMillOperation&) = default;
    RestMillOperation& operator=(const RestMillOperation&) = default;
    RestMillOperation& operator=(RestMillOperation&& other);
    ~RestMillOperation() override;
    std::shared_ptr<Operation> clone() const override;

    bool hasSelectedFaces() const;

    double generatedToolDiameter = 0.0;
    std::string errorMessage;
    bool noResidualStock = false; // the last run found nothing left to cut
    double fixtureClearance = 3.0;
    bool useRampFallback = true;
    double rampAngle = 2.0;
    bool useMachiningWindow = false;
    double windowXMin = -100.0;
    double windowXMax = 100.0;
    double windowYMin = -100.0;
    double windowYMax = 100.0;
    bool useMachiningBoundary = false;
    geom::GeometryChain machiningBoundary;
    int style = 0; // generation accepts only 0 (concentric)
    double stepoverPercentage = 50.0;
    bool climbMilling = true;
    double stockToLeaveWalls = 0.3;
    double stockToLeaveFloors = 0.1;
    double referenceToolDiameter = 20.0;
    double referenceCornerRadius = 0.0;
    double referenceStockToLeaveWalls = 0.0;
    double referenceStockToLeaveFloors = 0.0;
    bool useHelixEntry = true;
    double helixRadiusPercent = 40.0;
    double helixPitch = 1.0;
    double helixRampAngle = 2.0;
    int targetSolidIndex = -1;
    TopoDS_Shape targetShape;
    std::vector<TopoDS_Face> selectedFaces;
    std::vector<FaceReference> selectedFaceIndices;
};

// Finishes steep walls at constant Z levels.
class ZLevelProfileOperation : public Operation {
public:
    ZLevelProfileOperation();
    ZLevelProfileOperation(const ZLevelProfileOperation&) = default;
    ZLevelProfileOperation& operator=(const ZLevelProfileOperation&) = default;
    ZLevelProfileOperation& operator=(ZLevelProfileOperation&& other);
    ~ZLevelProfileOperation() override;
    std::shared_ptr<Operation> clone() const override;

    bool hasSelectedFaces() const;

    int zLevelEngineVersion = 0;
    double stepDown = 0.5;
    double steepAngleThreshold = 30.0;
    double stockToLeaveWalls = 0.0;
    double stockToLeaveFloors = 0.0;
    bool climbMilling = true;
    bool optimizeOrder = true;
    double leadInArcRadius = 2.0;  // mm
    double leadOutArcRadius = 2.0; // mm
    int targetSolidIndex = -1;
    TopoDS_Shape targetShape;
    std::vector<TopoDS_Face> selectedFaces;
    std::vector<FaceReference> selectedFaceIndices;
};

// Ball-end-mill finishing of picked faces: shallow areas by parallel or
// periphery passes, steep areas by Z levels.
class ContourAreaOperation : public Operation {
public:
    ContourAreaOperation();
    ContourAreaOperation(const ContourAreaOperation&) = default;
    ContourAreaOperation& operator=(const ContourAreaOperation&) = default;
    ContourAreaOperation& operator=(ContourAreaOperation&& other);
    ~ContourAreaOperation() override;
    std::shared_ptr<Operation> clone() const override;

    int areaMethod = 2;         // 0 Shallow only, 1 Steep only, 2 Steep + Shallow
    int areaShallowPattern = 1; // 0 Parallel, 1 Follow Periphery
    double areaSteepStepdown = 0.5;
    double areaOverlapAngle = 2.0;
    bool areaSteepFirst = true;
    bool areaPeripheryInward = true;
    bool areaKeepToolDown = true;
    bool areaAlternateSteepPasses = true;
    double areaMaxLinkDistance = 2.0;
    double areaEntryLeadLength = 1.0;
    bool areaSelectionCleared = false;
    int contourAreaEngineVersion = 0;
    bool areaCheckHolder = false;
    double areaHolderTipOffset = 0.0;
    double areaHolderDiameter = 0.0;
    double areaHolderLength = 0.0;
    QString areaGeneratedSignature;
    int areaSignatureFormat = 0; // how the signature was made; 0 by an earlier build
    double stepover = 0.5; // mm
    double cuttingAngle = 0.0;
    double tolerance = 0.01;
    double minShallowAngle = 0.0;
    bool useMachiningBoundary = false;
    geom::GeometryChain machiningBoundary;
    double checkClearance = 0.1;
    std::vector<TopoDS_Shape> nonTargetShapes; // the other bodies, for collision tests
    double stepoverPercentage = 25.0; // saved only; generation uses stepover
    double maxShallowAngle = 45.0;
    double stockToLeave = 0.0;
    bool climbMilling = true;
    bool zigzag = true;
    int targetSolidIndex = -1;
    TopoDS_Shape targetShape; // a compound of the referenced bodies
    std::vector<TopoDS_Face> selectedFaces;
    std::vector<FaceReference> selectedFaceIndices;
};

// Pencil clean-up along concave corners between two cutter radii.
class FlowcutOperation : public Operation {
public:
    FlowcutOperation();
    FlowcutOperation(const FlowcutOperation&) = default;
    FlowcutOperation& operator=(const FlowcutOperation&) = default;
    ~FlowcutOperation() override;
    std::shared_ptr<Operation> clone() const override;

    double referenceToolDiameter = 12.0;
    double stepover = 0.2;
    int passesCount = 3;
    double stockToLeave = 0.0;
    bool climbMilling = true;
    int targetSolidIndex = -1;
    TopoDS_Shape targetShape;
    std::vector<TopoDS_Face> selectedFaces;
    std::vector<FaceReference> selectedFaceIndices;
};

// Repeats the toolpaths of other 2.5D operations translated, rotated or
// mirrored. Its own toolpath stays empty; the copies are operations, shared
// (not duplicated) when the transform is copied.
class TransformOperation : public Operation {
public:
    TransformOperation();
    TransformOperation(const TransformOperation&) = default;
    TransformOperation& operator=(const TransformOperation&) = default;
    ~TransformOperation() override;
    std::shared_ptr<Operation> clone() const override;

    std::vector<QString> transformSources; // source operation ids
    // Transform points are saved as objects with "x" and "y" only.
    int transformKind = 0;   // 0 Translate, 1 Rotate, 2 Mirror
    int translateMethod = 0; // 0 between points, 1 delta, 2 rectangular pattern, 3 between planes
    geom::Point transformFrom = geom::Point(0.0, 0.0, 0.0);
    geom::Point transformTo = geom::Point(0.0, 0.0, 0.0);
    geom::Point transformDelta = geom::Point(0.0, 0.0, 0.0);
    geom::Point transformPivot = geom::Point(0.0, 0.0, 0.0);
    geom::Point transformMirrorFirst = geom::Point(0.0, 0.0, 0.0);
    geom::Point transformMirrorSecond = geom::Point(1.0, 0.0, 0.0);
    double transformAngle = 90.0;
    int transformInstances = 1;
    int transformColumns = 2;
    int transformRows = 2;
    double transformPitchX = 10.0;
    double transformPitchY = 10.0;
    std::vector<std::shared_ptr<Operation>> generatedOperations; // not saved
    std::vector<std::uint64_t> sourcePathHashes;                 // not saved
};

} // namespace cam

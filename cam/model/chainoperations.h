#pragma once

#include <vector>

#include "cam/model/operation.h"

namespace cam {

// Hole order of drilling: 0 shortest path from the origin, 1 X then Y,
// 2 Y then X, 3 as selected.
enum class HoleSortMethod : int { ShortestPath = 0, XZigzag = 1, YZigzag = 2, AsSelected = 3 };

// Fields marked "not saved" are not written to the project file and return
// to their defaults when a project is loaded.

// Faces the top of the stock inside the picked chain or the stock outline.
class FacingOperation : public Operation {
public:
    FacingOperation();
    FacingOperation(const FacingOperation&) = default;
    FacingOperation& operator=(const FacingOperation&) = default;
    ~FacingOperation() override;
    std::shared_ptr<Operation> clone() const override;

    double stepoverPercentage = 0.7; // a fraction of the cutter diameter (0.7 = 70 %)
    double passAngle = 0.0;
    int style = 0; // 0 Zigzag, 1 One way, 2 One pass, 3 Dynamic, 4 Spiral
    bool useStockBoundingBox = true;
    bool climbMilling = true;
    double stockToLeave = 0.0;
    double acrossOverlap = 50.0; // percent of the cutter diameter
    double alongOverlap = 110.0;
    double approachDistance = 50.0;
    double exitDistance = 50.0;
};

// Follows the picked chains on or beside the geometry; also the base of the
// taper contour, the 3D wireframe chamfer and engraving.
class ContourOperation : public Operation {
public:
    ContourOperation();
    ContourOperation(const ContourOperation&) = default;
    ContourOperation& operator=(const ContourOperation&) = default;
    ~ContourOperation() override;
    std::shared_ptr<Operation> clone() const override;

    bool climbMilling = true;
    int compensation = 1; // 0 Off, 1 Left, 2 Right
    int compMethod = 0;   // 0 Computer, 1 Wear, 2 Off
    int method = 0;       // 0 2D, 1 Ramp, 2 2D Chamfer; 3D: 3 3D Chamfer, 0 wireframe trace
    int cuttingMethod = 0; // 0 One Way, 1 Zigzag
    bool keepToolDown = false;
    double stockToLeaveWalls = 0.0;
    double stockToLeaveFloors = 0.0;
    bool useLeadInOut = true;
    double leadInLineLength = 100.0; // percent of the cutter diameter
    double leadInArcRadius = 100.0;  // percent of the cutter diameter
    double leadInArcSweep = 90.0;
    double leadOutLineLength = 100.0;
    double leadOutArcRadius = 100.0;
    double leadOutArcSweep = 90.0;
    double chamferWidth = 1.0;
    double chamferTipClearance = 1.0;
    bool chamferDepthDriven = false;
    bool chamferUseChainEdge = true;
    bool useMultiPasses = false;
    int roughPasses = 1;
    double roughSpacing = 2.0;
    int contourFinishPasses = 1;
    double contourFinishSpacing = 0.5;

protected:
    // For the subclasses, which overwrite the type and name.
    explicit ContourOperation(OperationType type);
};

// A contour with an inclined wall.
class TaperContourOperation : public ContourOperation {
public:
    TaperContourOperation();
    TaperContourOperation(const TaperContourOperation&) = default;
    TaperContourOperation& operator=(const TaperContourOperation&) = default;
    ~TaperContourOperation() override;
    std::shared_ptr<Operation> clone() const override;

    double taperAngle = 5.0; // wall angle from vertical
    bool isExternalWall = true;
};

// A chamfer or trace along 3D wireframe chains with a tapered cutter.
class Contour3DOperation : public ContourOperation {
public:
    Contour3DOperation();
    Contour3DOperation(const Contour3DOperation&) = default;
    Contour3DOperation& operator=(const Contour3DOperation&) = default;
    ~Contour3DOperation() override;
    std::shared_ptr<Operation> clone() const override;
};

// Fixed-depth engraving with the tool centre on the strokes.
class EngravingOperation : public ContourOperation {
public:
    EngravingOperation();
    EngravingOperation(const EngravingOperation&) = default;
    EngravingOperation& operator=(const EngravingOperation&) = default;
    ~EngravingOperation() override;
    std::shared_ptr<Operation> clone() const override;

    bool optimizeTravel = false;
    double curveTolerance = 0.01;
};

// Clears the area inside the first chain less the islands of the others.
class PocketOperation : public Operation {
public:
    PocketOperation();
    PocketOperation(const PocketOperation&) = default;
    PocketOperation& operator=(const PocketOperation&) = default;
    ~PocketOperation() override;
    std::shared_ptr<Operation> clone() const override;

    int style = 0; // 0 Concentric, 1 Zig-Zag, 2 True Spiral, 3 Dynamic Motion
    double passAngle = 0.0;
    double trochoidalWidthPercent = 50.0;
    double trochoidalStepPercent = 15.0;
    bool climbMilling = true;
    double stepoverPercentage = 60.0; // percent of the cutter diameter
    double stockToLeaveWalls = 0.2;
    double stockToLeaveFloors = 0.0;
    bool useHelixEntry = true;
    double helixRadiusPercent = 50.0;
    double helixPitch = 1.0;
    double helixRampAngle = 2.0;
    bool useRampFallback = true;
    double rampAngle = 2.0;
    bool useManualEntryPoint = false;
    geom::Point manualEntryPoint = geom::Point(0.0, 0.0, 0.0);
    bool finishWalls = false;
    int finishWallPasses = 1;
    double finishWallAllowance = 0.2;   // also the finishing stepover
    bool finishAtFinalDepthOnly = true;
    bool finishUseLeadInOut = true;
    double finishLeadInRadiusPercent = 50.0;
    double finishLeadOutRadiusPercent = 50.0;
    int finishCompensation = 1;         // 0 Computer, 1 Wear, 2 Off
};

// Canned-cycle drilling of a list of holes.
class DrillOperation : public Operation {
public:
    DrillOperation();
    DrillOperation(const DrillOperation&) = default;
    DrillOperation& operator=(const DrillOperation&) = default;
    ~DrillOperation() override;
    std::shared_ptr<Operation> clone() const override;

    int cycleType = 0; // 0 G81, 1 G82, 2 G83, 3 G73, 4 G84, 5 G85
    std::vector<geom::Point> holePoints;
    std::vector<double> holeDiameters;
    double peckAmount = 2.0;
    double dwellSeconds = 0.0;
    double threadPitch = 1.5;
    bool useClearanceReturn = true; // G98; false G99
    bool useTipComp = false;
    double tipAngle = 118.0;
    double breakthrough = 0.0;
    int sortMethod = 0; // a HoleSortMethod
    bool tapFeedPerRev = false;
};

// Helical thread milling at a list of hole centres.
class ThreadOperation : public Operation {
public:
    ThreadOperation();
    ThreadOperation(const ThreadOperation&) = default;
    ThreadOperation& operator=(const ThreadOperation&) = default;
    ~ThreadOperation() override;
    std::shared_ptr<Operation> clone() const override;

    int threadType = 0;  // 0 internal, 1 external
    int threadStyle = 0; // 0 straight, 1 NPT, 2 BSPT, 3 custom taper
    bool rightHand = true;
    bool climbMilling = true;
    bool bottomToTop = true;
    int compMethod = 1;   // 0 Computer, 1 Wear, 2 Off
    int compensation = 1; // 0 Off, 1 Left, 2 Right
    double pitch = 1.5;
    double threadDiameter = 10.0;
    double taperAngle = 1.7899;
    int numberOfPasses = 1;
    double radialStockToLeave = 0.0;
    int springPasses = 0;
    // Used only when holeCenters is empty and geometry holds no hole.
    geom::Point center = geom::Point(0.0, 0.0, 0.0);
    std::vector<geom::Point> holeCenters;
};

} // namespace cam

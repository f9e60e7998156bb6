/*
 * Gives each chain or hole based operation its type tag, display name and starting parameters, and
 * lets it be copied through a base pointer. The base constructor runs first, drawing a new id and
 * setting a placeholder name, and the bodies then overwrite what differs, so the last assignment
 * wins. The contour family passes its type up through ContourOperation's protected constructor. A
 * clone copies the whole object, so it keeps the id and toolpath and draws no new id.
 */
#include "cam/model/chainoperations.h"

namespace cam {

FacingOperation::FacingOperation() : Operation(OperationType::Facing)
{
    name = QStringLiteral("Facing");
    setHeights();
}
FacingOperation::~FacingOperation() = default;
std::shared_ptr<Operation> FacingOperation::clone() const { return std::make_shared<FacingOperation>(*this); }

ContourOperation::ContourOperation() : ContourOperation(OperationType::Contour)
{
    name = QStringLiteral("Contour");
}
// Leaves the name at the base's "New Operation", so a constructor that goes through here has to
// set its own.
ContourOperation::ContourOperation(OperationType t) : Operation(t)
{
    setHeights();
}
ContourOperation::~ContourOperation() = default;
// A subclass needs its own override: with this one an engraving would be cut down to a plain
// ContourOperation whose type still says Engraving, and assignOperation would refuse to commit it.
std::shared_ptr<Operation> ContourOperation::clone() const { return std::make_shared<ContourOperation>(*this); }

TaperContourOperation::TaperContourOperation() : ContourOperation(OperationType::TaperContour)
{
    name = QStringLiteral("Taper Contour");
    setHeights();
    useDepthCuts = true;
    maxRoughingStepDown = 1.0;
}
TaperContourOperation::~TaperContourOperation() = default;
std::shared_ptr<Operation> TaperContourOperation::clone() const
{
    return std::make_shared<TaperContourOperation>(*this);
}

Contour3DOperation::Contour3DOperation() : ContourOperation(OperationType::Contour3D)
{
    name = QStringLiteral("3D Wireframe Chamfer");
    setHeights();
    // The inherited 0 would mean a wireframe trace here; 3 selects the 3D chamfer.
    method = 3;
    chamferWidth = 1.0;
    chamferTipClearance = 1.0;
    compensation = 1;
    compMethod = 0;
    useLeadInOut = false;
    leadInLineLength = 0.0;
    leadInArcRadius = 0.0;
    leadOutLineLength = 0.0;
    leadOutArcRadius = 0.0;
}
Contour3DOperation::~Contour3DOperation() = default;
std::shared_ptr<Operation> Contour3DOperation::clone() const { return std::make_shared<Contour3DOperation>(*this); }

EngravingOperation::EngravingOperation() : ContourOperation(OperationType::Engraving)
{
    name = QStringLiteral("Engraving");
    // Top of stock 0 and depth -0.2 make a cut 0.2 deep, with lower travel heights than the common
    // 50, 25 and 10.
    setHeights(10.0, 5.0, 2.0, 0.0, -0.2);
    compensation = 0;
    compMethod = 2;
    useLeadInOut = false;
    useMultiPasses = false;
}
EngravingOperation::~EngravingOperation() = default;
std::shared_ptr<Operation> EngravingOperation::clone() const { return std::make_shared<EngravingOperation>(*this); }

PocketOperation::PocketOperation() : Operation(OperationType::Pocket)
{
    name = QStringLiteral("Pocket");
    setHeights();
    useDepthCuts = false;
    maxRoughingStepDown = 2.0;
}
PocketOperation::~PocketOperation() = default;
std::shared_ptr<Operation> PocketOperation::clone() const { return std::make_shared<PocketOperation>(*this); }

DrillOperation::DrillOperation() : Operation(OperationType::Drill)
{
    name = QStringLiteral("Drill");
    setHeights();
}
DrillOperation::~DrillOperation() = default;
std::shared_ptr<Operation> DrillOperation::clone() const { return std::make_shared<DrillOperation>(*this); }

ThreadOperation::ThreadOperation() : Operation(OperationType::Thread)
{
    name = QStringLiteral("Thread Milling");
    setHeights();
}
ThreadOperation::~ThreadOperation() = default;
std::shared_ptr<Operation> ThreadOperation::clone() const { return std::make_shared<ThreadOperation>(*this); }

} // namespace cam

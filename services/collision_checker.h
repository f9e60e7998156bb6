#pragma once

#include "services/machine.h"
#include "services/machined_stock.h"
#include "services/vec3.h"
#include "services/verification_model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vortak::simulation {

struct CollisionReport {
    bool collided = false;
    std::int32_t collisionType = 0; // 1 fixture, 2 rapid into stock, 4 machine travel
    std::string toolpathName;
    std::int32_t moveIndex = -1;
    core::Vec3 position;
    std::string message;
};

// A read-only view of the stock at some moment of machining.
class IStockModel {
public:
    virtual ~IStockModel() = default;
    virtual double stockTopAt(double x, double y) const = 0;
};

// Walks the tool tip's path of one toolpath and reports its first problem.
class CollisionChecker {
public:
    // Whether the segment meets the box grown by margin (touching counts).
    static bool segmentIntersectsAABB(const core::Vec3& p0, const core::Vec3& p1, const core::Vec3& boxMin,
                                      const core::Vec3& boxMax, double margin);

    // The rule for a rapid against the stock block, shared by the pre-post
    // check and the simulation: a rapid that goes down to a point below the
    // stock top (stockTop) within the stock's footprint grown by the cutter
    // radius plunges into the block. Both then clear it when the material
    // there has already been cut away.
    static bool rapidIntoStock(const core::Vec3& from, const core::Vec3& to, double toolRadius,
                               const model::Stock& stock, double stockTop);

    // Travel is tested at the machine position: the move's position plus
    // the setup's origin (its work offset).
    static CollisionReport checkToolpath(const toolpath::Toolpath& toolpath, const model::Setup& setup,
                                         const model::Tool& tool,
                                         const std::optional<model::MachineDefinition>& machine,
                                         const IStockModel* stockModel);

    // The same walk for the toolpath at `pathIndex` of the program that
    // `material` holds: a rapid that goes below the stock block's top passes
    // when its cutter meets no material the program's feed moves before it
    // have left.
    static CollisionReport checkToolpath(const toolpath::Toolpath& toolpath, const model::Setup& setup,
                                         const model::Tool& tool,
                                         const std::optional<model::MachineDefinition>& machine,
                                         MachinedStock& material, std::size_t pathIndex);
};

} // namespace vortak::simulation

#pragma once

#include "services/mesh.h"
#include "services/vec3.h"
#include "services/verification_model.h"

#include <cstdint>
#include <string>

namespace vortak::toolpath {

struct HolderClearanceResult {
    bool collided = false;
    bool shankCollision = false;
    bool holderCollision = false;
    std::int32_t firstCollisionMove = -1;
    core::Vec3 collisionPoint;
    double recommendedFluteLength = 0.0;
    double recommendedGaugeLength = 0.0;
    std::string message;
};

// Whether the shank or the holder above the cutter would touch the part.
class HolderClearanceChecker {
public:
    // The fifth argument is not used.
    static HolderClearanceResult check(const Toolpath& toolpath, const Mesh3D& mesh, const model::Tool& tool,
                                       double holderDiameter, double, double clearance);
};

} // namespace vortak::toolpath

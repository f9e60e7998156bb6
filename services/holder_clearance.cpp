/*
 * Drops two flat cylinders, one for the shank and one for the holder, onto the part at the end
 * position of each feed move. A collision is a drop that rests higher than the level where the
 * shank or holder begins above the tip. The HeightBound avoids drops that could not collide. All
 * moves are visited even after a hit, because the recommended lengths must cover the worst one.
 */
#include "services/holder_clearance.h"

#include "services/height_bound.h"
#include "services/number_format.h"

#include <algorithm>

namespace vortak::toolpath {
namespace {

// Type 0 is the flat cylinder, so the drop finds the highest part surface under the whole disc.
model::Tool probe(double diameter)
{
    model::Tool tool;
    tool.type = 0;
    tool.diameter = diameter;
    return tool;
}

} // namespace

HolderClearanceResult HolderClearanceChecker::check(const Toolpath& toolpath, const Mesh3D& mesh,
                                                    const model::Tool& tool, double holderDiameter, double,
                                                    double clearance)
{
    HolderClearanceResult result;
    result.recommendedFluteLength = tool.fluteLength;
    result.recommendedGaugeLength = tool.gaugeLength;

    // Clearance widens the probe on each side: a 10 mm shank with clearance 1 is tested as 12 mm.
    const model::Tool shank = probe(2.0 * (tool.shankDiameter / 2.0 + clearance));
    const model::Tool holder = probe(2.0 * (holderDiameter / 2.0 + clearance));
    // Where nothing of the part in a probe's reach is higher than where the
    // shank or holder begins, its drop could only confirm it clear.
    const HeightBound bound(mesh);
    auto within = [&bound](double x, double y, double radius) {
        return bound.above(x - radius, y - radius, x + radius, y + radius);
    };

    for (std::size_t i = 0; i < toolpath.moves.size(); ++i) {
        const Move& move = toolpath.moves[i];
        if (move.isRapid())
            continue;
        const double x = move.position.x;
        const double y = move.position.y;
        const double z = move.position.z;

        // -1e9 stands for no contact and fails the -1e8 test below, just as an empty drop does.
        const double zs = within(x, y, 0.5 * shank.diameter) <= z + tool.fluteLength
            ? -1e9
            : mesh.dropCutter(x, y, shank, 0.0);
        if (zs > -1e8 && zs > z + tool.fluteLength) {
            result.collided = true;
            result.shankCollision = true;
            // Only the first hit sets the move and point. The shank is tested before the holder,
            // so when both hit in one move the shank's point is kept.
            if (result.firstCollisionMove < 0) {
                result.firstCollisionMove = static_cast<std::int32_t>(i);
                result.collisionPoint = {x, y, zs};
            }
            // Starts from the tool's own length and only grows. With the tip at -20, the shank
            // resting at 5 and clearance 1, the flute must be 5 + 20 + 1 = 26 mm long.
            result.recommendedFluteLength = std::max(result.recommendedFluteLength, zs - z + clearance);
        }

        const double zh = within(x, y, 0.5 * holder.diameter) <= z + tool.gaugeLength
            ? -1e9
            : mesh.dropCutter(x, y, holder, 0.0);
        if (zh > -1e8 && zh > z + tool.gaugeLength) {
            result.collided = true;
            result.holderCollision = true;
            if (result.firstCollisionMove < 0) {
                result.firstCollisionMove = static_cast<std::int32_t>(i);
                result.collisionPoint = {x, y, zh};
            }
            result.recommendedGaugeLength = std::max(result.recommendedGaugeLength, zh - z + clearance);
        }
    }

    if (!result.collided) {
        result.message = "Tool holder and shank clearance verified: 0 collisions found.";
        return result;
    }
    // Both labels may appear although the move and point belong to the first hit alone, since the
    // flags gather over the whole toolpath.
    std::string message = "Collision detected at move #" + std::to_string(result.firstCollisionMove);
    if (result.shankCollision)
        message += " (Shank collision)";
    if (result.holderCollision)
        message += " (Holder collision)";
    const core::Vec3& p = result.collisionPoint;
    message += " at (" + core::formatGeneral(p.x) + ", " + core::formatGeneral(p.y) + ", "
        + core::formatGeneral(p.z) + ").";
    message += " Recommended min flute length: " + core::formatGeneral(result.recommendedFluteLength) + " mm";
    message += ", min gauge length: " + core::formatGeneral(result.recommendedGaugeLength) + " mm.";
    result.message = std::move(message);
    return result;
}

} // namespace vortak::toolpath

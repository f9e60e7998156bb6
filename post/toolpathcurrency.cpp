#include "post/toolpathcurrency.h"

#include "cam/generation2d/toolpathtransform.h"

namespace cam {

namespace {

constexpr int kContourAreaEngineVersion = 6;

} // namespace

bool contourAreaToolpathCurrent(const ContourAreaOperation& op, const Tool& tool)
{
    (void)tool;
    if (op.contourAreaEngineVersion != kContourAreaEngineVersion || op.areaGeneratedSignature.isEmpty())
        return false;
    // The fingerprint function of the contour-area generator is not built
    // yet; until it is, no stored signature can be confirmed, so a
    // contour-area toolpath is never taken as current. When it exists:
    //   return contourAreaSignature(op, tool) == op.areaGeneratedSignature;
    return false;
}

bool transformCopiesCurrent(const TransformOperation& transform,
                            const std::vector<std::shared_ptr<Operation>>& operations)
{
    return transform::sourcesCurrent(transform, operations);
}

} // namespace cam

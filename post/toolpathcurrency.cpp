#include "post/toolpathcurrency.h"

#include <exception>

#include <Standard_Failure.hxx>

#include "cam/generation2d/toolpathtransform.h"
#include "cam/generation3d/contourareasignature.h"

namespace cam {

bool contourAreaToolpathCurrent(const ContourAreaOperation& op, const Tool& tool)
{
    if (op.contourAreaEngineVersion != kContourAreaEngineVersion || op.areaGeneratedSignature.isEmpty())
        return false;
    // A fingerprint that cannot be computed (a boundary that no longer
    // samples, a kernel failure) cannot confirm the result: posting then
    // refuses with its own text.
    try {
        return contourAreaSignatureMatches(op, tool);
    } catch (const Standard_Failure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool transformCopiesCurrent(const TransformOperation& transform,
                            const std::vector<std::shared_ptr<Operation>>& operations)
{
    return transform::sourcesCurrent(transform, operations);
}

} // namespace cam

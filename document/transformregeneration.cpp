/*
 * Passes over the operation list once and rebuilds its transforms in place, giving each the whole
 * list to find sources in; a transform that throws is reset, and the loop goes on with the next.
 */
#include "document/transformregeneration.h"

#include <exception>

#include <Standard_Failure.hxx>

#include "cam/generation2d/toolpathtransform.h"
#include "cam/model/surfaceoperations.h"

namespace core {

namespace {

void discard(cam::TransformOperation& transform)
{
    // Drops whatever a generate call that threw may have half built.
    transform.isDirty = true;
    transform.toolpath.clear();
    transform.generatedOperations.clear();
}

} // namespace

void regenerateTransforms(const std::vector<std::shared_ptr<cam::Operation>>& operations)
{
    for (const auto& operation : operations) {
        auto* transform = dynamic_cast<cam::TransformOperation*>(operation.get());
        if (!transform)
            continue;
        try {
            cam::transform::generate(*transform, operations);
        } catch (const std::exception&) {
            discard(*transform);
        } catch (const Standard_Failure&) {
            discard(*transform);
        }
    }
}

} // namespace core

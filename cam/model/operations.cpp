/*
 * Copies one operation into another when only base references are at hand. The concrete types are
 * compared first, then each known type is tried in turn until one matches and does the member-wise
 * assignment.
 */
#include "cam/model/operations.h"

#include <typeinfo>

namespace cam {

namespace {

template <typename T>
bool assignAs(Operation& target, const Operation& source)
{
    // Compares the exact type, because a dynamic_cast to ContourOperation would also accept an
    // engraving and copy only its contour part.
    if (typeid(target) != typeid(T))
        return false;
    static_cast<T&>(target) = static_cast<const T&>(source);
    return true;
}

} // namespace

bool assignOperation(Operation& target, const Operation& source)
{
    if (&target == &source)
        return true;
    if (typeid(target) != typeid(source))
        return false;
    // Stops at the first match. A new operation type must be added here, or assigning it returns
    // false.
    return assignAs<FacingOperation>(target, source) || assignAs<ContourOperation>(target, source)
        || assignAs<PocketOperation>(target, source) || assignAs<DrillOperation>(target, source)
        || assignAs<TaperContourOperation>(target, source) || assignAs<ThreadOperation>(target, source)
        || assignAs<Contour3DOperation>(target, source) || assignAs<FlowlineOperation>(target, source)
        || assignAs<CavityMillOperation>(target, source) || assignAs<RestMillOperation>(target, source)
        || assignAs<ZLevelProfileOperation>(target, source) || assignAs<ContourAreaOperation>(target, source)
        || assignAs<FlowcutOperation>(target, source) || assignAs<TransformOperation>(target, source)
        || assignAs<EngravingOperation>(target, source);
}

} // namespace cam

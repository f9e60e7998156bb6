/*
 * Flags operations as out of date after the stock or the solids change. Two type tables say who
 * depends on what, and one pass over the list applies them.
 */
#include "cam/model/stockusage.h"

namespace cam {

namespace {

bool readsStock(OperationType type)
{
    // Types without a case fall to false, so a new type that reads the stock must be listed here,
    // and in readsSolids if it reads solids too.
    switch (type) {
    case OperationType::Facing:
    case OperationType::CavityMill:
    case OperationType::RestMill:
    case OperationType::ContourArea:
        return true;
    default:
        return false;
    }
}

bool readsSolids(OperationType type)
{
    switch (type) {
    case OperationType::CavityMill:
    case OperationType::RestMill:
    case OperationType::ZLevelProfile:
    case OperationType::Flowline:
    case OperationType::ContourArea:
        return true;
    default:
        return false;
    }
}

} // namespace

int markStockDependentOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool stockChanged,
                                 bool solidsChanged)
{
    int marked = 0;
    for (const std::shared_ptr<Operation>& operation : operations) {
        // Null entries are skipped, and operations already dirty are left out of the count, so a
        // second call with the same arguments returns 0.
        if (!operation || operation->isDirty)
            continue;
        // A Z-level profile is marked only for changed solids and a facing only for changed stock;
        // a contour area is marked for either.
        if ((stockChanged && readsStock(operation->type)) || (solidsChanged && readsSolids(operation->type))) {
            operation->isDirty = true;
            ++marked;
        }
    }
    return marked;
}

} // namespace cam

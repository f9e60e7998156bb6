/*
 * Checks which operation types become dirty after a change of the stock or of the solids. A table
 * states what each listed type depends on, and a clean operation of that type is marked under
 * different change flags and then inspected.
 */
#include "cam/model/stockusage.h"

#include <gtest/gtest.h>

#include "cam/model/operations.h"

namespace {

// Builds a ContourOperation for any type and overwrites its type field, so the table passes only
// if marking goes by that field and not by the class.
std::shared_ptr<cam::Operation> clean(cam::OperationType type)
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->type = type;
    op->isDirty = false;
    return op;
}

} // namespace

TEST(StockUsage, MarksWhatReadsTheStockOrTheSolids)
{
    using T = cam::OperationType;
    const struct {
        T type;
        bool byStock;
        bool bySolids;
    } table[] = {{T::Facing, true, false},        {T::CavityMill, true, true},      {T::RestMill, true, true},
                 {T::ContourArea, true, true},    {T::ZLevelProfile, false, true}, {T::Flowline, false, true},
                 {T::Contour, false, false},      {T::Pocket, false, false},       {T::Drill, false, false},
                 {T::Contour3D, false, false},    {T::Flowcut, false, false},      {T::Transform, false, false}};
    for (const auto& row : table) {
        for (const auto& [stock, solids] : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}}) {
            const auto op = clean(row.type);
            // ZLevelProfile, for example, stays clean when just the stock changed and is marked
            // when the solids did.
            const bool expected = (stock && row.byStock) || (solids && row.bySolids);
            // The null entry must be skipped. The result counts newly marked operations, hence 1
            // and not 2.
            EXPECT_EQ(cam::markStockDependentOperations({op, nullptr}, stock, solids), expected ? 1 : 0)
                << int(row.type) << " " << stock << solids;
            EXPECT_EQ(op->isDirty, expected) << int(row.type);
        }
    }
    // It never clears a flag.
    auto dirty = clean(T::Contour);
    dirty->isDirty = true;
    EXPECT_EQ(cam::markStockDependentOperations({dirty}, true, true), 0);
    EXPECT_TRUE(dirty->isDirty);
}

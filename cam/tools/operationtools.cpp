/*
 * Keeps one table, shared by the whole program and made on first use, from operation type to its
 * editing functions. Lookups return copies, so a later registration does not alter an entry
 * already fetched.
 */
#include "cam/tools/operationtools.h"

#include <map>
#include <utility>

#include "tools/toolbase.h"

namespace cam {

namespace {

std::map<OperationType, OperationToolEntry>& entries()
{
    static std::map<OperationType, OperationToolEntry> table;
    return table;
}

} // namespace

OperationToolEntry registerOperationTool(OperationType type, OperationToolEntry entry)
{
    // A type without an entry gets an empty one here, which is then returned.
    OperationToolEntry& slot = entries()[type];
    return std::exchange(slot, std::move(entry));
}

OperationToolEntry operationTool(OperationType type)
{
    const auto found = entries().find(type);
    return found == entries().end() ? OperationToolEntry{} : found->second;
}

} // namespace cam

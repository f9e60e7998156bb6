/*
 * Keeps two separate tables, one for factories and one for actions, behind shared replace and
 * lookup templates. The same tool value may therefore have an entry in both.
 */
#include "tools/toolregistry.h"

#include <map>
#include <utility>

namespace {

// A function-local static is built on first use, so the table exists whenever a registration asks
// for it.
std::map<int, ToolFactory>& factories()
{
    static std::map<int, ToolFactory> table;
    return table;
}

std::map<int, ToolAction>& actions()
{
    static std::map<int, ToolAction> table;
    return table;
}

template <typename Function>
Function replace(std::map<int, Function>& table, ToolType type, Function function)
{
    Function previous;
    auto it = table.find(type);
    if (it != table.end()) {
        previous = std::move(it->second);
        table.erase(it);
    }
    // The old entry has to be erased first, because emplace leaves an existing key unchanged.
    if (function)
        table.emplace(type, std::move(function));
    return previous;
}

// Hands out a copy, which stays usable after the entry is replaced.
template <typename Function>
Function lookup(const std::map<int, Function>& table, ToolType type)
{
    auto it = table.find(type);
    return it == table.end() ? Function() : it->second;
}

} // namespace

ToolFactory registerToolFactory(ToolType type, ToolFactory factory)
{
    return replace(factories(), type, std::move(factory));
}

ToolAction registerToolAction(ToolType type, ToolAction action)
{
    return replace(actions(), type, std::move(action));
}

ToolFactory toolFactory(ToolType type)
{
    return lookup(factories(), type);
}

ToolAction toolAction(ToolType type)
{
    return lookup(actions(), type);
}

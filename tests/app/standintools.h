#pragma once

#include <utility>
#include <vector>

#include "tools/toolregistry.h"

namespace apptest {

// Registers a stand-in (a selection tool, or an action) or nothing for some
// tool values and puts back what was registered before, so a test does not
// depend on which tool libraries have landed.
class ToolRegistrations {
public:
    ToolRegistrations() = default;
    ToolRegistrations(const ToolRegistrations&) = delete;
    ToolRegistrations& operator=(const ToolRegistrations&) = delete;
    ~ToolRegistrations()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            registerToolFactory(it->first, it->second);
        for (auto it = m_savedActions.rbegin(); it != m_savedActions.rend(); ++it)
            registerToolAction(it->first, it->second);
    }

    void standIn(ToolType type) { m_saved.emplace_back(type, registerToolFactory(type, toolFactory(Tool_Select))); }
    void unregister(ToolType type) { m_saved.emplace_back(type, registerToolFactory(type, {})); }
    void action(ToolType type, ToolAction run) { m_savedActions.emplace_back(type, registerToolAction(type, run)); }

private:
    std::vector<std::pair<ToolType, ToolFactory>> m_saved;
    std::vector<std::pair<ToolType, ToolAction>> m_savedActions;
};

} // namespace apptest

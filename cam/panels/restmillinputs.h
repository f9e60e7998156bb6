#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "cam/model/operation.h"

namespace cam {

// What each current Rest Mill took its stock from, as last seen: the Cavity
// and Rest Mills before it in the list. Taken when a Rest Mill is first seen
// current (after generating, after loading), so a toolpath saved as current
// stays current on reopening; kept in memory only, the marks it makes are the
// operations' own dirty flags.
class RestMillInputs {
public:
    // Marks dirty every current Rest Mill whose inputs changed since last
    // seen: regenerated, edited, deleted or moved in the list. Returns how
    // many were marked.
    int markChanged(const std::vector<std::shared_ptr<Operation>>& operations);

private:
    struct Seen {
        std::weak_ptr<Operation> operation;
        std::uint64_t inputs = 0;
    };
    std::map<const Operation*, Seen> m_seen;
};

} // namespace cam

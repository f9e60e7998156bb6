#include "cam/panels/restmillinputs.h"

#include <QHash>

#include "cam/generation2d/toolpathtransform.h"
#include "cam/model/surfaceoperations.h"

namespace cam {

namespace {

bool feedsRestMill(const Operation& op)
{
    return op.type == OperationType::CavityMill || op.type == OperationType::RestMill;
}

double generatedDiameter(const Operation& op)
{
    if (const auto* cavity = dynamic_cast<const CavityMillOperation*>(&op))
        return cavity->generatedToolDiameter;
    if (const auto* rest = dynamic_cast<const RestMillOperation*>(&op))
        return rest->generatedToolDiameter;
    return 0.0;
}

// The roughings the Rest Mill at `index` replays, in list order, with their
// paths and state.
std::uint64_t inputsBefore(const std::vector<std::shared_ptr<Operation>>& operations, std::size_t index)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto step = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ULL; };
    for (std::size_t i = 0; i < index; ++i) {
        const Operation* op = operations[i].get();
        if (!op || !feedsRestMill(*op))
            continue;
        step(qHash(op->id));
        step(op->isDirty ? 1u : 2u);
        step(transform::pathHash(*op));
        step(static_cast<std::uint64_t>(generatedDiameter(*op) * 1e6));
    }
    return h;
}

} // namespace

int RestMillInputs::markChanged(const std::vector<std::shared_ptr<Operation>>& operations)
{
    std::map<const Operation*, Seen> seen;
    int marked = 0;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const std::shared_ptr<Operation>& op = operations[i];
        if (!op || op->type != OperationType::RestMill || op->isDirty)
            continue;
        const std::uint64_t inputs = inputsBefore(operations, i);
        const auto before = m_seen.find(op.get());
        // The same operation (not a new one at a freed address) seen with
        // other inputs.
        if (before != m_seen.end() && before->second.operation.lock() == op && before->second.inputs != inputs) {
            op->isDirty = true;
            ++marked;
            continue;
        }
        seen[op.get()] = Seen{op, inputs};
    }
    m_seen = std::move(seen);
    return marked;
}

} // namespace cam

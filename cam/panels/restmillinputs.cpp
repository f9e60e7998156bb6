#include "cam/panels/restmillinputs.h"

#include <cstring>
#include <exception>

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <Standard_Failure.hxx>

#include "cam/model/surfaceoperations.h"
#include "document/operationrecords.h"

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

class Hasher {
public:
    void step(std::uint64_t v) { m_h = (m_h ^ v) * 0x100000001b3ULL; }
    void real(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        step(bits);
    }
    std::uint64_t value() const { return m_h; }

private:
    std::uint64_t m_h = 0xcbf29ce484222325ULL;
};

// The operation's parameters and picks as saved, without its name, state
// and moves; 0 when the record cannot be written.
std::uint64_t parameters(const Operation& op)
{
    try {
        QJsonObject record = core::writeOperationRecord(op, false);
        for (const char* key : {"name", "isDirty", "isVisible", "toolpath"})
            record.remove(QLatin1String(key));
        return qHash(QJsonDocument(record).toJson(QJsonDocument::Compact));
    } catch (const std::exception&) {
    } catch (const Standard_Failure&) {
    }
    return 0;
}

// The roughings the Rest Mill at `index` replays, in list order: what they
// are set to, whether they are current and the moves they made.
std::uint64_t inputsBefore(const std::vector<std::shared_ptr<Operation>>& operations, std::size_t index)
{
    Hasher h;
    for (std::size_t i = 0; i < index; ++i) {
        const Operation* op = operations[i].get();
        if (!op || !feedsRestMill(*op))
            continue;
        h.step(qHash(op->id));
        h.step(op->isDirty ? 1u : 2u);
        h.step(parameters(*op));
        h.real(generatedDiameter(*op));
        h.step(op->toolpath.size());
        for (const ToolpathMove& m : op->toolpath) {
            h.real(m.position.x);
            h.real(m.position.y);
            h.real(m.position.z);
            h.real(m.center.x);
            h.real(m.center.y);
            h.real(m.center.z);
            h.step(static_cast<std::uint64_t>(m.rapid) + 2u * m.isArc + 4u * m.isCW);
        }
    }
    return h.value();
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

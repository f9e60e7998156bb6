#include "cam/panels/restmillinputs.h"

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
    QByteArray bytes;
    auto add = [&bytes](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    for (std::size_t i = 0; i < index; ++i) {
        const Operation* op = operations[i].get();
        if (!op || !feedsRestMill(*op))
            continue;
        bytes.append(op->id.toUtf8());
        add(op->isDirty);
        add(parameters(*op));
        add(generatedDiameter(*op));
        add(op->toolpath.size());
        for (const ToolpathMove& m : op->toolpath) {
            for (double v : {m.position.x, m.position.y, m.position.z, m.center.x, m.center.y, m.center.z})
                add(v);
            add(static_cast<char>(m.rapid + 2 * m.isArc + 4 * m.isCW));
        }
    }
    return qHash(bytes);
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

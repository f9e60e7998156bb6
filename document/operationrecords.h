#pragma once

#include <memory>
#include <vector>

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include "cam/model/operation.h"
#include "geometry/importedsolidbody.h"

namespace cam {
class WorkpieceManager;
} // namespace cam

namespace core {

// What a record reader may consult besides the record.
struct OperationReadContext {
    // The bodies of the project being read, for face references.
    const std::vector<ImportedSolidBody>* solids = nullptr;
    // The project's workpiece, already read: a stored target of every solid
    // is its part, by the rule the tools chose it with. Without it, every
    // solid body.
    const cam::WorkpieceManager* workpiece = nullptr;
    // The record's moves when they were read beside it (its "toolpath" value
    // is then an empty stand-in); taken over by the operation.
    cam::Toolpath* moves = nullptr;
};

// A new operation of the class of a "type" value; null outside 0 to 14.
std::shared_ptr<cam::Operation> createOperation(int type);

// One element of the project file's "cam" array: the common keys, toolpath,
// geometry and chains, with the type's own keys from the per-type writers.
// Without `withMoves` the "toolpath" array is written empty, for a writer
// that puts the moves into the text itself.
QJsonObject writeOperationRecord(const cam::Operation& operation, bool withMoves = true);

// Reads one "cam" element into a new operation; null for an unknown type.
// `usedIds` collects the ids taken so far: a record without an id, or with
// one already taken, keeps the operation's fresh id.
std::shared_ptr<cam::Operation> readOperationRecord(const QJsonValue& element, const OperationReadContext& context,
                                                    QSet<QString>& usedIds);

} // namespace core

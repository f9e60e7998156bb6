#pragma once

#include <QJsonObject>

#include "cam/model/operation.h"
#include "document/operationrecords.h"

// The keys of each operation type inside its "cam" record. The common frame
// (operationrecords.cpp) calls these at fixed points of writing and reading,
// so a type's keys are added here without touching the frame.
namespace core::records {

// Written among the common keys, for a toolpath transform only.
void writeTransformKeys(const cam::Operation& operation, QJsonObject& record);
// Written after "chains", for the operations that protect sheets.
void writeSheetKeys(const cam::Operation& operation, QJsonObject& record);
// The keys of the operation's type, chosen by its type number.
void writeTypeKeys(const cam::Operation& operation, QJsonObject& record);

// Read right after the operation was created, before the common keys: the
// type's own keys (and the transform keys), resolving face references
// against context.solids.
void readTypeKeys(cam::Operation& operation, const QJsonObject& record, const OperationReadContext& context);
// Run after the toolpath and the compensation rule: the load-time rules that
// discard stale results of a type, and the protected-sheet step.
void applyLoadRules(cam::Operation& operation, const QJsonObject& record, const OperationReadContext& context);

} // namespace core::records

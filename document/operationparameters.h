#pragma once

#include <QJsonObject>

#include "cam/model/operation.h"
#include "document/operationrecords.h"

// The keys of each operation type in its "cam" record and the load-time rules
// that drop stored results that can no longer be trusted. The common record
// frame calls these at its fixed points of writing and reading.
namespace core::records {

// The transform keys, written among the common keys; nothing for other types.
void writeTransformParameters(const cam::Operation& operation, QJsonObject& record);
// "protectionSheetIndices" and "sheetProtectionVersion" of cavity and rest mills.
void writeProtectedSheetParameters(const cam::Operation& operation, QJsonObject& record);
// The keys of the operation's type (none when its class does not match its
// type number) and the arc-filter keys every type carries.
void writeOperationParameters(const cam::Operation& operation, QJsonObject& record);

// Read right after the operation was created, before the common keys: the
// type's keys (the transform keys too), with the face references resolved
// against context.solids.
void readOperationParameters(cam::Operation& operation, const QJsonObject& record,
                             const OperationReadContext& context);
// Run after the toolpath and the compensation rule: the Z-level and
// contour-area staleness rules, then the protected-sheet step.
void applyOperationLoadRules(cam::Operation& operation, const QJsonObject& record,
                             const OperationReadContext& context);

} // namespace core::records

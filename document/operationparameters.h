#pragma once

#include <memory>
#include <vector>

#include <QJsonObject>

#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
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

// Run once the project's tools and workpiece are read. A contour-area result
// that an earlier build saved as current stays current: its fingerprint,
// made as that build made them, cannot be checked against the bodies read
// back, so it is taken as the file says (the file's bodies are those it was
// made from) and made again as this build makes it, with the cutter and the
// check shapes the geometry check uses.
void refreshEarlierContourAreaSignatures(const std::vector<std::shared_ptr<cam::Operation>>& operations,
                                         const std::vector<std::shared_ptr<cam::Tool>>& tools,
                                         const std::vector<TopoDS_Shape>& checkShapes);

} // namespace core::records

// Per-type keys of the operation records. The parameter records of each
// type go here; until they do, a record carries only its common frame.
#include "document/operationparamrecords.h"

namespace core::records {

void writeTransformKeys(const cam::Operation&, QJsonObject&) {}

void writeSheetKeys(const cam::Operation&, QJsonObject&) {}

void writeTypeKeys(const cam::Operation&, QJsonObject&) {}

void readTypeKeys(cam::Operation&, const QJsonObject&, const OperationReadContext&) {}

void applyLoadRules(cam::Operation&, const QJsonObject&, const OperationReadContext&) {}

} // namespace core::records

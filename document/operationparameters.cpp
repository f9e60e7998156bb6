/*
 * Routes an operation to the key writers and readers of each group of types and adds the
 * arc-filter keys. Full writes and reads go to the groups in turn without testing the type, so a
 * group has to ignore operations it does not handle. Transform keys have their own entry point for
 * writing, but are read along with the rest.
 */
#include "document/operationparameters.h"

#include "document/recordfields.h"

namespace core::records {

namespace {

using R = ReadForm;

// Every type can fit arcs; files from before these keys keep the defaults.
const Field<cam::Operation> kArcFilterFields[] = {
    {"useArcFilter", &cam::Operation::useArcFilter, R::IfPresent},
    {"arcFilterTolerance", &cam::Operation::arcFilterTolerance, R::IfPresent},
};

// Turns a context without solids into an empty list. That list is static because a reference is
// returned, which must outlive the call.
const std::vector<ImportedSolidBody>& solidsOf(const OperationReadContext& context)
{
    static const std::vector<ImportedSolidBody> none;
    return context.solids ? *context.solids : none;
}

} // namespace

void writeTransformParameters(const cam::Operation& operation, QJsonObject& record)
{
    writeTransformFields(operation, record);
}

void writeProtectedSheetParameters(const cam::Operation& operation, QJsonObject& record)
{
    writeSheetFields(operation, record);
}

void writeOperationParameters(const cam::Operation& operation, QJsonObject& record)
{
    writeFields(operation, kArcFilterFields, record);
    writePlanarKeys(operation, record);
    writeRoughingKeys(operation, record);
    writeFinishingKeys(operation, record);
}

void readOperationParameters(cam::Operation& operation, const QJsonObject& record,
                             const OperationReadContext& context)
{
    const std::vector<ImportedSolidBody>& solids = solidsOf(context);
    readFields(operation, kArcFilterFields, record);
    readTransformFields(operation, record);
    readPlanarKeys(operation, record);
    readRoughingKeys(operation, record, solids, context.workpiece);
    readFinishingKeys(operation, record, solids, context.workpiece);
}

void applyOperationLoadRules(cam::Operation& operation, const QJsonObject& record,
                             const OperationReadContext& context)
{
    // Staleness is settled first, so the sheet step sees the operation as those rules left it.
    applyStalenessRules(operation);
    applySheetStep(operation, record, solidsOf(context));
}

} // namespace core::records

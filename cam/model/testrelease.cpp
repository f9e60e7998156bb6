/*
 * Names the one operation type, Flowcut, that this release refuses, and supplies the user-facing
 * text for that refusal.
 */
#include "cam/model/testrelease.h"

namespace cam {

bool unavailableInTestRelease(OperationType type)
{
    return type == OperationType::Flowcut;
}

QString testReleaseUnavailableMessage()
{
    return QStringLiteral(
        "This toolpath is still under development and is not available in this test release. "
        "Toolpath generation and NC export are disabled.");
}

} // namespace cam

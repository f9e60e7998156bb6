/*
 * Returns fixed texts: the bare version and the longer release line.
 */
#include "app/release.h"

namespace release {

QString version()
{
    return QStringLiteral("0.11.8");
}

QString displayVersion()
{
    return QStringLiteral("Beta V0.11.8 - Contour Area Test");
}

} // namespace release

#pragma once

#include <QIcon>
#include <QString>

// The painted 32 x 32 icon of a machining ribbon button; a null icon for a
// name it does not know (names are compared exactly), so the caller draws
// its own.
QIcon camToolbarIcon(const QString& name);

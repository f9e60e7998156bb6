#pragma once

#include <QIcon>
#include <QString>

// The painted 32 x 32 icon of a ribbon button or menu action by its key
// (compared exactly): the machining keys come from camToolbarIcon, the
// drawing, editing and drafting keys are painted here. An unknown key gives a
// transparent icon, never a null one, so a button keeps its size.
QIcon createIconForTool(const QString& key);

#pragma once

#include <QString>

// Menus, buttons and ribbon entries read a single '&' as the mark of the
// next letter's keyboard mnemonic and do not show it. A label that holds
// literal ampersands (a tool name, a file name) goes through this first, so
// "Fillet & Valley" shows as written.
QString literalMenuText(const QString& text);

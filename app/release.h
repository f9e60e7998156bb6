#pragma once

#include <QString>

namespace release {

// The program's version, "0.11.8".
QString version();
// The release line shown in the title, splash and About box.
QString displayVersion();

} // namespace release

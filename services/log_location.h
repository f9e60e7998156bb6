#pragma once

#include <filesystem>
#include <system_error>

// Where the log lives on this platform and how its folders are made.
namespace vortak::core {

// LOCALAPPDATA when set and not empty; otherwise the user's own state folder
// ($XDG_STATE_HOME, else ~/.local/state) so the log never sits at a fixed
// path in a shared temporary folder; the temporary folder only when neither
// exists. Empty when no base folder can be found.
std::filesystem::path defaultLogPath();

// Creates the missing folders of dir, each readable by its owner only.
bool createPrivateDirectories(const std::filesystem::path& dir, std::error_code& ec);

} // namespace vortak::core

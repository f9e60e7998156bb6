/*
 * Finds the path for the log and creates the folders that lead to it. defaultLogPath takes the
 * first usable base folder from the environment, then falls back to the temporary folder.
 * createPrivateDirectories works on any path it is given and reports failure through its result
 * and the error code.
 */
#include "services/log_location.h"

#include <cstdlib>
#include <string>

namespace vortak::core {
namespace fs = std::filesystem;
namespace {

fs::path withLogNames(const fs::path& base)
{
    return base / "VORTAK" / "Lumora" / "Logs" / "app.log";
}

// An environment value usable as a base folder, or empty.
fs::path folderFromEnvironment(const char* name, bool mustBeAbsolute)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0')
        return {};
    fs::path path(value);
    if (mustBeAbsolute && !path.is_absolute())
        return {};
    return path;
}

} // namespace

fs::path defaultLogPath()
{
    if (fs::path base = folderFromEnvironment("LOCALAPPDATA", false); !base.empty())
        return withLogNames(base);
    // Relative values of XDG_STATE_HOME are invalid and ignored.
    if (fs::path state = folderFromEnvironment("XDG_STATE_HOME", true); !state.empty())
        return withLogNames(state);
    if (fs::path home = folderFromEnvironment("HOME", true); !home.empty())
        return withLogNames(home / ".local" / "state");
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty())
        return {};
    return withLogNames(temp);
}

bool createPrivateDirectories(const fs::path& dir, std::error_code& ec)
{
    ec.clear();
    fs::path current;
    // Goes from the root down, since a folder can only be made inside an existing one: "/a/b" is
    // handled as "/", "/a", "/a/b".
    for (const fs::path& part : dir) {
        current /= part;
        if (fs::is_directory(current, ec))
            continue;
        // The test above may leave an error for a folder that is merely missing.
        ec.clear();
        if (!fs::create_directory(current, ec)) {
            if (ec)
                return false;
            // Created meanwhile by someone else: only accept a folder.
            if (!fs::is_directory(current, ec)) {
                if (!ec)
                    ec = std::make_error_code(std::errc::not_a_directory);
                return false;
            }
            continue;
        }
        // Only folders made here are restricted; existing ones keep their permissions.
        fs::permissions(current, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec)
            return false;
    }
    return true;
}

} // namespace vortak::core

#pragma once

// Temporary folders and file helpers for the service tests. The shared test
// main points LOCALAPPDATA at a folder of each test process, so the log
// never lands in the real home.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

namespace svctest {

inline std::filesystem::path makeTempDir(const std::string& tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("lumora-svc-" + tag + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// A temporary folder removed with everything in it when the owner goes.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "test") : m_path(makeTempDir(tag)) {}
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Where the logger writes by default in a test process.
inline std::filesystem::path defaultLogFile()
{
    const char* base = std::getenv("LOCALAPPDATA");
    return std::filesystem::path(base ? base : "") / "VORTAK" / "Lumora" / "Logs" / "app.log";
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace svctest

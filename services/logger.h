#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace vortak::core {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// The program's one rotating log file, "app.log". Every line is written
// through to the file when it is logged; warnings and errors are also echoed
// to standard error and written once per 10 s when repeated.
// File problems are never reported: the log must not break the program.
class Logger {
public:
    static Logger& instance();

    void log(LogLevel level, std::string_view message);
    void info(std::string_view message) { log(LogLevel::Info, message); }
    void warning(std::string_view message) { log(LogLevel::Warning, message); }
    void error(std::string_view message) { log(LogLevel::Error, message); }

    // An empty path returns to the default location.
    void setLogFile(const std::string& path);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger();
    ~Logger();

    void openFile();
    void openForAppend();
    bool rotateIfNeeded(std::uint64_t incoming);

    std::mutex mutex;
    std::filesystem::path logPath;
    std::ofstream file;
    std::uint64_t bytesWritten = 0;
    std::string lastMessage;
    std::chrono::steady_clock::time_point lastMessageTime{};
};

} // namespace vortak::core

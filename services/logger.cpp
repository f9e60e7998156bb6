/*
 * Writes log lines to one append-only file and keeps two older files beside it. Each call to log
 * builds a line, lets rotateIfNeeded make room for it, then writes and flushes it. One mutex
 * guards the file, the byte count and the memory of the last warning, so the private helpers take
 * no lock themselves. When the file cannot be opened it stays closed, and warnings and errors
 * still reach standard error.
 */
#include "services/logger.h"

#include "services/log_location.h"

#include <ctime>
#include <iostream>
#include <system_error>

namespace vortak::core {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kMaxLogBytes = 5ull * 1024 * 1024;
constexpr std::size_t kMaxMessageBytes = 8192;
constexpr auto kRepeatWindow = std::chrono::seconds(10);

fs::path backupPath(const fs::path& log, int n)
{
    fs::path backup = log;
    // Appends to the file name without a separator: "app.log" gives "app.log.1" and "app.log.2".
    backup += (n == 1) ? ".1" : ".2";
    return backup;
}

// Size on disk, or nothing when it cannot be read.
bool readSize(const fs::path& path, std::uint64_t& size)
{
    std::error_code ec;
    const auto value = fs::file_size(path, ec);
    if (ec)
        return false;
    size = value;
    return true;
}

bool isSymlink(const fs::path& path)
{
    std::error_code ec;
    // symlink_status looks at the link itself, where a plain status call would follow it to its
    // target.
    return fs::is_symlink(fs::symlink_status(path, ec));
}

std::string localTimeStamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#if defined(_WIN32)
    // The Windows function takes its arguments in the other order and returns zero on success.
    const bool converted = localtime_s(&local, &now) == 0;
#else
    const bool converted = localtime_r(&now, &local) != nullptr;
#endif
    if (!converted)
        return "0000-00-00 00:00:00";
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

} // namespace

Logger& Logger::instance()
{
    static Logger logger;
    return logger;
}

Logger::Logger() : logPath(defaultLogPath())
{
    openFile();
}

Logger::~Logger()
{
    if (file.is_open())
        file.close();
}

void Logger::setLogFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (file.is_open())
        file.close();
    file.clear();
    logPath = path.empty() ? defaultLogPath() : fs::u8path(path);
    // Lets a warning just written to the old file appear in the new one too, instead of being
    // dropped as a repeat.
    lastMessage.clear();
    openFile();
}

void Logger::openFile()
{
    bytesWritten = 0;
    if (logPath.empty())
        return;

    std::error_code ec;
    const fs::path folder = logPath.parent_path();
    if (!folder.empty() && !createPrivateDirectories(folder, ec))
        return;

    for (int n = 1; n <= 2; ++n) {
        const fs::path backup = backupPath(logPath, n);
        std::uint64_t size = 0;
        if (readSize(backup, size) && size > kMaxLogBytes)
            fs::remove(backup, ec);
    }

    std::uint64_t size = 0;
    // An oversized log found at opening is deleted, not rotated. If that fails the file stays
    // closed.
    if (readSize(logPath, size) && size > kMaxLogBytes) {
        if (!fs::remove(logPath, ec) || ec)
            return;
    }
    bytesWritten = readSize(logPath, size) ? size : 0;
    openForAppend();
}

void Logger::openForAppend()
{
    // A link at the log's path could point the log at someone else's file.
    if (isSymlink(logPath))
        return;
    file.clear();
    file.open(logPath, std::ios::out | std::ios::app | std::ios::binary);
}

bool Logger::rotateIfNeeded(std::uint64_t incoming)
{
    if (!file.is_open())
        return false;

    std::uint64_t size = 0;
    // Another process may have appended to the same file, so the larger of the two counts is used.
    if (readSize(logPath, size) && size > bytesWritten)
        bytesWritten = size;
    // The limit is 5242880 bytes: at 5242800, a line of 80 bytes still fits and one of 81 starts a
    // rotation.
    if (bytesWritten + incoming <= kMaxLogBytes)
        return true;

    file.close();
    std::error_code ec;
    const fs::path backup1 = backupPath(logPath, 1);
    const fs::path backup2 = backupPath(logPath, 2);
    // The order matters: backup 2 goes first, backup 1 takes its place, and only then can the log
    // become backup 1 without overwriting anything.
    fs::remove(backup2, ec);

    bool renamed = true;
    bool shifted = false;
    if (fs::exists(fs::symlink_status(backup1, ec))) {
        fs::rename(backup1, backup2, ec);
        renamed = !ec;
        shifted = renamed;
    }
    if (renamed) {
        fs::rename(logPath, backup1, ec);
        renamed = !ec;
        // Put the older backup back, or the retry on the next line would
        // delete it as backup 2.
        if (!renamed && shifted)
            fs::rename(backup2, backup1, ec);
    }

    if (renamed)
        bytesWritten = 0;
    // When a rename fails the log keeps its content and grows a little past
    // the limit; the next line tries the rotation again.
    openForAppend();
    return file.is_open();
}

void Logger::log(LogLevel level, std::string_view message)
{
    if (level == LogLevel::Debug)
        return;

    std::lock_guard<std::mutex> lock(mutex);
    const bool important = level == LogLevel::Warning || level == LogLevel::Error;
    const std::string_view kept = message.substr(0, kMaxMessageBytes);

    if (important) {
        const auto now = std::chrono::steady_clock::now();
        const bool seenBefore = lastMessageTime != std::chrono::steady_clock::time_point{};
        // The level is not compared, so an error with the same text as the last warning counts as
        // a repeat. A dropped repeat does not renew the time: a short warning raised every second
        // is written at 0, 10 and 20 s.
        if (seenBefore && message == lastMessage && now - lastMessageTime < kRepeatWindow)
            return;
        lastMessage.assign(kept);
        lastMessageTime = now;
    }

    const char* label = level == LogLevel::Info ? "INFO" : level == LogLevel::Warning ? "WARN" : "ERROR";
    std::string line;
    // The stamp, label, brackets, truncation mark and newline take at most 43 bytes, so the line
    // is built without growing.
    line.reserve(kept.size() + 48);
    line += '[';
    line += localTimeStamp();
    line += "] [";
    line += label;
    line += "] ";
    line += kept;
    if (message.size() > kMaxMessageBytes)
        line += " [truncated]";
    line += '\n';

    if (rotateIfNeeded(line.size())) {
        file.write(line.data(), static_cast<std::streamsize>(line.size()));
        // Every line reaches the file as it is logged: a run that ends by a
        // signal, a crash or a power cut keeps all it logged until then.
        file.flush();
        if (file.good())
            bytesWritten += line.size();
    }

    // Still under the lock, so echoed lines from several threads do not mix.
    if (important)
        std::cerr << line << std::flush;
}

} // namespace vortak::core

/*
 * Drives the shared logger through its public calls and checks what reached the disk and standard
 * error. The logger is one instance used by all the tests, so the fixtures point it away from
 * their temporary folders when they finish. One fixture names the log file itself and covers line
 * format, cut-off, repeats, rotation and concurrent use; the other lets the logger choose its
 * location and steers it through environment variables, which it puts back afterwards. Some tests
 * read the log while it is open, others after the logger has moved on, and the difference matters.
 */
#include "services/logger.h"

#include "tests/services/sandbox.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vortak::core::LogLevel;
using vortak::core::Logger;

namespace {

constexpr std::uintmax_t kLimit = 5242880;
// "[YYYY-mm-dd HH:MM:SS] [INFO] " and the line feed.
constexpr std::size_t kInfoOverhead = 29 + 1;

// A line feed at the end adds no empty line, so a log of three finished lines gives 3.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { useLog(dir / "app.log"); }
    // Runs before dir is destroyed, so the shared logger has moved off this test's folder by then.
    void TearDown() override { Logger::instance().setLogFile(""); }

    void useLog(const fs::path& path)
    {
        logPath = path;
        Logger::instance().setLogFile(path.string());
    }
    // The file's text, read after the log has let go of it.
    std::string contents()
    {
        // The text is read before the log is opened again, because opening drops a file over the
        // size limit.
        Logger::instance().setLogFile((dir / "other.log").string());
        std::string text = svctest::readFile(logPath);
        Logger::instance().setLogFile(logPath.string());
        return text;
    }

    svctest::TempDir dir{"logger"};
    fs::path logPath;
};

TEST_F(LoggerTest, LinesHaveTimeLabelAndMessage)
{
    Logger& log = Logger::instance();
    ::testing::internal::CaptureStderr();
    log.info("started");
    log.warning("low memory");
    log.error("disk full");
    ::testing::internal::GetCapturedStderr();

    const auto lines = linesOf(contents());
    ASSERT_EQ(lines.size(), 3u);
    const std::string stamp = R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + R"(\[INFO\] started$)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + R"(\[WARN\] low memory$)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + R"(\[ERROR\] disk full$)"))) << lines[2];
    // Single line feeds only.
    EXPECT_EQ(svctest::readFile(logPath).find('\r'), std::string::npos);
}

// Nothing waits in a buffer: each line is in the file while the log stays
// open, as a run killed right after it would leave it.
TEST_F(LoggerTest, EveryLineIsInTheFileAsSoonAsItIsLogged)
{
    Logger& log = Logger::instance();
    ::testing::internal::CaptureStderr();
    log.info("Lumora started: 1.0");
    // Reads the file directly, as contents() would make the logger let go of it first and so hide
    // a line still held in a buffer.
    EXPECT_EQ(linesOf(svctest::readFile(logPath)).size(), 1u);
    log.warning("low memory");
    log.info("still running");
    ::testing::internal::GetCapturedStderr();
    const auto lines = linesOf(svctest::readFile(logPath));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[INFO] Lumora started: 1.0"), std::string::npos);
    EXPECT_NE(lines[2].find("[INFO] still running"), std::string::npos);
}

TEST_F(LoggerTest, WarningsAndErrorsAreEchoedToStandardErrorInfoAndDebugAreNot)
{
    Logger& log = Logger::instance();
    ::testing::internal::CaptureStderr();
    log.info("quiet");
    log.log(LogLevel::Debug, "never");
    log.warning("loud");
    const std::string echoed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(echoed.find("quiet"), std::string::npos);
    EXPECT_EQ(echoed.find("never"), std::string::npos);
    EXPECT_NE(echoed.find("] [WARN] loud\n"), std::string::npos);
    EXPECT_EQ(contents().find("never"), std::string::npos);
}

TEST_F(LoggerTest, LongMessagesAreCutAt8192Bytes)
{
    Logger& log = Logger::instance();
    log.info(std::string(8192, 'a'));
    log.info(std::string(8192, 'b') + "c");

    const auto lines = linesOf(contents());
    ASSERT_EQ(lines.size(), 2u);
    // The first 29 characters are the stamp (22 with its space) and the label (7); getline has
    // already taken the line feed. 8192 bytes pass whole, while 8193 lose the last one and gain
    // the marker.
    EXPECT_EQ(lines[0].substr(29), std::string(8192, 'a'));
    EXPECT_EQ(lines[1].substr(29), std::string(8192, 'b') + " [truncated]");
}

// A warning or error is compared with the last one only, whatever its level: of the seven calls
// the second and third are dropped, while A after B is written again. Info lines are not compared.
// Dropped entries are missing from standard error too, which leaves A, B, A there.
TEST_F(LoggerTest, RepeatedWarningsAndErrorsWithinTenSecondsAreWrittenOnce)
{
    Logger& log = Logger::instance();
    ::testing::internal::CaptureStderr();
    log.warning("A");
    log.warning("A"); // dropped
    log.error("A");   // same text at another level: dropped too
    log.warning("B");
    log.warning("A"); // not the last one any more
    log.info("same");
    log.info("same");
    const std::string echoed = ::testing::internal::GetCapturedStderr();

    const auto lines = linesOf(contents());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("[WARN] A"), std::string::npos);
    EXPECT_NE(lines[1].find("[WARN] B"), std::string::npos);
    EXPECT_NE(lines[2].find("[WARN] A"), std::string::npos);
    EXPECT_NE(lines[3].find("[INFO] same"), std::string::npos);
    EXPECT_NE(lines[4].find("[INFO] same"), std::string::npos);
    EXPECT_EQ(echoed.find("[ERROR]"), std::string::npos);
    EXPECT_EQ(linesOf(echoed).size(), 3u);
}

TEST_F(LoggerTest, OverlongWarningIsNeverSuppressedAsRepeat)
{
    // Only the first 8192 bytes are remembered, so the whole text never matches.
    const std::string longText(9000, 'w');
    ::testing::internal::CaptureStderr();
    Logger::instance().warning(longText);
    Logger::instance().warning(longText);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesOf(contents()).size(), 2u);
}

TEST_F(LoggerTest, LogRotatesOnlyWhenTheNextLineWouldPassFiveMebibytes)
{
    const std::string message(10, 'm');
    // 30 + 10 = 40 bytes, so the log is prefilled with 5242840 bytes and this message brings it to
    // exactly 5242880.
    const std::size_t lineLength = kInfoOverhead + message.size();
    const fs::path backup1 = dir / "app.log.1";
    const fs::path backup2 = dir / "app.log.2";
    svctest::writeFile(backup1, "older");
    svctest::writeFile(backup2, "oldest");
    svctest::writeFile(logPath, std::string(kLimit - lineLength, 'x'));
    // SetUp opened this path before the prefill, so it is opened again for the logger to start
    // from the new content.
    useLog(logPath);

    Logger& log = Logger::instance();
    log.info(message); // exactly fills the log
    Logger::instance().setLogFile((dir / "other.log").string());
    EXPECT_EQ(fs::file_size(logPath), kLimit);
    EXPECT_EQ(svctest::readFile(backup1), "older");

    useLog(logPath);
    // The log stands at the limit, so this 31-byte line rotates first: "older" moves from backup 1
    // to backup 2, "oldest" is lost, the full log becomes backup 1 and the line starts a new file.
    log.info("n"); // one more byte than fits
    const std::string fresh = contents();
    EXPECT_EQ(fresh.size(), kInfoOverhead + 1);
    EXPECT_NE(fresh.find("[INFO] n\n"), std::string::npos);
    EXPECT_EQ(fs::file_size(backup1), kLimit);
    EXPECT_EQ(svctest::readFile(backup2), "older");
}

TEST_F(LoggerTest, LineOfOneByteMoreThanRoomRotates)
{
    const std::string message(10, 'm');
    // 5242841 bytes plus a line of 40 makes 5242881, one over the limit. The backup must show the
    // prefilled size alone, since the rotation comes before the write.
    svctest::writeFile(logPath, std::string(kLimit - (kInfoOverhead + message.size()) + 1, 'x'));
    useLog(logPath);
    Logger::instance().info(message);
    EXPECT_EQ(contents().size(), kInfoOverhead + message.size());
    EXPECT_EQ(fs::file_size(dir / "app.log.1"), kLimit - (kInfoOverhead + message.size()) + 1);
}

TEST_F(LoggerTest, FailedRotationKeepsAppendingAndRetriesLater)
{
    // Backup 2 as a folder with content: it cannot be deleted or replaced.
    const fs::path backup1 = dir / "app.log.1";
    const fs::path blocker = dir / "app.log.2";
    svctest::writeFile(backup1, "older");
    fs::create_directory(blocker);
    svctest::writeFile(blocker / "keep", "k");
    const std::string old(kLimit - 5, 'x');
    svctest::writeFile(logPath, old);
    useLog(logPath);

    // Warnings are flushed, so the file can be read while it stays open.
    ::testing::internal::CaptureStderr();
    Logger::instance().warning("still here");
    // contents() won't do here: its reopening would drop the log, now 5242875 + 40 bytes and over
    // the limit, and the later retry would find nothing to rotate.
    std::string text = svctest::readFile(logPath);
    EXPECT_EQ(text.substr(0, old.size()), old) << "the log must not be emptied";
    EXPECT_NE(text.find("[WARN] still here\n", old.size()), std::string::npos);
    EXPECT_EQ(svctest::readFile(backup1), "older");

    // With the folder gone the next write tries again and the whole shift succeeds. The new
    // message differs from the last one, which keeps it from being dropped as a repeat.
    fs::remove_all(blocker);
    Logger::instance().warning("rotated");
    ::testing::internal::GetCapturedStderr();
    text = svctest::readFile(logPath);
    // "[WARN] " is as long as "[INFO] ", so the same overhead holds: 30 + 7 = 37 bytes.
    EXPECT_EQ(text.size(), kInfoOverhead + 7);
    EXPECT_NE(text.find("[WARN] rotated\n"), std::string::npos);
    EXPECT_EQ(svctest::readFile(blocker), "older");
    EXPECT_GT(fs::file_size(backup1), kLimit);
}

// The limit is inclusive, and opening applies it to a backup as well: 5242881 bytes go, 5242880
// stay. The log itself is then started empty, and a small backup 2 survives the loss of backup 1.
TEST_F(LoggerTest, OpeningDropsOversizedFilesAndKeepsOneAtTheLimit)
{
    svctest::writeFile(logPath, std::string(kLimit + 1, 'x'));
    svctest::writeFile(dir / "app.log.1", std::string(kLimit + 1, 'y'));
    svctest::writeFile(dir / "app.log.2", "small");
    useLog(logPath);
    EXPECT_EQ(fs::file_size(logPath), 0u);
    EXPECT_FALSE(fs::exists(dir / "app.log.1"));
    EXPECT_TRUE(fs::exists(dir / "app.log.2"));

    const fs::path full = dir / "full.log";
    svctest::writeFile(full, std::string(kLimit, 'z'));
    useLog(full);
    EXPECT_EQ(fs::file_size(full), kLimit);
}

TEST_F(LoggerTest, SymlinkAtTheLogPathIsNotFollowed)
{
    const fs::path target = dir / "victim.txt";
    svctest::writeFile(target, "precious");
    const fs::path link = dir / "link.log";
    fs::create_symlink(target, link);
    useLog(link);

    ::testing::internal::CaptureStderr();
    Logger::instance().warning("through the link");
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(svctest::readFile(target), "precious");
    EXPECT_NE(echoed.find("through the link"), std::string::npos) << "warnings still reach stderr";
}

TEST_F(LoggerTest, ConcurrentLinesAreNeverInterleaved)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Logger::instance().info("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    const auto lines = linesOf(contents());
    ASSERT_EQ(lines.size(), 800u);
    // Two lines run together fail this pattern, and a lost one fails the count of 4 * 200. The 19
    // characters in brackets are the date and time.
    const std::regex shape(R"(^\[[-0-9: ]{19}\] \[INFO\] thread \d line \d+$)");
    for (const auto& line : lines)
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
}

// The default location follows the environment; each case restores it.
class LogLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = {get("LOCALAPPDATA"), get("XDG_STATE_HOME"), get("HOME")};
    }
    // The environment goes back first, so the logger's next choice of location is made from the
    // original values and not from the test's folders.
    void TearDown() override
    {
        restore("LOCALAPPDATA", saved[0]);
        restore("XDG_STATE_HOME", saved[1]);
        restore("HOME", saved[2]);
        Logger::instance().setLogFile("");
    }
    static std::optional<std::string> get(const char* name)
    {
        // The value is copied at once, as a later setenv or unsetenv may invalidate the pointer.
        // An unset variable stays apart from an empty one, so restore() can remove it again.
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Logs one warning at the default location and says whether it landed at `expected`.
    static bool logsAt(const fs::path& expected)
    {
        // Makes the logger choose its location again, so that one test can change the environment
        // and call this several times.
        Logger::instance().setLogFile("");
        ::testing::internal::CaptureStderr();
        Logger::instance().warning("where am I " + expected.string());
        ::testing::internal::GetCapturedStderr();
        return svctest::readFile(expected).find("where am I") != std::string::npos;
    }

    std::array<std::optional<std::string>, 3> saved;
    svctest::TempDir home{"home"};
};

TEST_F(LogLocationTest, WithoutLocalAppDataTheLogGoesToTheUsersStateFolder)
{
    unsetenv("LOCALAPPDATA");
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", home.path().c_str(), 1);
    // The permission check below takes the first and the last folder of this path; masking with
    // perms::all leaves the nine access bits, which must be 0700.
    const fs::path expected = home / ".local/state/VORTAK/Lumora/Logs/app.log";
    EXPECT_TRUE(logsAt(expected));

    // Folders made for the log are private to their owner.
    for (const fs::path& folder : {home / ".local", home / ".local/state/VORTAK/Lumora/Logs"})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}

// LOCALAPPDATA wins over XDG_STATE_HOME, which wins over HOME. The relative XDG_STATE_HOME stays
// set to the end, so the emptied LOCALAPPDATA leads past it to HOME as well.
TEST_F(LogLocationTest, StateHomeAndLocalAppDataTakePrecedence)
{
    svctest::TempDir state("state");
    unsetenv("LOCALAPPDATA");
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    EXPECT_TRUE(logsAt(state / "VORTAK/Lumora/Logs/app.log"));

    setenv("XDG_STATE_HOME", "relative/state", 1); // not absolute: ignored
    EXPECT_TRUE(logsAt(home / ".local/state/VORTAK/Lumora/Logs/app.log"));

    svctest::TempDir appData("appdata");
    setenv("LOCALAPPDATA", appData.path().c_str(), 1);
    EXPECT_TRUE(logsAt(appData / "VORTAK/Lumora/Logs/app.log"));

    setenv("LOCALAPPDATA", "", 1); // empty counts as unset
    EXPECT_TRUE(logsAt(home / ".local/state/VORTAK/Lumora/Logs/app.log"));
}

} // namespace

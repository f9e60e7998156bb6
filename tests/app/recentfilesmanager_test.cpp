/*
 * Exercises the stored lists of recent files and folders through RecentFilesManager's static
 * functions. Both lists live in persistent settings rather than in an object, so the fixture
 * empties them before each test and builds its paths inside a temporary directory. Adding a file
 * also records the folder that holds it, while clearing the files leaves the folders alone. The
 * last test writes the settings key directly, to feed the reader an entry that the add function
 * would not be asked to store.
 */
#include "app/recentfilesmanager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both lists have to go: entries left by an earlier test would shift the counts and
        // positions checked below.
        RecentFilesManager::clearRecentFiles();
        RecentFilesManager::clearRecentFolders();
    }

    // The lists hold native separators and compare as plain strings, so expected paths must be
    // built the same way.
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir.filePath(name)); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RecentFilesTest, FilesStayNewestFirstWithoutCopiesAndTheThirtyFirstDropsTheOldest)
{
    RecentFilesManager::addRecentFile(QString());
    EXPECT_TRUE(RecentFilesManager::getRecentFiles().isEmpty());
    EXPECT_TRUE(RecentFilesManager::getRecentFolders().isEmpty());

    // Thirty-one files, f0 to f30, against a limit of 30: f0 falls out, leaving f30 first and f1
    // last.
    for (int i = 0; i <= 30; ++i)
        RecentFilesManager::addRecentFile(path(QStringLiteral("f%1.zorpa").arg(i)));
    QStringList files = RecentFilesManager::getRecentFiles();
    ASSERT_EQ(files.size(), 30);
    EXPECT_EQ(files.first(), path("f30.zorpa"));
    EXPECT_EQ(files.last(), path("f1.zorpa"));
    EXPECT_FALSE(files.contains(path("f0.zorpa")));
    // All the files share one directory, so thirty-one additions leave a single folder entry.
    EXPECT_EQ(RecentFilesManager::getRecentFolders(), QStringList{QDir::toNativeSeparators(dir.path())});

    // f5 is already listed, so adding it again moves it to the front and the size stays 30.
    RecentFilesManager::addRecentFile(path("f5.zorpa"));
    files = RecentFilesManager::getRecentFiles();
    EXPECT_EQ(files.size(), 30);
    EXPECT_EQ(files.first(), path("f5.zorpa"));
    EXPECT_EQ(files.count(path("f5.zorpa")), 1);

    // Paths compare exactly: case makes another entry.
    RecentFilesManager::addRecentFile(path("A.zorpa"));
    RecentFilesManager::addRecentFile(path("a.zorpa"));
    files = RecentFilesManager::getRecentFiles();
    EXPECT_EQ(files.mid(0, 2), (QStringList{path("a.zorpa"), path("A.zorpa")}));

    // Removing what is not listed leaves the list as it was.
    RecentFilesManager::removeRecentFile(path("never.zorpa"));
    EXPECT_EQ(RecentFilesManager::getRecentFiles(), files);
    RecentFilesManager::removeRecentFile(path("A.zorpa"));
    EXPECT_FALSE(RecentFilesManager::getRecentFiles().contains(path("A.zorpa")));
    EXPECT_TRUE(RecentFilesManager::getRecentFiles().contains(path("a.zorpa")));
}

TEST_F(RecentFilesTest, SixteenFoldersKeepTheFifteenNewestAndOutliveClearedFiles)
{
    // The folder is taken from the path text; none of these directories exists on disk. Sixteen
    // parents against a limit of 15 push out d0.
    for (int i = 0; i < 16; ++i)
        RecentFilesManager::addRecentFile(path(QStringLiteral("d%1/part.zorpa").arg(i)));
    QStringList folders = RecentFilesManager::getRecentFolders();
    ASSERT_EQ(folders.size(), 15);
    EXPECT_EQ(folders.first(), path("d15"));
    EXPECT_EQ(folders.last(), path("d1"));
    EXPECT_FALSE(folders.contains(path("d0")));

    RecentFilesManager::clearRecentFiles();
    EXPECT_TRUE(RecentFilesManager::getRecentFiles().isEmpty());
    EXPECT_EQ(RecentFilesManager::getRecentFolders(), folders);

    // A listed folder moves to the front without growing the list, so the removal after it brings
    // 15 down to 14.
    RecentFilesManager::addRecentFolder(path("d3"));
    EXPECT_EQ(RecentFilesManager::getRecentFolders().first(), path("d3"));
    EXPECT_EQ(RecentFilesManager::getRecentFolders().size(), 15);
    RecentFilesManager::removeRecentFolder(path("d3"));
    EXPECT_EQ(RecentFilesManager::getRecentFolders().size(), 14);
    RecentFilesManager::clearRecentFolders();
    EXPECT_TRUE(RecentFilesManager::getRecentFolders().isEmpty());
}

TEST_F(RecentFilesTest, RecordsDescribeEachFileAndKeepMissingOnesButNotBlankEntries)
{
    QFile step(dir.filePath("Part.STEP"));
    ASSERT_TRUE(step.open(QIODevice::WriteOnly));
    // Five bytes, the size the record must report; closing the file flushes them to disk first.
    step.write("12345");
    step.close();
    // A blank entry as another program version might have left it.
    QSettings(QStringLiteral("VORTAK"), QStringLiteral("Lumora"))
        .setValue(QStringLiteral("RecentFiles"),
                  QStringList{path("Part.STEP"), QStringLiteral("   "), path("gone.zorpa")});

    const std::vector<RecentFileInfo> records = RecentFilesManager::getRecentFileInfoList();
    // Three entries are stored; the one of spaces is skipped and the missing file is kept.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].filePath, path("Part.STEP"));
    EXPECT_EQ(records[0].fileName, "Part.STEP");
    EXPECT_EQ(records[0].directory, QDir::toNativeSeparators(dir.path()));
    EXPECT_EQ(records[0].suffix, "step");
    EXPECT_TRUE(records[0].exists);
    EXPECT_EQ(records[0].size, 5);
    EXPECT_TRUE(records[0].lastModified.isValid());

    EXPECT_EQ(records[1].fileName, "gone.zorpa");
    EXPECT_FALSE(records[1].exists);
    EXPECT_EQ(records[1].size, 0);
    EXPECT_FALSE(records[1].lastModified.isValid());
    // Reading never prunes the store.
    EXPECT_EQ(RecentFilesManager::getRecentFiles().size(), 3);

    // A default record says the file exists, so a reader has to set the flag for a missing one.
    const RecentFileInfo blank;
    EXPECT_TRUE(blank.exists);
    EXPECT_EQ(blank.size, 0);
    EXPECT_FALSE(blank.lastModified.isValid());
    EXPECT_TRUE(blank.filePath.isEmpty() && blank.suffix.isEmpty());
}

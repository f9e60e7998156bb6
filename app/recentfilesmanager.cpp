/*
 * Keeps two bounded lists of paths, files and folders, as string lists in the settings store.
 * Adding reads the list, moves the path to the front, trims the tail and writes it back; adding a
 * file also adds its folder, while removing or clearing files leaves the folders alone. Paths are
 * stored with native separators, and removal converts its argument the same way so that it
 * matches.
 */
#include "app/recentfilesmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const char* const kFilesKey = "RecentFiles";
const char* const kFoldersKey = "RecentFolders";
constexpr int kMaxFiles = 30;
constexpr int kMaxFolders = 15;

QSettings store()
{
    // QSettings cannot be copied; this works because the returned temporary is built directly in
    // the caller.
    return QSettings(QStringLiteral("VORTAK"), QStringLiteral("Lumora"));
}

QStringList readList(const char* key)
{
    // A missing key gives an empty list.
    return store().value(QLatin1String(key)).toStringList();
}

// Puts the path first, without other copies, and keeps at most `limit`.
void pushFront(const char* key, const QString& path, int limit)
{
    QStringList list = readList(key);
    // The match is exact and case-sensitive. Adding a new path to 30 files makes 31 and drops the
    // oldest; adding a known one only moves it.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > limit)
        list.removeLast();
    store().setValue(QLatin1String(key), list);
}

void removeFrom(const char* key, const QString& path)
{
    QStringList list = readList(key);
    list.removeAll(QDir::toNativeSeparators(path));
    store().setValue(QLatin1String(key), list);
}

} // namespace

QStringList RecentFilesManager::getRecentFiles()
{
    return readList(kFilesKey);
}

std::vector<RecentFileInfo> RecentFilesManager::getRecentFileInfoList()
{
    std::vector<RecentFileInfo> records;
    for (const QString& entry : getRecentFiles()) {
        // Blank entries are left out here, though getRecentFiles still returns them.
        if (entry.trimmed().isEmpty())
            continue;
        const QFileInfo info(entry);
        RecentFileInfo record;
        record.filePath = entry;
        record.fileName = info.fileName();
        record.directory = QDir::toNativeSeparators(info.absolutePath());
        record.suffix = info.suffix().toLower();
        record.exists = info.exists();
        // A missing file keeps its record, with the date and size at their defaults.
        if (record.exists) {
            record.lastModified = info.lastModified();
            record.size = info.size();
        }
        records.push_back(record);
    }
    return records;
}

void RecentFilesManager::addRecentFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString native = QDir::toNativeSeparators(path);
    pushFront(kFilesKey, native, kMaxFiles);
    // absolutePath() resolves a relative path against the current directory and returns forward
    // slashes, which addRecentFolder turns native.
    const QString folder = QFileInfo(native).absolutePath();
    if (!folder.isEmpty())
        addRecentFolder(folder);
}

void RecentFilesManager::removeRecentFile(const QString& path)
{
    removeFrom(kFilesKey, path);
}

void RecentFilesManager::clearRecentFiles()
{
    store().remove(QLatin1String(kFilesKey));
}

QStringList RecentFilesManager::getRecentFolders()
{
    return readList(kFoldersKey);
}

void RecentFilesManager::addRecentFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    pushFront(kFoldersKey, QDir::toNativeSeparators(path), kMaxFolders);
}

void RecentFilesManager::removeRecentFolder(const QString& path)
{
    removeFrom(kFoldersKey, path);
}

void RecentFilesManager::clearRecentFolders()
{
    store().remove(QLatin1String(kFoldersKey));
}

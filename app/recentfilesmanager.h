#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// One recent file as shown to the user.
struct RecentFileInfo {
    QString filePath;  // as stored
    QString fileName;  // last path component, with extension
    QString directory; // absolute folder, native separators
    QString suffix;    // lower case, without the dot
    QDateTime lastModified; // invalid when the file is missing
    qint64 size = 0;        // 0 when the file is missing
    bool exists = true;
};

// The most-recent-first lists of files and folders in the settings store.
// Nothing is cached: every call reads or writes the store, so the lists
// survive restarts and every reader sees the latest write.
class RecentFilesManager {
public:
    RecentFilesManager() = delete;

    static QStringList getRecentFiles();
    static std::vector<RecentFileInfo> getRecentFileInfoList();
    static void addRecentFile(const QString& path);
    static void removeRecentFile(const QString& path);
    static void clearRecentFiles();

    static QStringList getRecentFolders();
    static void addRecentFolder(const QString& path);
    static void removeRecentFolder(const QString& path);
    static void clearRecentFolders();
};

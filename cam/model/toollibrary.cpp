/*
 * Holds the shared tool list and a separate map of active tools, both guarded by one read-write
 * lock, and moves the list between memory and disk. Loading tries JSON files in a fixed order,
 * then the built-in catalogue, then a CSV file, and installs the outcome through replaceTools.
 * Saving turns the list into JSON under a read lock and writes it after the lock is released.
 * Lookups by id see active tools before library ones, except where the library entry is asked for
 * explicitly.
 */
#include "cam/model/toollibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QWriteLocker>
#include <QtDebug>

namespace cam {

namespace {

// Also serves as a marker: save() sends exactly this string to the per-user path, while other
// paths are used as given.
const QString kUserFileName = QStringLiteral("tools.json");
const QString kCatalogueResource = QStringLiteral(":/resources/tools_default.json");
// The leading slash lets it be appended to a directory; csvFallbackPaths strips it for the path
// relative to the working directory.
const QString kCsvFallback = QStringLiteral("/notes/Tool_Library_defalut.csv");

// False means the file could not be opened. An empty file gives true with no data, and load()
// treats the two cases separately.
bool readWhole(const QString& path, QByteArray* data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return true;
}

// Searched in this order: the working directory, the program's directory, its parent and its
// grandparent.
QStringList csvFallbackPaths()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {
        kCsvFallback.mid(1),
        programDir + kCsvFallback,
        programDir + QStringLiteral("/..") + kCsvFallback,
        programDir + QStringLiteral("/../..") + kCsvFallback,
    };
}

QString firstExistingCsvFallback()
{
    for (const QString& candidate : csvFallbackPaths()) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

// An empty array is an empty library, not damage worth keeping.
bool isEmptyJsonArray(const QByteArray& data)
{
    // Parsing "[]" and parsing broken JSON both yield no tools, so the raw data has to be looked
    // at again to tell them apart.
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    return doc.isArray() && doc.array().isEmpty();
}

// Moves the per-user file aside before another library is written over it,
// so tools we could not read are not lost.
void keepUnreadableUserFile(const QString& path)
{
    // Takes the first free name, .bad, then .bad.1, then .bad.2, so an earlier backup is not
    // overwritten.
    QString backup = path + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(backup); ++n)
        backup = path + QStringLiteral(".bad.") + QString::number(n);
    // Copying is the second choice for when the file cannot be renamed; the original then stays in
    // place.
    if (QFile::rename(path, backup) || QFile::copy(path, backup)) {
        qWarning().noquote() << "Tool library file could not be read as tools; kept as"
                             << QStringLiteral("\"%1\"").arg(backup);
    } else {
        qWarning().noquote() << "Tool library file could not be read as tools and could not be kept:"
                             << QStringLiteral("\"%1\"").arg(path);
    }
}

// Must agree with the path mapping in save(): the bare file name means the per-user file, and so
// does a path that resolves to the same absolute location.
bool savesOverUserFile(const QString& path)
{
    return path == kUserFileName
        || QFileInfo(path).absoluteFilePath() == QFileInfo(writableToolLibraryPath()).absoluteFilePath();
}

} // namespace

QString writableToolLibraryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QLatin1Char('/') + kUserFileName;
}

// Input that is not a JSON array gives an empty list, just as an empty array does. Elements that
// are not objects turn into empty objects, have no "type" and are skipped.
QList<std::shared_ptr<Tool>> parseToolsFromJsonData(const QByteArray& data)
{
    QList<std::shared_ptr<Tool>> result;
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isArray())
        return result;
    const QJsonArray array = doc.array();
    for (const QJsonValue& element : array) {
        const QJsonObject json = element.toObject();
        if (!json.contains(QLatin1String("type")))
            continue;
        result.append(toolFromJson(json));
    }
    return result;
}

ToolLibrary& ToolLibrary::instance()
{
    static ToolLibrary library;
    return library;
}

// Active tools are not touched, so getTool still finds them after the library has been swapped.
void ToolLibrary::replaceTools(QList<std::shared_ptr<Tool>> newTools)
{
    QWriteLocker locker(&lock);
    tools = std::move(newTools);
}

// The per-user file wins with however few tools it holds. Other sources must reach
// kCompleteToolCount to end the search, and the outcome is saved to the given path only when the
// list is complete or came through the CSV branch.
void ToolLibrary::load(const QString& path)
{
    const QString userFile = writableToolLibraryPath();
    const QString workingDir = QDir::currentPath();
    const QString programDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        userFile,
        QDir::current().absoluteFilePath(path),
        programDir + QLatin1Char('/') + path,
        programDir + QLatin1Char('/') + kUserFileName,
        workingDir + QLatin1Char('/') + path,
        kUserFileName,
        QStringLiteral("build/") + kUserFileName,
    };

    QList<std::shared_ptr<Tool>> best;
    bool fromUserFile = false;
    // Set when the per-user file exists but gives no tools; it is kept aside
    // before anything is written over it.
    bool userFileUnreadable = false;
    for (int i = 0; i < candidates.size(); ++i) {
        // The user file is recognised by its position, so it must stay first in the candidates.
        const bool isUserFile = (i == 0);
        QByteArray data;
        if (!readWhole(candidates[i], &data)) {
            if (isUserFile && QFileInfo::exists(userFile))
                userFileUnreadable = true;
            continue;
        }
        QList<std::shared_ptr<Tool>> parsed = parseToolsFromJsonData(data);
        if (isUserFile) {
            if (!parsed.isEmpty()) {
                best = std::move(parsed);
                fromUserFile = true;
                break;
            }
            // An empty array is not damage, but the search still goes on, so an emptied library is
            // filled again from the other sources.
            userFileUnreadable = !isEmptyJsonArray(data);
            continue;
        }
        // The first short list is kept as a stopgap, and a later short one does not replace it
        // even if it is longer.
        if (parsed.size() < kCompleteToolCount) {
            if (!parsed.isEmpty() && best.isEmpty())
                best = std::move(parsed);
            continue;
        }
        best = std::move(parsed);
        break;
    }

    // A short list from another candidate gives way to the catalogue as soon as the catalogue
    // holds any tool.
    if (!fromUserFile && best.size() < kCompleteToolCount) {
        QByteArray data;
        if (readWhole(kCatalogueResource, &data)) {
            QList<std::shared_ptr<Tool>> catalogue = parseToolsFromJsonData(data);
            if (!catalogue.isEmpty())
                best = std::move(catalogue);
        }
    }

    if (!fromUserFile && best.size() < kCompleteToolCount) {
        const QString csv = firstExistingCsvFallback();
        if (!csv.isEmpty()) {
            // The import installs its own list, which is why this branch returns before best would
            // be put in place.
            importFromCsv(csv);
            if (userFileUnreadable && savesOverUserFile(path))
                keepUnreadableUserFile(userFile);
            save(path);
            return;
        }
    }

    replaceTools(std::move(best));

    int count = 0;
    {
        // The inner scope frees the lock before save() takes it again; a nested read lock could
        // deadlock with a waiting writer.
        QReadLocker locker(&lock);
        count = tools.size();
    }
    if (count >= kCompleteToolCount) {
        if (userFileUnreadable && savesOverUserFile(path))
            keepUnreadableUserFile(userFile);
        save(path);
    }
}

// The list is swapped before it is saved, so false can also mean that the defaults are in memory
// but not on disk. If no source yields tools, the list stays as it was.
bool ToolLibrary::resetToDefaultCatalog()
{
    QByteArray data;
    if (readWhole(kCatalogueResource, &data)) {
        QList<std::shared_ptr<Tool>> catalogue = parseToolsFromJsonData(data);
        if (!catalogue.isEmpty()) {
            replaceTools(std::move(catalogue));
            return save(kUserFileName);
        }
    }
    const QString csv = firstExistingCsvFallback();
    if (!csv.isEmpty() && importFromCsv(csv))
        return save(kUserFileName);
    return false;
}

bool ToolLibrary::save(const QString& path) const
{
    QJsonArray array;
    {
        // Only the conversion to JSON needs the lock, so slow disk writes do not hold up other
        // threads.
        QReadLocker locker(&lock);
        for (const std::shared_ptr<Tool>& tool : tools)
            array.append(tool->toJson());
    }

    const QString target = (path == kUserFileName) ? writableToolLibraryPath() : path;
    QDir().mkpath(QFileInfo(target).absolutePath());

    // Through a temporary file: a crash while saving must not destroy the
    // user's library.
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
    QSaveFile file(target);
    // The steps short-circuit: after a failed open or a partial write commit() is not reached, and
    // the existing file stays unchanged.
    const bool ok = file.open(QIODevice::WriteOnly)
        && file.write(text) == text.size()
        && file.commit();
    if (!ok) {
        qWarning().noquote() << "Could not save tool library to file:"
                             << QStringLiteral("\"%1\"").arg(path);
    }
    return ok;
}

void ToolLibrary::addTool(std::shared_ptr<Tool> tool)
{
    if (!tool)
        return;
    QWriteLocker locker(&lock);
    tools.append(std::move(tool));
}

void ToolLibrary::removeTool(const QString& id)
{
    QWriteLocker locker(&lock);
    // Removes every entry with this id, but an active tool of the same id stays registered and
    // getTool still returns it.
    tools.removeIf([&id](const std::shared_ptr<Tool>& tool) { return tool && tool->id == id; });
}

std::shared_ptr<Tool> ToolLibrary::getTool(const QString& id) const
{
    QReadLocker locker(&lock);
    // An active tool hides the library entry with the same id until it is unregistered.
    const auto active = activeTools.constFind(id);
    if (active != activeTools.constEnd() && active.value())
        return active.value();
    for (const std::shared_ptr<Tool>& tool : tools) {
        if (tool && tool->id == id)
            return tool;
    }
    return nullptr;
}

std::shared_ptr<Tool> ToolLibrary::getLibraryTool(const QString& id) const
{
    QReadLocker locker(&lock);
    for (const std::shared_ptr<Tool>& tool : tools) {
        if (tool && tool->id == id)
            return tool;
    }
    return nullptr;
}

// Swaps the pointer of the first entry with this id and keeps its place in the list. Holders of
// the old pointer keep the old tool.
bool ToolLibrary::replaceTool(std::shared_ptr<Tool> tool)
{
    if (!tool)
        return false;
    QWriteLocker locker(&lock);
    for (std::shared_ptr<Tool>& entry : tools) {
        if (entry && entry->id == tool->id) {
            entry = std::move(tool);
            return true;
        }
    }
    return false;
}

const QList<std::shared_ptr<Tool>>& ToolLibrary::getTools() const
{
    QReadLocker locker(&lock);
    return tools;
}

void ToolLibrary::registerActiveTool(std::shared_ptr<Tool> tool)
{
    if (!tool)
        return;
    QWriteLocker locker(&lock);
    // The key is copied before the pointer is handed over. Registering an id again replaces its
    // earlier active tool.
    const QString id = tool->id;
    activeTools.insert(id, std::move(tool));
}

void ToolLibrary::unregisterActiveTool(const QString& id)
{
    QWriteLocker locker(&lock);
    activeTools.remove(id);
}

void ToolLibrary::clearActiveTools()
{
    QWriteLocker locker(&lock);
    activeTools.clear();
}

} // namespace cam

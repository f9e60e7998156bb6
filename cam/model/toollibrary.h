#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QString>

#include <memory>

#include "cam/model/tool.h"

namespace cam {

// The process-wide store of cutting tools, plus the registry of the open
// project's own tools. Worker threads only call getTool; every change runs
// on the GUI thread. The lock is not recursive: no locked section calls
// another locking member.
class ToolLibrary {
public:
    // A library of fewer tools is small: load looks further and does not
    // save it.
    static constexpr int kCompleteToolCount = 20;

    static ToolLibrary& instance();

    ToolLibrary(const ToolLibrary&) = delete;
    ToolLibrary& operator=(const ToolLibrary&) = delete;

    // Fills the library from the first good source: the per-user file, then
    // `path` in several folders, the built-in catalogue, a tool CSV file.
    void load(const QString& path);
    // Replaces the library by the built-in catalogue and saves it; false
    // when nothing replaced the library or the save failed.
    bool resetToDefaultCatalog();
    // Replaces the whole library by the tools of a CSV file; false when
    // nothing changed.
    bool importFromCsv(const QString& path);
    // "tools.json" means the per-user file. Written atomically; false (and a
    // warning) when the file could not be written.
    bool save(const QString& path) const;

    void addTool(std::shared_ptr<Tool> tool);
    void removeTool(const QString& id);
    // Project tools first, then the library; null when neither has the id.
    std::shared_ptr<Tool> getTool(const QString& id) const;
    // The library's own entry, never a project tool; first match.
    std::shared_ptr<Tool> getLibraryTool(const QString& id) const;
    // Puts `tool` in place of the first library entry with its id, at the
    // same position; false and no change when there is none.
    bool replaceTool(std::shared_ptr<Tool> tool);
    // The live list: for GUI-thread readers only.
    const QList<std::shared_ptr<Tool>>& getTools() const;

    void registerActiveTool(std::shared_ptr<Tool> tool);
    void unregisterActiveTool(const QString& id);
    void clearActiveTools();

private:
    ToolLibrary() = default;
    ~ToolLibrary() = default;

    void replaceTools(QList<std::shared_ptr<Tool>> newTools);

    mutable QReadWriteLock lock{QReadWriteLock::NonRecursive};
    QList<std::shared_ptr<Tool>> tools;
    QMap<QString, std::shared_ptr<Tool>> activeTools;
};

// The per-user library file in the application data folder.
QString writableToolLibraryPath();
// The tools of a JSON array; elements without "type" are skipped, anything
// that is not an array gives an empty list.
QList<std::shared_ptr<Tool>> parseToolsFromJsonData(const QByteArray& data);

} // namespace cam

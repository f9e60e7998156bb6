#pragma once

#include <map>
#include <string>
#include <vector>

#include <QObject>

namespace geom {

struct Level {
    int id = 1;
    std::string name;
    bool visible = true;
    bool active = false;
};

// The process-wide list of drawing levels. Level 1 always exists; new
// geometry goes to the active level and hidden levels are neither drawn nor
// picked. Not part of the document or its undo history. GUI thread only.
class LevelsManager : public QObject {
    Q_OBJECT
public:
    explicit LevelsManager(QObject* parent = nullptr);

    // Created on first use, never destroyed.
    static LevelsManager* instance();

    void addLevel(int id, const std::string& name);
    // Level 1 cannot be removed; removing the active level activates level 1.
    void removeLevel(int id);
    void renameLevel(int id, const std::string& name);
    void setLevelVisible(int id, bool visible);
    // Also makes the level visible.
    void setLevelActive(int id);
    // True for an id that names no level.
    bool isLevelVisible(int id) const;
    int activeLevel() const { return m_activeLevel; }
    const std::vector<Level>& getLevels() const { return m_levels; }

    // Informative counts kept by the canvas; they never emit levelsChanged.
    void setEntityCount(int id, int count);
    int getEntityCount(int id) const;
    void clearEntityCounts();

    // Back to the single visible, active level 1 "Level 1".
    void reset();

signals:
    void levelsChanged();

private:
    Level* find(int id);
    const Level* find(int id) const;

    std::vector<Level> m_levels;
    int m_activeLevel = 1;
    std::map<int, int> m_entityCounts;
};

} // namespace geom

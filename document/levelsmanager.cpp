/*
 * Keeps the list of levels, sorted by id and seeded with level 1, and reports changes to it
 * through levelsChanged. Renaming, removing, showing and activating look the level up by id and do
 * nothing for an unknown one. The active level is held twice, in the active flags and in
 * m_activeLevel, so setLevelActive and reset write both together.
 */
#include "document/levelsmanager.h"

#include <algorithm>

namespace geom {

namespace {

std::vector<Level> initialLevels()
{
    return {Level{1, "Level 1", true, true}};
}

} // namespace

LevelsManager::LevelsManager(QObject* parent) : QObject(parent), m_levels(initialLevels()) {}

LevelsManager* LevelsManager::instance()
{
    static LevelsManager* manager = nullptr;
    if (!manager)
        manager = new LevelsManager();
    return manager;
}

// The pointer goes into m_levels, so addLevel, removeLevel or reset can leave it dangling; use it
// before the list changes.
Level* LevelsManager::find(int id)
{
    for (Level& level : m_levels) {
        if (level.id == id)
            return &level;
    }
    return nullptr;
}

const Level* LevelsManager::find(int id) const
{
    return const_cast<LevelsManager*>(this)->find(id);
}

void LevelsManager::addLevel(int id, const std::string& name)
{
    if (find(id))
        return;
    m_levels.push_back(Level{id, name, true, false});
    std::sort(m_levels.begin(), m_levels.end(), [](const Level& a, const Level& b) { return a.id < b.id; });
    emit levelsChanged();
}

void LevelsManager::removeLevel(int id)
{
    if (id == 1 || !find(id))
        return;
    // Level 1 takes over before the erase, while the old level is still listed, so m_activeLevel
    // does not name a missing level. Listeners get levelsChanged twice in this case.
    if (id == m_activeLevel)
        setLevelActive(1);
    m_levels.erase(std::remove_if(m_levels.begin(), m_levels.end(), [id](const Level& l) { return l.id == id; }),
                   m_levels.end());
    m_entityCounts.erase(id);
    emit levelsChanged();
}

void LevelsManager::renameLevel(int id, const std::string& name)
{
    Level* level = find(id);
    if (!level)
        return;
    level->name = name;
    emit levelsChanged();
}

void LevelsManager::setLevelVisible(int id, bool visible)
{
    Level* level = find(id);
    if (!level || level->visible == visible)
        return;
    level->visible = visible;
    emit levelsChanged();
}

void LevelsManager::setLevelActive(int id)
{
    Level* chosen = find(id);
    if (!chosen)
        return;
    for (Level& level : m_levels)
        level.active = level.id == id;
    chosen->visible = true;
    m_activeLevel = id;
    emit levelsChanged();
}

bool LevelsManager::isLevelVisible(int id) const
{
    const Level* level = find(id);
    return level ? level->visible : true;
}

// The id is not checked against the list; removeLevel drops the count of the level it removes.
void LevelsManager::setEntityCount(int id, int count) { m_entityCounts[id] = count; }

int LevelsManager::getEntityCount(int id) const
{
    const auto it = m_entityCounts.find(id);
    return it == m_entityCounts.end() ? 0 : it->second;
}

void LevelsManager::clearEntityCounts() { m_entityCounts.clear(); }

void LevelsManager::reset()
{
    m_levels = initialLevels();
    m_activeLevel = 1;
    m_entityCounts.clear();
    emit levelsChanged();
}

} // namespace geom

/*
 * Exercises the list of drawing levels: its order by id, the rules for the active and the visible
 * level, the entity counts, and how often levelsChanged is emitted. Tests change a manager of
 * their own, so nothing carries over between them. A spy counts from the moment it is made, so
 * where it stands among the calls decides which signals are counted.
 */
#include "document/levelsmanager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

std::vector<int> ids(const geom::LevelsManager& m)
{
    std::vector<int> out;
    for (const geom::Level& l : m.getLevels())
        out.push_back(l.id);
    return out;
}

// A failed ASSERT leaves just this helper, not the calling test; it is there to keep front() off
// an empty list.
void expectInitial(const geom::LevelsManager& m)
{
    ASSERT_EQ(m.getLevels().size(), 1u);
    const geom::Level& l = m.getLevels().front();
    EXPECT_EQ(l.id, 1);
    EXPECT_EQ(l.name, "Level 1");
    EXPECT_TRUE(l.visible);
    EXPECT_TRUE(l.active);
    EXPECT_EQ(m.activeLevel(), 1);
    EXPECT_EQ(m.getEntityCount(1), 0);
}

} // namespace

TEST(LevelsManager, FreshAndResetStateAreTheSingleDefaultLevel)
{
    geom::LevelsManager m;
    expectInitial(m);
    m.addLevel(3, "B");
    m.setLevelActive(3);
    m.setEntityCount(1, 4);
    QSignalSpy spy(&m, &geom::LevelsManager::levelsChanged);
    m.reset();
    EXPECT_EQ(spy.count(), 1);
    expectInitial(m);
    EXPECT_EQ(geom::LevelsManager::instance(), geom::LevelsManager::instance());
}

TEST(LevelsManager, AddKeepsIdsSortedAndUnique)
{
    geom::LevelsManager m;
    QSignalSpy spy(&m, &geom::LevelsManager::levelsChanged);
    m.addLevel(5, "A");
    m.addLevel(3, "B");
    EXPECT_EQ(ids(m), (std::vector<int>{1, 3, 5}));
    // An id already in use is refused without a signal, so the name stays "B" and the count stays
    // at 2.
    m.addLevel(3, "C");
    EXPECT_EQ(m.getLevels()[1].name, "B");
    EXPECT_EQ(spy.count(), 2);
    m.addLevel(0, "");
    m.addLevel(-2, "neg");
    EXPECT_EQ(ids(m), (std::vector<int>{-2, 0, 1, 3, 5}));
    EXPECT_EQ(m.getLevels()[1].name, "");
    EXPECT_TRUE(m.getLevels()[0].visible);
    EXPECT_FALSE(m.getLevels()[0].active);
}

TEST(LevelsManager, RemoveActivatesLevelOneAndRefusesLevelOne)
{
    geom::LevelsManager m;
    m.addLevel(4, "Clamps");
    m.setLevelActive(4);
    m.setLevelVisible(1, false);
    m.setEntityCount(4, 7);
    QSignalSpy spy(&m, &geom::LevelsManager::levelsChanged);
    m.removeLevel(1);
    EXPECT_EQ(spy.count(), 0);
    // Removing the active level signals twice, and level 1 takes over. It was hidden above and
    // becomes visible, because activation shows a level.
    m.removeLevel(4);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(ids(m), (std::vector<int>{1}));
    EXPECT_EQ(m.activeLevel(), 1);
    EXPECT_TRUE(m.getLevels()[0].active);
    EXPECT_TRUE(m.getLevels()[0].visible);
    EXPECT_EQ(m.getEntityCount(4), 0);
    m.removeLevel(9);
    EXPECT_EQ(spy.count(), 2);
}

TEST(LevelsManager, VisibilityActivationAndRenameSignals)
{
    geom::LevelsManager m;
    m.addLevel(2, "Two");
    QSignalSpy spy(&m, &geom::LevelsManager::levelsChanged);
    m.setLevelVisible(2, false);
    // Setting the same visibility again is silent, unlike repeating an activation or a rename,
    // which signal each time below.
    m.setLevelVisible(2, false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(m.isLevelVisible(2));
    // An id without a level counts as visible.
    EXPECT_TRUE(m.isLevelVisible(99));

    m.setLevelActive(7);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(m.activeLevel(), 1);
    m.setLevelActive(2); // a hidden level becomes visible
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(m.isLevelVisible(2));
    EXPECT_FALSE(m.getLevels()[0].active);
    EXPECT_TRUE(m.getLevels()[1].active);
    m.setLevelActive(2);
    EXPECT_EQ(spy.count(), 3);

    m.renameLevel(2, "Two");
    EXPECT_EQ(spy.count(), 4);
    m.renameLevel(8, "none");
    EXPECT_EQ(spy.count(), 4);
    m.renameLevel(2, "\xC3\x98 Fixtures");
    EXPECT_EQ(m.getLevels()[1].name, "\xC3\x98 Fixtures");
}

TEST(LevelsManager, EntityCountsAreInformative)
{
    geom::LevelsManager m;
    QSignalSpy spy(&m, &geom::LevelsManager::levelsChanged);
    EXPECT_EQ(m.getEntityCount(99), 0);
    // Counts are kept even for ids without a level, and changing them emits nothing.
    m.setEntityCount(99, 3);
    EXPECT_EQ(m.getEntityCount(99), 3);
    m.clearEntityCounts();
    EXPECT_EQ(m.getEntityCount(99), 0);
    EXPECT_EQ(spy.count(), 0);
}

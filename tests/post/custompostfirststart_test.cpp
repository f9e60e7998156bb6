// Its own process: the library is read once, when it is first used.
#include "custompostfixtures.h"

using namespace posttest;

TEST(CustomPostFirstStart, CreatesTheFolderButNoFileAndListsTheBuiltIns)
{
    nameApplication();
    ASSERT_FALSE(QFileInfo::exists(libraryFolder()));

    const QList<cam::CustomPost> posts = cam::CustomPostManager::instance().getAllPosts();
    EXPECT_EQ(idsOf(posts), builtInIds());
    EXPECT_TRUE(QFileInfo(libraryFolder()).isDir());
    EXPECT_FALSE(QFileInfo::exists(libraryPath()));
    for (const cam::CustomPost& post : posts)
        EXPECT_TRUE(post.isBuiltIn) << post.id.toStdString();
}

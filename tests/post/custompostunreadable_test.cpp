// Its own process: the library is read once, when it is first used.
#include "custompostfixtures.h"

using namespace posttest;

TEST(CustomPostUnreadable, FileIsCopiedAsideBeforeTheFirstWrite)
{
    nameApplication();
    const QByteArray unreadable = "[{\"name\": \"Mill 3\", \"dialect\": \"Haas\"";
    ASSERT_TRUE(writeAll(libraryPath(), unreadable));
    ASSERT_TRUE(writeAll(libraryPath() + ".bak", "an older copy"));

    cam::CustomPostManager& library = cam::CustomPostManager::instance();
    EXPECT_EQ(idsOf(library.getAllPosts()), builtInIds());
    // Reading alone changes nothing on disk.
    EXPECT_EQ(readAll(libraryPath()), unreadable);

    cam::CustomPost post;
    post.name = "Router";
    ASSERT_TRUE(library.addOrUpdatePost(post));
    // The older copy stays; the unreadable file goes beside it.
    EXPECT_EQ(readAll(libraryPath() + ".bak"), "an older copy");
    EXPECT_EQ(readAll(libraryPath() + ".1.bak"), unreadable);
    EXPECT_TRUE(readAll(libraryPath()).contains("\"Router\""));

    // Once only.
    post.name = "Router 2";
    ASSERT_TRUE(library.addOrUpdatePost(post));
    EXPECT_FALSE(QFileInfo::exists(libraryPath() + ".2.bak"));
}

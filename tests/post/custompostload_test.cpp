// Its own process: the library is read once, when it is first used.
#include "custompostfixtures.h"

using namespace posttest;

TEST(CustomPostLoad, DefinitionsOfTheFileFollowTheBuiltIns)
{
    nameApplication();
    ASSERT_TRUE(writeAll(libraryPath(), R"([
        5,
        {"id": "custom_0000abcd", "name": "Shop Haas", "dialect": "Haas", "isBuiltIn": true,
         "lineNumberStart": 12.5, "lineNumberIncrement": 5, "fixtureSafeZ": "high", "extension": ".tap"},
        {"id": "builtin_haas", "name": "Shadow", "dialect": "Odd Control"}
    ])"));

    cam::CustomPostManager& library = cam::CustomPostManager::instance();
    const QList<cam::CustomPost> posts = library.getAllPosts();
    ASSERT_EQ(posts.size(), 8);
    EXPECT_EQ(idsOf(posts.mid(0, 5)), builtInIds());

    // A bare number is a definition with every field at its default.
    const cam::CustomPost& blank = posts[5];
    EXPECT_TRUE(blank.id.isEmpty());
    EXPECT_TRUE(blank.name.isEmpty());
    EXPECT_EQ(blank.dialect, "Fanuc");
    EXPECT_EQ(blank.extension, ".nc");

    const cam::CustomPost& haas = posts[6];
    EXPECT_EQ(haas.name, "Shop Haas");
    EXPECT_FALSE(haas.isBuiltIn);
    EXPECT_EQ(haas.lineNumberStart, 10);
    EXPECT_EQ(haas.lineNumberIncrement, 5);
    EXPECT_EQ(haas.fixtureSafeZ, 50.0);
    EXPECT_EQ(haas.extension, ".tap");

    // Any dialect text is kept as it stands; a built-in's id still finds the built-in.
    EXPECT_EQ(posts[7].dialect, "Odd Control");
    EXPECT_EQ(library.getPost("builtin_haas").name, "Haas CNC (VF / VM Series)");
    EXPECT_EQ(library.getPost("custom_0000abcd").name, "Shop Haas");

    // A readable file is rewritten without a copy aside.
    ASSERT_TRUE(library.deletePost("custom_0000abcd"));
    EXPECT_FALSE(QFileInfo::exists(libraryPath() + ".bak"));
    EXPECT_EQ(idsOf(library.getAllPosts()).mid(5), QStringList({"", "builtin_haas"}));
}

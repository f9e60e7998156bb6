/*
 * Runs the custom post library against its file on disk to fix what is stored, imported and
 * refused. The library is one shared instance that outlives each case, so the fixture empties the
 * user list and repairs the file first. Changes are checked in the list that the library returns
 * and in the JSON on disk, because a failed save must leave both as they were. Import adds to the
 * same list but gives the post a new identity.
 */
#include "custompostfixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace posttest;

namespace {

// Every case starts from an empty user list and a writable library file,
// whichever cases ran before it in this process.
class CustomPostLibrary : public ::testing::Test {
protected:
    // The file is repaired before the posts are deleted, since deletePost fails while the library
    // cannot be written. A failed ASSERT here makes GoogleTest skip the test body, so no case runs
    // on leftovers.
    void SetUp() override
    {
        nameApplication();
        restoreLibraryFile();
        for (const cam::CustomPost& post : library().getAllPosts()) {
            if (!post.isBuiltIn) {
                ASSERT_TRUE(library().deletePost(post.id));
            }
        }
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override { restoreLibraryFile(); }

    // Undoes what two of the cases leave at the path: a folder in place of the file, or a file
    // without write permission. A missing file needs nothing.
    static void restoreLibraryFile()
    {
        const QFileInfo info(libraryPath());
        if (info.isDir())
            QDir(libraryPath()).removeRecursively();
        else if (info.exists())
            QFile::setPermissions(libraryPath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    static cam::CustomPostManager& library() { return cam::CustomPostManager::instance(); }

    // The counter gives each file in a test its own name, post1.json, post2.json and so on. EXPECT
    // is used because a fatal ASSERT cannot stand in a function that returns a value.
    QString fileWith(const QByteArray& bytes)
    {
        const QString path = files.filePath(QStringLiteral("post%1.json").arg(++count));
        EXPECT_TRUE(writeAll(path, bytes));
        return path;
    }

    // Relies on the five built-ins coming first in the list, which the BuiltIns case checks; a
    // sixth one would show up here as a user post. With no user posts mid(5) gives an empty list.
    QList<cam::CustomPost> userPosts() const { return library().getAllPosts().mid(5); }

    QTemporaryDir files;
    int count = 0;
};

QJsonArray storedArray()
{
    return QJsonDocument::fromJson(readAll(libraryPath())).array();
}

} // namespace

TEST_F(CustomPostLibrary, BuiltIns)
{
    struct Row {
        const char* id;
        const char* name;
        const char* dialect;
        const char* extension;
        bool lineNumbers;
        bool toolChanges;
        double safeZ;
    };
    const Row rows[] = {
        {"builtin_fanuc", "Fanuc 0i / 31i (ISO Standard)", "Fanuc", ".nc", true, true, 50.0},
        {"builtin_siemens", "Siemens Sinumerik 828D / 840D", "Siemens840D", ".mpf", true, true, 50.0},
        {"builtin_haas", "Haas CNC (VF / VM Series)", "Haas", ".nc", true, true, 50.0},
        {"builtin_heidenhain", "Heidenhain (ISO / TNC)", "Heidenhain", ".h", true, true, 50.0},
        {"builtin_grbl", "GRBL / LinuxCNC / OpenBuilds", "Grbl", ".gcode", false, false, 20.0},
    };
    const QList<cam::CustomPost> posts = library().getAllPosts();
    ASSERT_EQ(posts.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const cam::CustomPost& post = posts[i];
        const Row& row = rows[i];
        EXPECT_EQ(post.id, row.id);
        EXPECT_EQ(post.name, row.name);
        EXPECT_EQ(post.dialect, row.dialect);
        EXPECT_EQ(post.extension, row.extension);
        EXPECT_EQ(post.outputLineNumbers, row.lineNumbers) << row.id;
        EXPECT_EQ(post.enableToolChanges, row.toolChanges) << row.id;
        EXPECT_EQ(post.fixtureSafeZ, row.safeZ) << row.id;
        EXPECT_TRUE(post.isBuiltIn);
        EXPECT_EQ(post.arcFormat, "CenterIJ");
        EXPECT_EQ(post.workCoordinate, "G54");
        // Literal backslash-n pairs, never line breaks.
        EXPECT_FALSE(post.headerGCode.contains('\n') || post.footerGCode.contains('\n')) << row.id;
    }
    EXPECT_EQ(posts[0].headerGCode, "%\\nO1000 (VORTAK FANUC PROGRAM)\\nG21 G17 G40 G49 G80 G90\\n");
    EXPECT_EQ(posts[2].footerGCode, "M09\\nM05\\nG91 G28 Z0.0\\nG28 Y0.0\\nG90\\nM30\\n%\\n");
    EXPECT_TRUE(posts[3].headerGCode.isEmpty());
    EXPECT_EQ(posts[4].footerGCode, "M5\\nM9\\nG90 G0 Z20.0\\nM2\\n");
}

TEST_F(CustomPostLibrary, RecordFromJson)
{
    const auto read = [](const char* json) {
        return cam::CustomPost::fromJson(QJsonDocument::fromJson(json).object());
    };
    // A value that is not a whole number within int falls back to the default of 10: 12.5 has a
    // fraction, "20" is text and 2147483648 is one past the largest int. The smallest int still
    // fits and is kept.
    EXPECT_EQ(read(R"({"lineNumberStart": 12.5})").lineNumberStart, 10);
    EXPECT_EQ(read(R"({"lineNumberStart": "20"})").lineNumberStart, 10);
    EXPECT_EQ(read(R"({"lineNumberStart": 2147483648})").lineNumberStart, 10);
    // Written as a subtraction because 2147483648 by itself does not fit an int.
    EXPECT_EQ(read(R"({"lineNumberStart": -2147483648})").lineNumberStart, -2147483647 - 1);
    EXPECT_EQ(read(R"({"lineNumberIncrement": 5})").lineNumberIncrement, 5);
    EXPECT_EQ(read(R"({"fixtureSafeZ": "high"})").fixtureSafeZ, 50.0);
    EXPECT_EQ(read(R"({"dwellSeconds": -3})").dwellSeconds, -3.0);
    EXPECT_EQ(read(R"({"dialect": 3})").dialect, "Fanuc");
    EXPECT_EQ(read(R"({"name": 3})").name, "");
    EXPECT_EQ(read(R"({"enableCoolant": 0})").enableCoolant, true);
    // The reader takes this flag as given; it is the import that clears it.
    EXPECT_EQ(read(R"({"isBuiltIn": true})").isBuiltIn, true);

    cam::CustomPost post;
    post.id = "custom_12345678";
    post.name = "Mill";
    post.dialect = "Grbl";
    post.lineNumberStart = 100;
    post.arcFormat = "RadiusR";
    post.dwellSeconds = 2.5;
    post.headerGCode = "G21\\nG90";
    const QJsonObject json = post.toJson();
    EXPECT_EQ(json.size(), 19);
    const cam::CustomPost back = cam::CustomPost::fromJson(json);
    // Comparing the JSON covers all 19 keys at once, so a field that is written but not read back
    // shows up here if it differs from its default.
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.headerGCode, "G21\\nG90");
}

TEST_F(CustomPostLibrary, AddReplaceAndDelete)
{
    cam::CustomPost post;
    post.name = "Mill A";
    // An empty id asks for a new post. The caller's object keeps its empty id, which is why adding
    // it again makes a second post instead of replacing the first.
    ASSERT_TRUE(library().addOrUpdatePost(post));
    post.name = "Mill B";
    ASSERT_TRUE(library().addOrUpdatePost(post));
    QList<cam::CustomPost> users = userPosts();
    ASSERT_EQ(users.size(), 2);
    EXPECT_TRUE(isUserId(users[0].id)) << users[0].id.toStdString();
    EXPECT_TRUE(isUserId(users[1].id));
    EXPECT_NE(users[0].id, users[1].id);

    // Replacing keeps the place in the list.
    cam::CustomPost changed = users[0];
    changed.name = "Mill A2";
    ASSERT_TRUE(library().addOrUpdatePost(changed));
    users = userPosts();
    EXPECT_EQ(users[0].name, "Mill A2");
    EXPECT_EQ(users[1].name, "Mill B");

    // The file holds the user list in order, every key, no built-in.
    const QJsonArray stored = storedArray();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].toObject().value("name").toString(), "Mill A2");
    EXPECT_EQ(stored[0].toObject().size(), 19);
    EXPECT_FALSE(stored[1].toObject().value("isBuiltIn").toBool());

    // Built-ins are read-only.
    cam::CustomPost builtIn = library().getPost("builtin_grbl");
    builtIn.name = "Mine";
    const QByteArray before = readAll(libraryPath());
    EXPECT_FALSE(library().addOrUpdatePost(builtIn));
    EXPECT_FALSE(library().deletePost("builtin_grbl"));
    EXPECT_FALSE(library().deletePost("custom_nothere"));
    EXPECT_EQ(readAll(libraryPath()), before);
    EXPECT_EQ(library().getPost("builtin_grbl").name, "GRBL / LinuxCNC / OpenBuilds");

    ASSERT_TRUE(library().deletePost(users[0].id));
    EXPECT_EQ(idsOf(userPosts()), QStringList({users[1].id}));
    EXPECT_EQ(storedArray().size(), 1);

    // Unknown ids, the empty one included, give the Fanuc built-in.
    EXPECT_EQ(library().getPost("custom_nothere").id, "builtin_fanuc");
    EXPECT_EQ(library().getPost("").id, "builtin_fanuc");
}

TEST_F(CustomPostLibrary, TemplateExportThenImport)
{
    const QString text = cam::CustomPostManager::exportTemplateJson();
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    // Two fewer than a stored post's 19 keys: the id and the built-in flag are left out, because
    // the library assigns them on import.
    EXPECT_EQ(object.size(), 17);
    EXPECT_FALSE(object.contains("id"));
    EXPECT_FALSE(object.contains("isBuiltIn"));
    EXPECT_EQ(object.value("headerGCode").toString(), "%\\nO1000 (CUSTOM PROGRAM)\\nG21 G17 G40 G49 G80 G90\\n");

    const QString path = fileWith(text.toUtf8());
    QString error;
    ASSERT_TRUE(cam::CustomPostManager::importPostFromFile(path, error)) << error.toStdString();
    // A second import of the same file adds another post with its own id; names need not be
    // unique.
    ASSERT_TRUE(cam::CustomPostManager::importPostFromFile(path, error));
    const QList<cam::CustomPost> users = userPosts();
    ASSERT_EQ(users.size(), 2);
    const cam::CustomPost& post = users[0];
    EXPECT_EQ(post.name, "Custom Machine Post");
    EXPECT_TRUE(isUserId(post.id)) << post.id.toStdString();
    EXPECT_NE(users[1].id, post.id);
    EXPECT_FALSE(post.isBuiltIn);
    EXPECT_EQ(post.dialect, "Fanuc");
    EXPECT_EQ(post.description, "Custom machine post processor configuration");
    EXPECT_EQ(post.footerGCode, "M09\\nM05\\nG91 G28 Z0.0\\nG28 Y0.0\\nG90\\nM30\\n%\\n");
    EXPECT_EQ(storedArray().size(), 2);
}

TEST_F(CustomPostLibrary, ImportTakesAFreshIdentity)
{
    QString error;
    // Keeping this id would make the post stand for a read-only built-in. The name keeps its outer
    // spaces, although a name of spaces alone is refused.
    const QString path =
        fileWith(R"({"id": "builtin_fanuc", "isBuiltIn": true, "name": "  Spaced  ", "dialect": "Siemens840D"})");
    ASSERT_TRUE(cam::CustomPostManager::importPostFromFile(path, error));
    const cam::CustomPost post = userPosts().value(0);
    EXPECT_TRUE(isUserId(post.id));
    EXPECT_FALSE(post.isBuiltIn);
    EXPECT_EQ(post.name, "  Spaced  ");

    // Without a dialect the post is a Fanuc one.
    ASSERT_TRUE(cam::CustomPostManager::importPostFromFile(fileWith(R"({"name": "Plain"})"), error));
    EXPECT_EQ(userPosts().value(1).dialect, "Fanuc");
}

TEST_F(CustomPostLibrary, ImportRefusals)
{
    // The expected wording is taken from Qt's own parser, so the test does not depend on its exact
    // text.
    QJsonParseError truncated;
    QJsonDocument::fromJson("{\"name\": ", &truncated);
    const QString missing = files.filePath("missing.json");
    struct Case {
        QString path;
        QString error;
    };
    const QByteArray before = readAll(libraryPath());
    // A JSON array parses without error but is no object, hence the odd "no error occurred".
    // Dialects must match exactly, so a lower-case spelling or an added space fails. A missing
    // dialect falls back to the default, but an empty one is refused, and a number is reported as
    // its text.
    const Case cases[] = {
        {missing, "Cannot open file: " + missing},
        {fileWith("[{\"name\": \"List\"}]"), "Invalid JSON syntax: no error occurred"},
        {fileWith("{\"name\": "), "Invalid JSON syntax: " + truncated.errorString()},
        {fileWith(R"({"name": "   "})"), "Missing required 'name' field in post configuration."},
        {fileWith(R"({"dialect": "Haas"})"), "Missing required 'name' field in post configuration."},
        {fileWith(R"({"name": 7})"), "Missing required 'name' field in post configuration."},
        {fileWith(R"({"name": "A", "dialect": "fanuc"})"), "Unsupported controller dialect: fanuc"},
        {fileWith(R"({"name": "A", "dialect": "Siemens 840D"})"), "Unsupported controller dialect: Siemens 840D"},
        {fileWith(R"({"name": "A", "dialect": ""})"), "Unsupported controller dialect: "},
        {fileWith(R"({"name": "A", "dialect": 2})"), "Unsupported controller dialect: 2"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(cam::CustomPostManager::importPostFromFile(c.path, error)) << c.path.toStdString();
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(userPosts().isEmpty());
    EXPECT_EQ(readAll(libraryPath()), before);
}

TEST_F(CustomPostLibrary, ReadOnlyLibraryFileIsNotReplaced)
{
    cam::CustomPost post;
    post.name = "Kept";
    ASSERT_TRUE(library().addOrUpdatePost(post));
    const cam::CustomPost kept = userPosts().value(0);
    const QByteArray before = readAll(libraryPath());
    // On Unix, swapping a new file in by rename needs write access to the folder only, so such a
    // save could get past this permission. The library has to refuse instead.
    ASSERT_TRUE(QFile::setPermissions(libraryPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    // post still has an empty id, so this is an add; the update, the delete and the import below
    // cover the other ways to change the list.
    post.name = "New";
    EXPECT_FALSE(library().addOrUpdatePost(post));
    cam::CustomPost renamed = kept;
    renamed.name = "Renamed";
    EXPECT_FALSE(library().addOrUpdatePost(renamed));
    EXPECT_FALSE(library().deletePost(kept.id));
    QString error;
    EXPECT_FALSE(cam::CustomPostManager::importPostFromFile(fileWith(R"({"name": "Imported"})"), error));
    EXPECT_EQ(error, "Cannot write the custom post library: " + libraryPath());

    // Nothing changed, in memory or on disk.
    const QList<cam::CustomPost> users = userPosts();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].toJson(), kept.toJson());
    EXPECT_EQ(readAll(libraryPath()), before);
}

TEST_F(CustomPostLibrary, LibraryPathTakenByAFolder)
{
    // The old file has to go first, because a folder cannot be created where a file has the same
    // name. TearDown removes the folder again.
    QFile::remove(libraryPath());
    ASSERT_TRUE(QDir().mkpath(libraryPath()));
    cam::CustomPost post;
    post.name = "Nowhere";
    EXPECT_FALSE(library().addOrUpdatePost(post));
    EXPECT_TRUE(userPosts().isEmpty());
}

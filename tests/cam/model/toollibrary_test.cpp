/*
 * Tests where ToolLibrary::load finds its tools, how save writes them, and how lookups behave
 * while the store changes. load("tools.json") turns to the user's own file first, then to a
 * complete library in the working folder, and last to the built-in catalogue of 151 tools. Results
 * are compared by tool ids and often by the exact bytes on disk, so both a lost tool and an
 * unwanted rewrite show up. The tests share one library object, and emptyLibrary() gives a new
 * start inside a test.
 */
#include "cam/model/toollibrary.h"

#include "tests/cam/model/tool_library_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <thread>
#include <vector>

using namespace cam;
using lumora_test::ToolLibraryFixture;

namespace {

QStringList ids(const QList<std::shared_ptr<Tool>>& tools)
{
    QStringList result;
    for (const auto& tool : tools)
        result.append(tool->id);
    return result;
}

// `count` tools written compactly and with a leading "type" key, which is not
// the writer's layout, so a rewrite shows in the bytes.
QByteArray compactToolArray(int count, QStringList* idsOut = nullptr)
{
    QByteArray text = "[";
    for (int i = 0; i < count; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (idsOut)
            idsOut->append(id);
        if (i > 0)
            text += ",";
        // %2 appears twice, so i = 12 gives type 1, name T13 and number 13; i % 11 walks through
        // the types 0 to 10.
        text += QString(R"({"type":%1,"name":"T%2","id":"%3","number":%2})")
                    .arg(i % 11).arg(i + 1).arg(id).toUtf8();
    }
    return text + "]";
}

// Builds the expected bytes from the tools in memory, so a comparison with the file covers its
// fields, key order and indentation at once.
QByteArray writerLayout(const QList<std::shared_ptr<Tool>>& tools)
{
    QJsonArray array;
    for (const auto& tool : tools)
        array.append(tool->toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace

class ToolLibraryTest : public ToolLibraryFixture {};

TEST_F(ToolLibraryTest, FirstStartLoadsTheCatalogueAndWritesTheUserFile)
{
    library().load("tools.json");

    const auto& tools = library().getTools();
    ASSERT_EQ(tools.size(), 151);
    // The counts per type add up to 151, so a tool added to the catalogue changes both checks.
    QMap<int, int> perType;
    for (const auto& tool : tools)
        ++perType[static_cast<int>(tool->type)];
    const QMap<int, int> expected = {{0, 13}, {1, 11}, {2, 19}, {3, 7}, {4, 25}, {5, 13},
        {6, 18}, {7, 10}, {8, 8}, {9, 9}, {10, 18}};
    EXPECT_EQ(perType, expected);

    const QString userFile = writableToolLibraryPath();
    const QByteArray text = readFile(userFile);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text, writerLayout(tools));
    // Indented by four spaces, keys of each object in ascending order.
    EXPECT_TRUE(text.startsWith("[\n    {\n        \"diameter\""));
    // Eight spaces are the depth of a tool's own keys, and the text is cut at the first closing
    // brace to look at one tool only.
    const QRegularExpression keyLine(R"re(^        "(\w+)":)re", QRegularExpression::MultilineOption);
    QStringList firstObjectKeys;
    auto it = keyLine.globalMatch(QString::fromUtf8(text.left(text.indexOf("}"))));
    while (it.hasNext())
        firstObjectKeys.append(it.next().captured(1));
    QStringList sorted = firstObjectKeys;
    sorted.sort();
    EXPECT_EQ(firstObjectKeys.size(), 15);
    EXPECT_EQ(firstObjectKeys, sorted);

    const QStringList firstIds = ids(tools);
    // The second load has the file just written to read, and the same ids must come back.
    emptyLibrary();
    library().load("tools.json");
    EXPECT_EQ(ids(library().getTools()), firstIds);
    EXPECT_TRUE(QFileInfo::exists(userFile));
    EXPECT_FALSE(QFileInfo::exists(userFile + ".bad"));
}

// Twenty-five tools count as complete, and such a file is saved again on load. The compact input
// makes that visible, while the ids and their order must survive the rewrite.
TEST_F(ToolLibraryTest, CompleteUserFileIsRewrittenInTheWritersLayout)
{
    QStringList written;
    const QString userFile = writableToolLibraryPath();
    writeFile(userFile, compactToolArray(25, &written));

    library().load("tools.json");

    EXPECT_EQ(ids(library().getTools()), written);
    const QByteArray text = readFile(userFile);
    EXPECT_EQ(text, writerLayout(library().getTools()));
    const auto back = parseToolsFromJsonData(text);
    EXPECT_EQ(ids(back), written);
}

// Five tools are too few for a rewrite, yet the user's own file still wins, and it must stay byte
// for byte the same.
TEST_F(ToolLibraryTest, SmallUserFileIsKeptAsItIs)
{
    QStringList written;
    const QString userFile = writableToolLibraryPath();
    const QByteArray small = compactToolArray(5, &written);
    writeFile(userFile, small);
    // A complete library elsewhere must not win over the user's own file.
    writeFile(workDir.filePath("tools.json"), compactToolArray(30));

    library().load("tools.json");

    EXPECT_EQ(ids(library().getTools()), written);
    EXPECT_EQ(readFile(userFile), small);
}

TEST_F(ToolLibraryTest, UnreadableUserFileIsKeptAsBadBeforeTheCatalogueReplacesIt)
{
    const QString userFile = writableToolLibraryPath();
    // Broken text, an object in place of an array, and an array with no usable element are treated
    // alike: none yields a tool.
    const QByteArray cases[] = {"this is not json {", R"({"type":0})", R"([1, "x", {"name":"no type"}])"};
    QStringList backups = {userFile + ".bad", userFile + ".bad.1", userFile + ".bad.2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].toStdString());
        // Only the library is emptied between rounds. The earlier backups stay, so each round has
        // to find the next free name and may not overwrite one.
        emptyLibrary();
        lumora_test::capturedWarnings().clear();
        writeFile(userFile, cases[i]);

        library().load("tools.json");

        EXPECT_EQ(library().getTools().size(), 151);
        EXPECT_EQ(readFile(backups[i]), cases[i]);
        EXPECT_EQ(parseToolsFromJsonData(readFile(userFile)).size(), 151);
        EXPECT_TRUE(warned(backups[i]));
    }

    // Saving elsewhere leaves the unreadable file where it is.
    QDir(userDir).removeRecursively();
    writeFile(userFile, "broken");
    const QString elsewhere = workDir.filePath("other/tools.json");
    // The catalogue goes to the other path, so the user file is not overwritten and needs no
    // backup.
    library().load(elsewhere);
    EXPECT_EQ(library().getTools().size(), 151);
    EXPECT_EQ(readFile(userFile), QByteArray("broken"));
    EXPECT_FALSE(QFileInfo::exists(userFile + ".bad"));
    EXPECT_EQ(parseToolsFromJsonData(readFile(elsewhere)).size(), 151);

    // An empty array holds nothing worth keeping.
    QDir(userDir).removeRecursively();
    writeFile(userFile, "[]");
    library().load("tools.json");
    EXPECT_EQ(library().getTools().size(), 151);
    EXPECT_FALSE(QFileInfo::exists(userFile + ".bad"));
}

TEST_F(ToolLibraryTest, WorkingFolderLibraryIsUsedOnlyWhenComplete)
{
    QStringList written;
    writeFile(workDir.filePath("tools.json"), compactToolArray(25, &written));
    library().load("tools.json");
    EXPECT_EQ(ids(library().getTools()), written);
    EXPECT_EQ(ids(parseToolsFromJsonData(readFile(writableToolLibraryPath()))), written);

    emptyLibrary();
    // The first half saved 25 tools as the user file; left there, it would win over the working
    // folder.
    QDir(userDir).removeRecursively();
    writeFile(workDir.filePath("tools.json"), compactToolArray(8));
    library().load("tools.json");
    EXPECT_EQ(library().getTools().size(), 151);
}

TEST_F(ToolLibraryTest, ParsingSkipsElementsWithoutTypeAndKeepsUnknownTypes)
{
    // A missing type drops the element, but an odd one does not: 42 gives a plain Tool that keeps
    // the number, and the text "4" gives an end mill, not the tool of type 4.
    const auto tools = parseToolsFromJsonData(
        R"([{"name":"no type"}, 7, {"type":42,"tipAngle":5}, {"type":"4"}, {"type":5}])");
    ASSERT_EQ(tools.size(), 3);
    EXPECT_EQ(static_cast<int>(tools[0]->type), 42);
    // typeid is needed here, because a cast to Tool would also succeed for a derived class.
    EXPECT_EQ(typeid(*tools[0]), typeid(Tool));
    EXPECT_TRUE(std::dynamic_pointer_cast<EndMill>(tools[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<SpotDrill>(tools[2]));

    // Wrong shape, broken text and no text all give an empty list, so a caller cannot tell them
    // apart by the result.
    EXPECT_TRUE(parseToolsFromJsonData(R"({"type":0})").isEmpty());
    EXPECT_TRUE(parseToolsFromJsonData("[{").isEmpty());
    EXPECT_TRUE(parseToolsFromJsonData("").isEmpty());
}

TEST_F(ToolLibraryTest, SaveIsAtomicAndReportsFailure)
{
    library().addTool(createTool(ToolType::Drill));
    library().addTool(createTool(ToolType::Tap));

    ASSERT_TRUE(library().save("tools.json"));
    EXPECT_EQ(parseToolsFromJsonData(readFile(writableToolLibraryPath())).size(), 2);

    // Any other text is a path of its own, even one ending in "tools.json".
    const QString elsewhere = workDir.filePath("sub/dir/tools.json");
    ASSERT_TRUE(library().save(elsewhere));
    EXPECT_EQ(parseToolsFromJsonData(readFile(elsewhere)).size(), 2);
    // No temporary file may remain beside the saved one.
    EXPECT_EQ(QDir(workDir.filePath("sub/dir")).entryList(QDir::Files), QStringList{"tools.json"});

    // A folder that cannot be created: nothing written, the old file intact.
    writeFile(workDir.filePath("blocker"), "file");
    EXPECT_FALSE(library().save(workDir.filePath("blocker/tools.json")));
    EXPECT_TRUE(warned(QString("Could not save tool library to file: \"%1\"")
                           .arg(workDir.filePath("blocker/tools.json"))));
    EXPECT_EQ(readFile(workDir.filePath("blocker")), QByteArray("file"));
}

TEST_F(ToolLibraryTest, ProjectToolsComeFirstInLookups)
{
    auto libraryTool = createTool(ToolType::EndMill);
    // The copy keeps the id, which lets the two compete in lookups.
    auto projectTool = copyTool(*libraryTool);
    projectTool->name = "project copy";
    library().addTool(libraryTool);
    library().registerActiveTool(projectTool);

    EXPECT_EQ(library().getTool(libraryTool->id), projectTool);
    library().unregisterActiveTool(libraryTool->id);
    EXPECT_EQ(library().getTool(libraryTool->id), libraryTool);
    EXPECT_EQ(library().getTool(libraryTool->id.toUpper()), nullptr);
    EXPECT_EQ(library().getTool("missing"), nullptr);

    library().registerActiveTool(projectTool);
    library().clearActiveTools();
    EXPECT_EQ(library().getTool(libraryTool->id), libraryTool);

    // A duplicate id: two entries, the first found, both removed.
    auto twin = copyTool(*libraryTool);
    library().addTool(twin);
    EXPECT_EQ(library().getTools().size(), 2);
    EXPECT_EQ(library().getTool(libraryTool->id), libraryTool);
    library().removeTool(libraryTool->id);
    EXPECT_TRUE(library().getTools().isEmpty());

    library().addTool(nullptr);
    library().registerActiveTool(nullptr);
    EXPECT_TRUE(library().getTools().isEmpty());
    EXPECT_EQ(library().getTool(QString()), nullptr);
}

// Four workers look up tools that stay in the library the whole time, while this thread adds,
// registers and removes others. A lookup must find the right id at every moment, so a single miss
// fails the test.
TEST_F(ToolLibraryTest, LookupsFromWorkerThreadsWhileTheGuiThreadChangesTheStore)
{
    std::vector<std::shared_ptr<Tool>> fixed;
    for (int i = 0; i < 50; ++i) {
        fixed.push_back(createTool(static_cast<ToolType>(i % 11)));
        library().addTool(fixed.back());
    }
    // Shares its id with fixed[7], so that lookup may return either copy; the workers therefore
    // compare ids and not pointers.
    const auto project = copyTool(*fixed[7]);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> lookups{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // w is captured by value because the loop changes it while the threads run.
        workers.emplace_back([&, w] {
            for (int i = w; !stop.load(); ++i) {
                const auto& wanted = fixed[i % fixed.size()];
                const auto found = library().getTool(wanted->id);
                if (!found || found->id != wanted->id)
                    ++wrong;
                ++lookups;
            }
        });
    }

    for (int round = 0; round < 2000; ++round) {
        auto extra = createTool(ToolType::Drill);
        library().addTool(extra);
        library().registerActiveTool(project);
        library().registerActiveTool(extra);
        library().unregisterActiveTool(project->id);
        library().removeTool(extra->id);
        if (round % 100 == 0)
            library().clearActiveTools();
    }
    stop = true;
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(wrong.load(), 0);
    // Guards against a pass in which no lookup ran at all.
    EXPECT_GT(lookups.load(), 0);
    EXPECT_EQ(library().getTools().size(), 50);
}

TEST_F(ToolLibraryTest, RestoringTheCatalogueKeepsItsIdsAndSaves)
{
    library().addTool(createTool(ToolType::EndMill));
    // An active tool is not part of the library and must survive the reset.
    auto project = createTool(ToolType::Tap);
    library().registerActiveTool(project);

    EXPECT_TRUE(library().resetToDefaultCatalog());
    const QStringList first = ids(library().getTools());
    ASSERT_EQ(first.size(), 151);
    EXPECT_EQ(ids(parseToolsFromJsonData(readFile(writableToolLibraryPath()))), first);
    EXPECT_EQ(library().getTool(project->id), project);

    // Ids belong to the catalogue and are not made anew, so a second reset gives the same list.
    library().resetToDefaultCatalog();
    EXPECT_EQ(ids(library().getTools()), first);

    // A library file that cannot be written: the catalogue is in memory only.
    QFile::remove(writableToolLibraryPath());
    // A folder in the place of the file makes the write fail.
    ASSERT_TRUE(QDir().mkpath(writableToolLibraryPath()));
    // Taking one tool out first lets the count of 151 below prove that the catalogue was restored
    // in memory.
    library().removeTool(first.first());
    EXPECT_FALSE(library().resetToDefaultCatalog());
    EXPECT_EQ(library().getTools().size(), 151);
    QDir().rmdir(writableToolLibraryPath());
}

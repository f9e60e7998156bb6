/*
 * Checks how programs are posted, from the default settings and block numbering to whole programs
 * in five dialects. Single-post tests build a post from a config and compare the text it returns,
 * while the factory tests pick the post by dialect value and the facade test writes real files.
 * Tools come from the config's own list, or from the process-wide tool library when that list is
 * empty, so the lookup test has to take out what it puts in. Modal state and the block counter
 * live in a post, which is why a fresh one is built for each setting under test.
 */
#include "postfixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include "cam/model/toollibrary.h"
#include "post/grbldialect.h"
#include "post/haasdialect.h"
#include "post/heidenhaindialect.h"
#include "post/postfactory.h"
#include "post/siemensdialect.h"

using namespace posttest;

namespace {

// The id differs from those of the fixture tools, so a lookup that finds it can only have gone to
// the library.
std::shared_ptr<cam::Tool> numberedToolForLibrary()
{
    auto tool = flatTool();
    tool->id = "library-only";
    return tool;
}

} // namespace

// Other tests lean on these values: the facade test expects N10, O1000 and the program name, and
// its last part needs the empty tool list.
TEST(PostConfig, Defaults)
{
    const cam::PostConfig c;
    EXPECT_TRUE(c.documentTools.isEmpty());
    EXPECT_EQ(c.dialect, cam::MachineDialect::Fanuc);
    EXPECT_TRUE(c.outputLineNumbers);
    EXPECT_EQ(c.lineNumberStart, 10);
    EXPECT_EQ(c.lineNumberIncrement, 10);
    EXPECT_EQ(c.programNumber, 1000);
    EXPECT_EQ(c.programName, "VORTAK PROGRAM");
    EXPECT_EQ(c.arcFormat, 0);
    EXPECT_TRUE(c.enableArcFilter);
    EXPECT_DOUBLE_EQ(c.arcTolerance, 0.008);
    EXPECT_TRUE(c.enableCoolant);
    EXPECT_TRUE(c.enableToolChanges);
    EXPECT_TRUE(c.optionalStop);
    EXPECT_FALSE(c.enableSpindleDwell);
    EXPECT_DOUBLE_EQ(c.dwellSeconds, 1.0);
    EXPECT_DOUBLE_EQ(c.maxFeedRate, 10000.0);
    EXPECT_EQ(c.workCoordinate, "G54");
    EXPECT_DOUBLE_EQ(c.fixtureSafeZ, 50.0);
    EXPECT_TRUE(c.outputToolList);
}

// Blank blocks give an empty string and use up no number, so the first real block is still N10
// after two blank calls.
TEST(PostCore, BlockNumbering)
{
    cam::PostConfig config;
    OpenFanucPost post(config);
    EXPECT_EQ(post.nextBlock(""), "");
    EXPECT_EQ(post.nextBlock(" \t "), "");
    EXPECT_EQ(post.nextBlock("  G90 \t"), "N10 G90\n");
    // A comment neither carries nor uses a number.
    EXPECT_EQ(post.formatComment("NOTE"), "(NOTE)\n");
    EXPECT_EQ(post.nextBlock("G91"), "N20 G91\n");

    config.outputLineNumbers = false;
    OpenFanucPost plain(config);
    EXPECT_EQ(plain.nextBlock(" G90 "), "G90\n");

    config.outputLineNumbers = true;
    config.lineNumberStart = 100;
    config.lineNumberIncrement = 5;
    OpenFanucPost stepped(config);
    EXPECT_EQ(stepped.nextBlock("A"), "N100 A\n");
    EXPECT_EQ(stepped.nextBlock("B"), "N105 B\n");
    EXPECT_EQ(stepped.nextBlock("C"), "N110 C\n");
}

// The library is a singleton that outlives this test. The checks are EXPECTs, which carry on after
// a failure, so the removal at the end is still reached; a failing ASSERT would return early and
// leave the tool behind for later tests.
TEST(PostCore, ToolLookup)
{
    auto libraryTool = numberedToolForLibrary();
    cam::ToolLibrary::instance().addTool(libraryTool);

    cam::PostConfig config;
    OpenFanucPost noProjectTools(config);
    EXPECT_EQ(noProjectTools.resolveTool("library-only"), libraryTool);

    // A project with tools never borrows from the library.
    config.documentTools = {flatTool()};
    OpenFanucPost withProjectTools(config);
    EXPECT_EQ(withProjectTools.resolveTool("library-only"), nullptr);

    // Same id twice: the first wins; ids are case-sensitive.
    auto twin = flatTool();
    // The right side is built before the assignment, so the old entry 0 becomes entry 1, behind a
    // null that the lookup must step over. The comparison is by pointer, which tells the first
    // tool from its twin with equal contents.
    config.documentTools = {nullptr, config.documentTools[0], twin};
    OpenFanucPost twins(config);
    EXPECT_EQ(twins.resolveTool("tool-flat-10"), config.documentTools[1]);
    EXPECT_EQ(twins.resolveTool("TOOL-FLAT-10"), nullptr);

    cam::ToolLibrary::instance().removeTool("library-only");
}

TEST(PostFactory, DialectsAndNames)
{
    const cam::PostConfig config = referenceConfig();
    // Takes a plain int so that 7, the unknown value, goes through the same path as the others.
    auto made = [&](int value) {
        return cam::PostProcessorFactory::create(static_cast<cam::MachineDialect>(value), config);
    };
    // Each family gets its own post; unknown values fall back to Fanuc.
    EXPECT_NE(dynamic_cast<cam::FanucPostProcessor*>(made(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<cam::HaasPostProcessor*>(made(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<cam::SiemensPostProcessor*>(made(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<cam::HeidenhainPostProcessor*>(made(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<cam::GrblPostProcessor*>(made(4).get()), nullptr);
    EXPECT_NE(dynamic_cast<cam::FanucPostProcessor*>(made(7).get()), nullptr);
    const std::pair<int, const char*> names[] = {{0, "Fanuc (ISO Standard)"},     {1, "Haas CNC"},
                                                 {2, "Siemens Sinumerik 840D"},  {3, "Heidenhain (ISO)"},
                                                 {4, "GRBL / LinuxCNC / Router"}, {7, "Fanuc (ISO Standard)"}};
    for (const auto& [value, name] : names) {
        const auto dialect = static_cast<cam::MachineDialect>(value);
        EXPECT_EQ(cam::PostProcessorFactory::dialectToString(dialect), name);
        // 7 borrows Fanuc's name, and that name leads back to 0, so the round trip cannot hold for
        // it.
        if (value != 7) {
            EXPECT_EQ(cam::PostProcessorFactory::stringToDialect(name), dialect) << name;
        }
    }
    // Matching ignores case and finds a name inside longer text. With "Siemens or Haas" Haas wins
    // although it stands second, so the order of the tests decides and not the order in the text.
    const std::pair<const char*, cam::MachineDialect> texts[] = {
        {"haas cnc", cam::MachineDialect::Haas},         {"Siemens840D", cam::MachineDialect::Siemens},
        {"Grbl", cam::MachineDialect::Grbl},             {"linuxcnc", cam::MachineDialect::Grbl},
        {"Mazak", cam::MachineDialect::Fanuc},           {"Siemens or Haas", cam::MachineDialect::Haas},
        {"Fanuc", cam::MachineDialect::Fanuc},
    };
    for (const auto& [text, dialect] : texts)
        EXPECT_EQ(cam::PostProcessorFactory::stringToDialect(text), dialect) << text;
    EXPECT_EQ(cam::PostProcessorFactory::getAvailableDialects(),
              QList<cam::MachineDialect>({cam::MachineDialect::Fanuc, cam::MachineDialect::Haas,
                                          cam::MachineDialect::Siemens, cam::MachineDialect::Heidenhain,
                                          cam::MachineDialect::Grbl}));
}

TEST(PostFacade, EveryCallStartsAfresh)
{
    QTemporaryDir dir;
    cam::PostProcessor facade(referenceConfig());
    const OperationList ops{contourOperation(), drillOperation()};
    ASSERT_TRUE(facade.generate(ops, dir.filePath("a.nc")));
    // The same facade posts twice. A block counter carried over from the first run would make b.nc
    // start at a number other than N10.
    ASSERT_TRUE(facade.generate(ops, dir.filePath("b.nc")));
    QFile a(dir.filePath("a.nc"));
    QFile b(dir.filePath("b.nc"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray first = a.readAll();
    EXPECT_TRUE(first.startsWith("%\nN10 O1000 (VORTAK PROGRAM)\n"));
    EXPECT_EQ(first, b.readAll());

    facade.setDialect(cam::MachineDialect::Siemens);
    EXPECT_EQ(facade.config().dialect, cam::MachineDialect::Siemens);
    // Replaces the whole config, so the project tools go along with the Siemens choice.
    facade.setConfig(cam::PostConfig());
    EXPECT_EQ(facade.config().dialect, cam::MachineDialect::Fanuc);
    // Default settings have no project tools, and the library none of these.
    EXPECT_FALSE(facade.generate(ops, dir.filePath("c.nc")));
    EXPECT_FALSE(QFile::exists(dir.filePath("c.nc")));
}

TEST(PostCore, WorkOffsetWordOfEveryPositioningDialect)
{
    // The setting is upper-cased and stripped of white space, inside the word too: "g5\t7" becomes
    // G57. A blank one falls back to G54.
    const struct {
        const char* setting;
        const char* word;
    } cases[] = {{"G54", "G54"}, {" g55 ", "G55"}, {"  ", "G54"}, {"G56\r\n", "G56"}, {"g5\t7", "G57"}};
    for (const auto dialect : {cam::MachineDialect::Fanuc, cam::MachineDialect::Haas, cam::MachineDialect::Siemens}) {
        for (const auto& c : cases) {
            cam::PostConfig config = referenceConfig();
            config.workCoordinate = QString::fromLatin1(c.setting);
            const QString text = cam::PostProcessorFactory::create(dialect, config)->formatToolChange("tool-flat-10");
            // The space in front and the X word behind pin the offset as a whole word within its
            // block.
            const QString expected = QStringLiteral(" %1 X0.000 Y0.000").arg(QLatin1String(c.word));
            EXPECT_TRUE(text.contains(expected)) << int(dialect) << " '" << c.setting << "': " << text.toStdString();
        }
    }
}

TEST(PostFactory, UnknownDialectPostsAsFanucProgramStopIncluded)
{
    cam::PostConfig config = referenceConfig();
    config.dialect = static_cast<cam::MachineDialect>(7);
    auto stop = contourOperation();
    stop->programStopBefore = true;
    const QString fallback = cam::PostProcessorFactory::create(config.dialect, config)->generateGCode({stop});
    config.dialect = cam::MachineDialect::Fanuc;
    const QString fanuc = cam::PostProcessorFactory::create(config.dialect, config)->generateGCode({stop});
    // Makes sure the stop is there at all, since two programs both lacking it would also compare
    // equal. blocksOf keeps numbered lines only, which leaves the date comment out of the
    // comparison.
    EXPECT_TRUE(blocksOf(fallback).contains("M00"));
    EXPECT_EQ(blocksOf(fallback), blocksOf(fanuc));
}

// A value that prints as zero prints as zero in every word of every dialect:
// positions, arc centres, the drill cycle's R and peck, never "-0.000".
TEST(PostCore, NoDialectWritesANegativeZero)
{
    // Matches "-0.000" but not "-0.004": the lookahead refuses a digit or a point after the match,
    // so the pattern cannot back off to "-0.00" or "-0" and accept a real negative value.
    static const QRegularExpression negativeZero(QStringLiteral("-0\\.?0*(?![0-9.])"));
    for (const auto dialect : {cam::MachineDialect::Fanuc, cam::MachineDialect::Haas, cam::MachineDialect::Siemens,
                               cam::MachineDialect::Heidenhain, cam::MachineDialect::Grbl}) {
        // -0.0004 loses its digits when rounded to three places but keeps its sign, and -0.0
        // carries a sign from the start.
        for (const double v : {-0.0004, -0.0, 1e-12, -1e-12}) {
            auto contour = contourOperation();
            // The arc is a half circle from (10, 0) to (30, 0) about (20, v), so its centre offset
            // in Y is v itself; the feed after it moves in Y by v alone.
            contour->toolpath = {rapid(v, v, 50),      rapid(v, v, 5),           plunge(v, v, v),
                                 feed(10, 0, v),       arc(30, 0, v, 20, v, true), feed(30, v, v),
                                 rapid(30, v, 50)};
            auto drill = drillOperation();
            drill->holePoints = {geom::Point(v, v, 0), geom::Point(10, v, 0)};
            drill->retractHeight = v;
            drill->topOfStock = v;
            drill->toolpath = {rapid(v, v, 50), feed(v, v, -12), rapid(v, v, 50)};
            cam::PostConfig config = referenceConfig();
            config.dialect = dialect;
            const QString text = cam::PostProcessorFactory::create(dialect, config)->generateGCode({contour, drill});
            const QString where = QStringLiteral("dialect %1, value %2").arg(int(dialect)).arg(v);
            for (const QString& line : text.split('\n'))
                EXPECT_FALSE(negativeZero.match(line).hasMatch()) << where.toStdString() << ": " << line.toStdString();
            // Without these two checks a post that left the zero words out, or wrote nothing,
            // would pass the search above.
            EXPECT_TRUE(text.contains(QStringLiteral("X0.000"))) << where.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Y0.000"))) << where.toStdString();
        }
    }
}

/*
 * Checks how a list of operations becomes a whole NC program: which lists are refused and in which
 * words, where tool changes and stops fall, when chords turn into arcs, and what ends up on disk.
 * Two routes are tested. generateGCode returns the text or throws std::runtime_error, which
 * refusal() turns into one comparable string, while generate writes a file and reports a refusal
 * as false. Tests start from the fixtures' operations and config and alter the few fields they are
 * about.
 */
#include "postfixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

#include "cam/generation2d/mill2dheights.h"
#include "cam/generation2d/toolpathtransform.h"
#include "cam/model/testrelease.h"
#include "post/postfactory.h"

using namespace posttest;

namespace {

// Posts through the Fanuc class whatever config.dialect says. Only std::runtime_error is turned
// into text; an unrelated exception type escapes and fails the test.
std::string refusal(const OperationList& ops, const cam::PostConfig& config = referenceConfig())
{
    cam::FanucPostProcessor post(config);
    try {
        post.generateGCode(ops);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(posted)";
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("(unreadable)");
    return file.readAll();
}

// A run of chords at one Z along a circle of radius 20 about the origin.
std::vector<ToolpathMove> chordRun()
{
    std::vector<ToolpathMove> moves{rapid(20, 0, 50), rapid(20, 0, 5), plunge(20, 0, -2)};
    // Steps of 7.5 degrees, 180 / 24, counter-clockwise from (20, 0): i = 12 gives (0, 20) and i =
    // 24 gives (-20, 0), half a circle.
    for (int i = 1; i <= 24; ++i) {
        const double a = i * M_PI / 24.0;
        moves.push_back(feed(20 * std::cos(a), 20 * std::sin(a), -2));
    }
    moves.push_back(rapid(-20, 0, 50));
    return moves;
}

// Finds the two-digit words only. A dialect that writes G2 or G3 is not seen here, so
// OperationsAreNotChanged searches for those forms itself.
bool hasArcBlock(const QString& text)
{
    for (const QString& block : blocksOf(text)) {
        if (block.contains("G02") || block.contains("G03"))
            return true;
    }
    return false;
}

} // namespace

TEST(ProgramAssembly, RefusalTexts)
{
    struct Case {
        const char* what;
        std::function<OperationList()> ops;
        std::string text;
    };
    const Case cases[] = {
        {"null entry", [] { return OperationList{contourOperation(), nullptr}; },
         "Post request contains a missing operation."},
        {"flowcut", [] {
             // Tool, clean flag and path are all set, which leaves the operation type as the
             // reason for the refusal. The good contour ahead of it shows that one bad entry stops
             // the whole program.
             auto flowcut = std::make_shared<cam::FlowcutOperation>();
             flowcut->toolId = "tool-flat-10";
             flowcut->isDirty = false;
             flowcut->toolpath = {rapid(0, 0, 50)};
             return OperationList{contourOperation(), flowcut};
         },
         cam::testReleaseUnavailableMessage().toStdString()},
        {"legacy z-level", [] {
             auto zlevel = std::make_shared<cam::ZLevelProfileOperation>();
             zlevel->toolId = "tool-flat-10";
             zlevel->zLevelEngineVersion = 3;
             zlevel->isDirty = false;
             zlevel->toolpath = {rapid(0, 0, 50)};
             return OperationList{zlevel};
         },
         "Legacy Z-Level path must be regenerated before NC export."},
        {"dirty", [] {
             // Second in the list and renamed, so the message has to name the dirty operation and
             // not the first one.
             auto op = contourOperation();
             op->name = "Contour 2";
             op->isDirty = true;
             return OperationList{contourOperation(), op};
         },
         "Operation 'Contour 2' has no current toolpath. Regenerate before posting."},
        {"empty toolpath", [] {
             auto op = drillOperation();
             op->toolpath.clear();
             return OperationList{op};
         },
         "Operation 'Drill 1' has no current toolpath. Regenerate before posting."},
        {"unknown tool", [] { return OperationList{contourOperation("missing")}; },
         "Post requires a valid numbered part tool for every generated operation; T0 is not allowed."},
        {"contour area", [] {
             auto area = std::make_shared<cam::ContourAreaOperation>();
             area->toolId = "tool-flat-10";
             area->contourAreaEngineVersion = 6;
             area->areaGeneratedSignature = "abc";
             area->isDirty = false;
             area->toolpath = {rapid(0, 0, 50)};
             return OperationList{area};
         },
         "Contour Area tool, geometry, assembly or path has changed. Regenerate before NC export."},
        {"heights out of order", [] {
             auto op = contourOperation();
             op->retractHeight = 60.0;
             return OperationList{op};
         },
         // The height check's own text passes through unchanged.
         [] {
             // Runs once while the table is built and takes the expected text from the height
             // check itself, so rewording that check needs no change here. Should the check accept
             // these heights, the fallback text makes the row fail.
             auto op = contourOperation();
             op->retractHeight = 60.0;
             try {
                 cam::validateMill2DHeights(*op, *flatTool());
             } catch (const std::runtime_error& e) {
                 return std::string(e.what());
             }
             return std::string("(not refused by the height check)");
         }()},
        {"relative height moved", [] {
             auto op = contourOperation();
             op->zReferenceModes[cam::ZRefClearance] = 2;
             op->zReferenceOffsets[cam::ZRefClearance] = 40.0; // 40 above a top of 0, stored 50
             return OperationList{op};
         },
         "Z reference geometry changed after generation. Regenerate the operation before posting."},
        {"transform", [] {
             auto transform = std::make_shared<cam::TransformOperation>();
             // The copy is put in by hand, without a call to cam::transform::generate and with no
             // source listed.
             transform->generatedOperations = {contourOperation()};
             // Refused before the flowcut that follows it.
             auto flowcut = std::make_shared<cam::FlowcutOperation>();
             return OperationList{transform, flowcut};
         },
         "Toolpath Transform source has changed. Regenerate before posting."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.ops()), c.text) << c.what;
}

TEST(ProgramAssembly, ToolNumbers)
{
    cam::PostConfig config = referenceConfig();
    config.documentTools[0]->number = 0;
    EXPECT_EQ(refusal({contourOperation()}, config),
              "Post requires a valid numbered part tool for every generated operation; T0 is not allowed.");

    config = referenceConfig();
    // Two tools share T3, but the clash counts only when the program uses both: the last check
    // keeps this config and still posts, because two contours need a single tool.
    config.documentTools[0]->number = 3;
    config.documentTools[1]->number = 3;
    EXPECT_EQ(refusal({contourOperation(), drillOperation()}, config),
              "Different part tools share the same tool number. Assign unique T numbers before posting.");
    // One tool on two operations is fine.
    EXPECT_EQ(refusal({contourOperation(), contourOperation()}, config), "(posted)");
}

TEST(ProgramAssembly, ProgramStopNeedsFanucOrHaas)
{
    for (const auto dialect : {cam::MachineDialect::Siemens, cam::MachineDialect::Heidenhain, cam::MachineDialect::Grbl}) {
        cam::PostConfig config = referenceConfig();
        // Only the config names the other dialect; refusal() still posts with the Fanuc class, so
        // the check goes by config.dialect.
        config.dialect = dialect;
        auto first = contourOperation();
        // The flag puts the stop after the operation that carries it. The calls below place it
        // first and last, so it is refused between operations and at the end alike.
        first->programStopBefore = true;
        EXPECT_EQ(refusal({first, drillOperation()}, config),
                  "M00 after operation is currently supported only by Fanuc and Haas posts.");
        EXPECT_EQ(refusal({drillOperation(), first}, config),
                  "M00 after operation is currently supported only by Fanuc and Haas posts.");
    }
}

TEST(ProgramAssembly, EmptyListGivesHeaderAndFooter)
{
    cam::PostConfig config = referenceConfig();
    config.outputToolList = true;
    cam::FanucPostProcessor post(config);
    const QString text = post.generateGCode({});
    EXPECT_FALSE(text.contains("TOOL LIST"));
    // Coolant, spindle and homing blocks are written even without a tool change. Homing switches
    // to G91, so G90 has to follow it.
    EXPECT_EQ(blocksOf(text), QStringList({"O1000 (VORTAK PROGRAM)", "G21 (METRIC)", "G90 (ABSOLUTE)", "G17 (XY PLANE)",
                                           "G94 (FEED PER MIN)", "G40 G49 G80 (SAFETY)", "M09", "M05", "G28 G91 Z0.",
                                           "G28 Y0.", "G90", "M30"}));
}

TEST(ProgramAssembly, ToolChangeBoundaries)
{
    auto countOf = [](const QString& text, const char* word) { return blocksOf(text).filter(word).size(); };
    // One object posts every program in this test. If it remembered the last tool between calls, a
    // program starting with the same tool would lose its M06 and the counts would drop.
    cam::FanucPostProcessor post(referenceConfig());

    // Same tool twice: one tool change.
    EXPECT_EQ(countOf(post.generateGCode({contourOperation(), contourOperation()}), "M06"), 1);

    // Forced on the first: a second full change; forced on the last: nothing more.
    auto forced = contourOperation();
    forced->forceToolChange = true;
    // The flag acts on the boundary after its operation. Two operations have one such boundary, so
    // the count is 1 + 1 with the flag on the first and 1 with it on the last.
    EXPECT_EQ(countOf(post.generateGCode({forced, contourOperation()}), "M06"), 2);
    EXPECT_EQ(countOf(post.generateGCode({contourOperation(), forced}), "M06"), 1);

    // A stop after the first: the second tool change carries M01 and M00, same tool or not.
    auto stop = contourOperation();
    stop->programStopBefore = true;
    const QStringList blocks = blocksOf(post.generateGCode({stop, contourOperation()}));
    const int second = blocks.lastIndexOf("T1 M06");
    // Guards the window below, which starts six blocks before the change; it also ends the test
    // when nothing was found and second is -1.
    ASSERT_GT(second, 6);
    EXPECT_EQ(blocks.mid(second - 6, 7), QStringList({"M09", "M05", "G28 G91 Z0.", "G90", "M01", "M00", "T1 M06"}));
}

TEST(ProgramAssembly, StopAfterLastOperationComesBeforeTheFooter)
{
    cam::PostConfig config = referenceConfig();
    config.dialect = cam::MachineDialect::Haas;
    auto stop = drillOperation();
    stop->programStopBefore = true;
    auto post = cam::PostProcessorFactory::create(config.dialect, config);
    const QStringList blocks = blocksOf(post->generateGCode({contourOperation(), stop}));
    const int end = blocks.indexOf("M30");
    ASSERT_GE(end, 11);
    // The stop brings its own shutdown and a bare M00, without the M01 seen at a tool change. The
    // footer then repeats the shutdown in full, homing Z with G00 in the block.
    EXPECT_EQ(blocks.mid(end - 11, 12),
              QStringList({"G00 Z50.000", "M09", "M05", "G28 G91 Z0.", "G90", "M00", "M09", "M05",
                           "G00 G28 G91 Z0.", "G28 Y0.", "G90", "M30"}));
}

TEST(ProgramAssembly, ArcPreparation)
{
    cam::PostConfig config = referenceConfig();
    cam::FanucPostProcessor post(config);

    auto contour = contourOperation();
    contour->toolpath = chordRun();
    EXPECT_TRUE(hasArcBlock(post.generateGCode({contour})));

    // Dense 3D toolpaths keep their chords.
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    cavity->toolId = "tool-flat-10";
    cavity->isDirty = false;
    cavity->toolpath = chordRun();
    const QString cavityText = post.generateGCode({cavity});
    EXPECT_FALSE(hasArcBlock(cavityText));
    // The 24 chords must still be there; without this, a program that lost its moves would pass
    // the check for no arcs.
    EXPECT_GE(blocksOf(cavityText).size(), 24);

    // A zero tolerance falls back to the default one, so arcs still come.
    config.arcTolerance = 0.0;
    cam::FanucPostProcessor zeroTolerance(config);
    EXPECT_TRUE(hasArcBlock(zeroTolerance.generateGCode({contour})));

    // Filter off: chords stay chords.
    config.enableArcFilter = false;
    // arcTolerance is still 0 from the step above, so this also shows that the switch wins over
    // the fallback tolerance.
    cam::FanucPostProcessor unfiltered(config);
    EXPECT_FALSE(hasArcBlock(unfiltered.generateGCode({contour})));
}

TEST(ProgramAssembly, NoArcsFormatWritesNoArcs)
{
    cam::PostConfig config = referenceConfig();
    config.arcFormat = 2;
    QTemporaryDir dir;
    const QString path = dir.filePath("part.nc");
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    cavity->toolId = "tool-flat-10";
    cavity->isDirty = false;
    // A true arc move, half a circle from (10, 0) to (-10, 0) about the origin. Leaving chords
    // unfitted is therefore not enough: arcs already in a path must be written another way too.
    cavity->toolpath = {rapid(10, 0, 5), arc(-10, 0, 5, 0, 0, false)};
    ASSERT_TRUE(cam::PostProcessor(config).generate({contourOperation(), cavity}, path));
    const QString text = QString::fromUtf8(readAll(path));
    EXPECT_FALSE(hasArcBlock(text));
    // Shows that a real program was read, since the marker for an unreadable file has no arcs
    // either.
    EXPECT_TRUE(text.contains("(CONTOUR 1)"));
}

TEST(ProgramAssembly, OperationsAreNotChanged)
{
    // Arc fitting and the height check work beside the operation, for every
    // dialect: its moves and heights stay as generated.
    auto contour = contourOperation();
    contour->toolpath = chordRun();
    // The depth is tied to the top of stock: 0 - 2 gives the stored depth of -2, so the reference
    // check finds nothing moved and the post goes through.
    contour->zReferenceModes[cam::ZRefDepth] = 2;
    contour->zReferenceOffsets[cam::ZRefDepth] = -2.0;
    const std::vector<ToolpathMove> moves = contour->toolpath;
    for (int dialect = 0; dialect <= 4; ++dialect) {
        SCOPED_TRACE(dialect);
        cam::PostConfig config = referenceConfig();
        config.dialect = static_cast<cam::MachineDialect>(dialect);
        const QString text = cam::PostProcessorFactory::create(config.dialect, config)->generateGCode({contour});
        // Proves that arcs reached the output, since unchanged moves would mean little otherwise.
        // The line break and the space keep G21 or G28 from passing as G2.
        EXPECT_TRUE(hasArcBlock(text) || text.contains(QLatin1String("\nG2 ")) || text.contains(QLatin1String("\nG3 ")));
        ASSERT_EQ(contour->toolpath.size(), moves.size());
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const ToolpathMove& m = contour->toolpath[i];
            EXPECT_TRUE(m.position.x == moves[i].position.x && m.position.y == moves[i].position.y &&
                        m.position.z == moves[i].position.z && m.isArc == moves[i].isArc &&
                        m.rapid == moves[i].rapid && m.isPlunge == moves[i].isPlunge)
                << i;
        }
        EXPECT_EQ(contour->depth, -2.0);
        EXPECT_EQ(contour->topOfStock, 0.0);
    }
}

TEST(GCodeFile, WritesTheProgramAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("part.nc");
    cam::FanucPostProcessor post(referenceConfig());
    const OperationList ops{contourOperation(), drillOperation()};
    // The file must match the text that the same object gives for the same list. The folder
    // listing includes hidden files, so a leftover temporary file with a leading dot would show
    // up.
    ASSERT_TRUE(post.generate(ops, path));
    expectProgram(QString::fromUtf8(readAll(path)), linesOf(post.generateGCode(ops)));
    // Nothing but the program is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"part.nc"}));
}

TEST(GCodeFile, FileHoldsTheProgramTextAsUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("part.nc");
    auto contour = contourOperation();
    // Names come out in upper case, and that has to reach beyond ASCII: ü becomes Ü, while Ø is
    // kept.
    contour->name = QStringLiteral("Kontur \u00d810 \u00fcber Nut");
    for (int dialect = 0; dialect <= 4; ++dialect) {
        SCOPED_TRACE(dialect);
        cam::PostConfig config = referenceConfig();
        config.dialect = static_cast<cam::MachineDialect>(dialect);
        const auto post = cam::PostProcessorFactory::create(config.dialect, config);
        ASSERT_TRUE(post->generate({contour}, path));
        const QString text = post->generateGCode({contour});
        EXPECT_TRUE(text.contains(QStringLiteral("\u00d810 \u00dcBER")));
        expectProgram(QString::fromUtf8(readAll(path)), linesOf(text));
    }
}

TEST(GCodeFile, RefusedPostLeavesTheFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("part.nc");
    {
        // The block closes the file before posting, so the old program is flushed to disk and no
        // open handle gets in the way of a replacement.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("previous program\r\n");
    }
    auto dirty = contourOperation();
    dirty->isDirty = true;
    cam::FanucPostProcessor post(referenceConfig());
    EXPECT_FALSE(post.generate({dirty}, path));
    EXPECT_EQ(readAll(path), QByteArray("previous program\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"part.nc"}));

    auto arcComp = contourOperation();
    // This refusal comes from a move, not from the state of the operation. Index 5 follows two
    // rapids, a plunge and two feeds.
    arcComp->toolpath[5].compStart = true; // the arc
    EXPECT_FALSE(post.generate({arcComp}, path));
    EXPECT_EQ(readAll(path), QByteArray("previous program\r\n"));
}

TEST(GCodeFile, MissingFolderCreatesNothing)
{
    QTemporaryDir dir;
    // The folder is not made here, and generate must fail without making it or leaving a temporary
    // file behind.
    const QString path = dir.filePath("missing/part.nc");
    cam::FanucPostProcessor post(referenceConfig());
    EXPECT_FALSE(post.generate({contourOperation()}, path));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(ProgramAssembly, TransformCopiesPostWhileTheirSourcesAreUnchanged)
{
    auto drill = drillOperation();
    // The transform refers to its source by id, so the drill needs one before transformSources is
    // filled.
    drill->id = QStringLiteral("drill-source");
    auto transform = std::make_shared<cam::TransformOperation>();
    transform->transformSources = {drill->id};
    transform->translateMethod = 1;
    transform->transformDelta = geom::Point(50, 0, 0);
    // The list shares the operations by pointer, so the later change to drill is seen through ops
    // as well.
    const OperationList ops{drill, transform};
    cam::transform::generate(*transform, ops);
    ASSERT_FALSE(transform->generatedOperations.empty());

    EXPECT_EQ(refusal(ops), "(posted)");

    // A change that reaches the program, with the source's moves untouched.
    drill->dwellSeconds = 0.5;
    EXPECT_EQ(refusal(ops), "Toolpath Transform source has changed. Regenerate before posting.");
}

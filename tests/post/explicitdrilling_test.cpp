// Siemens and Heidenhain controls do not run the Fanuc canned cycles: their
// drilling is written as the moves each cycle stands for.
#include "dialectfixtures.h"

#include "cam/generation2d/drillgenerator.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace posttest;

namespace {

// One hole at (5, 5): R 25, initial 50, bottom -12.
std::shared_ptr<cam::DrillOperation> oneHole(int cycleType)
{
    auto op = drillOperation();
    op->holePoints = {geom::Point(5, 5, 0)};
    op->cycleType = cycleType;
    op->peckAmount = 20.0;
    op->dwellSeconds = 0.25;
    return op;
}

// The blocks of the operation's body, without their numbers.
QStringList drillBlocks(cam::MachineDialect dialect, const std::shared_ptr<cam::Operation>& op)
{
    cam::PostConfig config = referenceConfig();
    config.dialect = dialect;
    const QString body = cam::PostProcessorFactory::create(dialect, config)->formatOperation(op);
    EXPECT_TRUE(body.startsWith(QStringLiteral("\n; ") + op->name.toUpper() + "\n")) << body.toStdString();
    return wordsOf(body);
}

} // namespace

TEST(ExplicitDrilling, EachCycleAsItsMoves)
{
    struct Case {
        int cycle;
        bool clearanceReturn;
        QStringList moves; // after the approach "G00 X5.000 Y5.000", "G00 Z50.000"
    };
    const Case cases[] = {
        {0, false, {"G00 Z25.000", "G01 Z-12.000 F100.0", "G00 Z25.000", "G00 Z50.000"}},
        {0, true, {"G00 Z25.000", "G01 Z-12.000 F100.0", "G00 Z50.000"}},
        {1, false, {"G00 Z25.000", "G01 Z-12.000 F100.0", "DWELL0.250", "G00 Z25.000", "G00 Z50.000"}},
        // Deep hole: out to R after each peck, back in at rapid to just above the bottom.
        {2, false,
         {"G00 Z25.000", "G01 Z5.000 F100.0", "G00 Z25.000", "G00 Z5.500", "G01 Z-12.000 F100.0", "G00 Z25.000",
          "G00 Z50.000"}},
        // Chip breaking: a short back-off after each peck.
        {3, true,
         {"G00 Z25.000", "G01 Z5.000 F100.0", "G00 Z5.500", "G01 Z-12.000 F100.0", "G00 Z50.000"}},
        // Boring: fed out as it was fed in.
        {5, false, {"G00 Z25.000", "G01 Z-12.000 F100.0", "G01 Z25.000 F100.0", "G00 Z50.000"}},
        // Unknown cycles drill plainly, as the Fanuc post writes G81 for them.
        {9, false, {"G00 Z25.000", "G01 Z-12.000 F100.0", "G00 Z25.000", "G00 Z50.000"}},
    };
    const std::pair<cam::MachineDialect, const char*> dialects[] = {{cam::MachineDialect::Siemens, "G4 F"},
                                                                     {cam::MachineDialect::Heidenhain, "G04 F"}};
    for (const auto& [dialect, dwell] : dialects) {
        for (const Case& c : cases) {
            auto op = oneHole(c.cycle);
            op->useClearanceReturn = c.clearanceReturn;
            QStringList expected = {"G00 X5.000 Y5.000", "G00 Z50.000"};
            for (const QString& move : c.moves)
                expected << QString(move).replace("DWELL", dwell);
            EXPECT_EQ(drillBlocks(dialect, op), expected) << "cycle " << c.cycle << " " << dwell;
        }
    }
}

TEST(ExplicitDrilling, DwellDefaultsToOneSecond)
{
    auto op = oneHole(1);
    op->dwellSeconds = 0.0;
    EXPECT_TRUE(drillBlocks(cam::MachineDialect::Siemens, op).contains("G4 F1.000"));
}

TEST(ExplicitDrilling, SafeHeightsAndTipCompensation)
{
    // R at the top of stock moves to 2 above it, and the initial height 20 above R.
    auto op = oneHole(0);
    op->retractHeight = 0.0;
    op->clearanceHeight = 1.0;
    op->useTipComp = true;
    op->breakthrough = -1.0;
    const QStringList blocks = drillBlocks(cam::MachineDialect::Heidenhain, op);
    ASSERT_EQ(blocks.size(), 6);
    EXPECT_EQ(blocks[1], "G00 Z22.000");
    EXPECT_EQ(blocks[2], "G00 Z2.000");
    // Tip compensation of a 6.8 mm drill at 118 degrees, 2.043 mm, plus 1 mm breakthrough.
    EXPECT_TRUE(blocks[3].startsWith("G01 Z-15.04")) << blocks[3].toStdString();
}

TEST(ExplicitDrilling, DrillHeightCheckStillApplies)
{
    for (const auto dialect : {cam::MachineDialect::Siemens, cam::MachineDialect::Heidenhain}) {
        auto op = oneHole(2);
        op->depth = 0.0; // not below the top of stock
        cam::PostConfig config = referenceConfig();
        config.dialect = dialect;
        try {
            cam::PostProcessorFactory::create(dialect, config)->formatOperation(op);
            ADD_FAILURE() << "posted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Drill post: absolute Depth must be below Top of Stock. Regenerate after "
                                   "correcting the parameters.");
        }
    }
}

TEST(ExplicitDrilling, PeckCountIsLimited)
{
    for (const int cycle : {2, 3}) {
        auto op = oneHole(cycle);
        op->name = "Deep %1"; // a name is put in as it stands
        op->peckAmount = 0.02;
        op->depth = -300.0;
        cam::PostConfig config = referenceConfig();
        config.dialect = cam::MachineDialect::Siemens;
        try {
            cam::PostProcessorFactory::create(config.dialect, config)->formatOperation(op);
            ADD_FAILURE() << "posted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Operation 'Deep %1' would need more than 10000 pecks per hole. "
                                   "Increase the peck amount.");
        }
        // 325 mm in pecks of 0.05 mm is within the limit.
        op->peckAmount = 0.05;
        EXPECT_NO_THROW(cam::PostProcessorFactory::create(config.dialect, config)->formatOperation(op));
    }
}

TEST(ExplicitDrilling, TappingIsRefused)
{
    for (const auto dialect : {cam::MachineDialect::Siemens, cam::MachineDialect::Heidenhain}) {
        for (const bool perRev : {false, true}) {
            auto op = oneHole(4);
            op->name = "Tap M8";
            op->tapFeedPerRev = perRev;
            cam::PostConfig config = referenceConfig();
            config.dialect = dialect;
            try {
                postFor(dialect, config, {contourOperation(), op});
                ADD_FAILURE() << "posted";
            } catch (const std::runtime_error& e) {
                EXPECT_TRUE(QString(e.what()).startsWith("Operation 'Tap M8' is a tapping cycle")) << e.what();
            }
            // Nothing is written either.
            EXPECT_FALSE(cam::PostProcessor(config).generate({op}, QDir::temp().filePath("lumora-tap.nc")));
            EXPECT_FALSE(QFile::exists(QDir::temp().filePath("lumora-tap.nc")));
        }
    }
}

TEST(ExplicitDrilling, HolesFromGeometryAndToolpathFallback)
{
    // Without stored holes the circle centres of the geometry are drilled.
    auto op = oneHole(0);
    op->holePoints.clear();
    op->geometry = {geom::Circle(geom::Point(7, 8, 0), 3.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0))};
    EXPECT_EQ(drillBlocks(cam::MachineDialect::Siemens, op).front(), "G00 X7.000 Y8.000");

    // Without any holes the toolpath is posted as it is.
    op->geometry.clear();
    op->toolpath = {rapid(1, 2, 50), feed(1, 2, -3), rapid(1, 2, 50)};
    EXPECT_EQ(drillBlocks(cam::MachineDialect::Siemens, op),
              QStringList({"G00 X1.000 Y2.000 Z50.000", "G01 Z-3.000 F300.0", "G00 Z50.000"}));
}

TEST(ExplicitDrilling, PecksWhereTheCannedCycleAndTheToolpathPeck)
{
    // Q 3 with R 2 above a top of 0, down to -12: a control running the
    // Fanuc G83 block pecks from R, and so do the Siemens moves and the
    // drill toolpath.
    auto op = drillOperation();
    op->holePoints = {geom::Point(10, 10, 0)};
    op->retractHeight = 2.0;
    const std::vector<double> pecks = {-1, -4, -7, -10, -12};

    cam::PostConfig config = referenceConfig();
    const QString fanuc = cam::PostProcessorFactory::create(cam::MachineDialect::Fanuc, config)->formatOperation(op);
    static const QRegularExpression cycle(QStringLiteral("G83 X\\S+ Y\\S+ Z(\\S+) R(\\S+) Q(\\S+) "));
    const QRegularExpressionMatch words = cycle.match(fanuc);
    ASSERT_TRUE(words.hasMatch()) << fanuc.toStdString();
    const double bottom = words.captured(1).toDouble(), r = words.captured(2).toDouble(),
                 q = words.captured(3).toDouble();
    std::vector<double> controlPecks;
    for (double z = r - q; z > bottom; z -= q)
        controlPecks.push_back(z);
    controlPecks.push_back(bottom);
    EXPECT_EQ(controlPecks, pecks);

    std::vector<double> siemensPecks;
    for (const QString& block : drillBlocks(cam::MachineDialect::Siemens, op)) {
        if (block.startsWith("G01 Z"))
            siemensPecks.push_back(block.mid(5, block.indexOf(' ', 5) - 5).toDouble());
    }
    EXPECT_EQ(siemensPecks, pecks);

    // The toolpath's pecks: each plunge deeper than any before it.
    cam::DrillGenerator::generate(op, drillTool());
    std::vector<double> toolpathPecks;
    double reached = 1e9;
    for (const cam::ToolpathMove& m : op->toolpath) {
        if (m.isPlunge && m.position.z < reached) {
            reached = m.position.z;
            toolpathPecks.push_back(reached);
        }
    }
    EXPECT_EQ(toolpathPecks, pecks);
}

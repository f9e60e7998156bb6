#include "postfixtures.h"

#include <cmath>

#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/pocketgenerator.h"
#include "post/postfactory.h"
#include "post/postverification.h"
#include "services/verification_summary.h"

using namespace posttest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// What the post dialog shows as the estimated cycle time of a program.
double estimatedSeconds(const OperationList& ops, const cam::PostConfig& config)
{
    const auto machine = cam::verificationMachine(config.dialect);
    const auto paths = cam::verificationToolpaths(ops, config.documentTools, config, &machine);
    const auto setup = cam::verificationSetup(paths, config.fixtureSafeZ, std::nullopt, &machine);
    return vortak::simulation::VerificationSummaryEngine::verify(paths, setup, machine, nullptr).estimatedCycleTime;
}

QString posted(const OperationList& ops, const cam::PostConfig& config)
{
    return cam::PostProcessorFactory::create(config.dialect, config)->generateGCode(ops);
}

// The time the feed moves of a program take, read from its text: each at
// the F it runs at, lines by their length, arcs by their sweep (a full turn
// when they end where they began), a canned cycle from R to its Z at every
// hole, and back out again for boring and tapping.
double feedSeconds(const QString& program)
{
    static const QRegularExpression word(QStringLiteral("([A-Z])(-?[0-9]*\\.?[0-9]*)"));
    static const QRegularExpression comment(QStringLiteral("\\([^)]*\\)|;.*$"));
    double x = 0, y = 0, z = 0, f = 0, r = 0, bottom = 0;
    int motion = 0;
    int cycle = 0;
    double seconds = 0;
    for (QString line : program.split('\n')) {
        line.remove(comment);
        if (line.contains("G28") || line.startsWith('%') || line.startsWith('O'))
            continue;
        QHash<QChar, double> v;
        QList<int> g;
        for (auto it = word.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            const QChar letter = m.captured(1)[0];
            if (letter == 'G')
                g.append(m.captured(2).toInt());
            else
                v.insert(letter, m.captured(2).toDouble());
        }
        for (int code : g) {
            if (code <= 3) {
                motion = code;
                cycle = 0;
            } else if (code == 80) {
                cycle = 0;
            } else if (code == 73 || (code >= 81 && code <= 85)) {
                cycle = code;
            }
        }
        f = v.value('F', f);
        r = v.value('R', r);
        const double nx = v.value('X', x), ny = v.value('Y', y), nz = v.value('Z', z);
        if (cycle) {
            bottom = v.value('Z', bottom);
            if (v.contains('X') || v.contains('Y'))
                seconds += (r - bottom) * (cycle == 84 || cycle == 85 ? 2 : 1) / f * 60.0;
            x = nx;
            y = ny;
            continue;
        }
        if (!(v.contains('X') || v.contains('Y') || v.contains('Z')))
            continue;
        if (motion == 1)
            seconds += std::sqrt((nx - x) * (nx - x) + (ny - y) * (ny - y) + (nz - z) * (nz - z)) / f * 60.0;
        if (motion >= 2) {
            const double cx = x + v.value('I'), cy = y + v.value('J');
            const double a0 = std::atan2(y - cy, x - cx), a1 = std::atan2(ny - cy, nx - cx);
            double sweep = motion == 2 ? a0 - a1 : a1 - a0;
            while (sweep <= 1e-9)
                sweep += 2 * kPi;
            seconds += std::hypot(std::hypot(x - cx, y - cy) * sweep, nz - z) / f * 60.0;
        }
        x = nx;
        y = ny;
        z = nz;
    }
    return seconds;
}

std::shared_ptr<cam::EndMill> mill6()
{
    auto tool = std::make_shared<cam::EndMill>();
    tool->id = "mill-6";
    tool->name = "End Mill 6";
    tool->number = 1;
    tool->diameter = 6.0;
    tool->spindleSpeed = 9000.0;
    tool->feedRate = 915.0;
    tool->plungeRate = 460.0;
    return tool;
}

geom::GeometryChain rectangle60x40()
{
    const geom::Point corners[] = {{0, 0, 0}, {60, 0, 0}, {60, 40, 0}, {0, 40, 0}};
    geom::GeometryChain chain;
    for (int i = 0; i < 4; ++i)
        chain.elements.emplace_back().entity = geom::Line(corners[i], corners[(i + 1) % 4]);
    chain.isClosed = true;
    return chain;
}

geom::GeometryChain island(double radius)
{
    geom::GeometryChain chain;
    chain.elements.emplace_back().entity =
        geom::Circle(geom::Point(30, 20, 0), radius, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    chain.isClosed = true;
    return chain;
}

std::shared_ptr<cam::PocketOperation> pocket(const QString& name, double stepover, double islandRadius)
{
    auto op = std::make_shared<cam::PocketOperation>();
    op->name = name;
    op->chains = {rectangle60x40()};
    if (islandRadius > 0)
        op->chains.push_back(island(islandRadius));
    op->toolId = "mill-6";
    op->stepoverPercentage = stepover;
    op->depth = -3.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 2.0;
    cam::PocketGenerator::generate(op, mill6());
    op->isDirty = false;
    return op;
}

// The 60 x 40 part: its outline, a pocket, a pocket round an r8 island and
// four holes, with the 6 mm mill and the 6.8 drill.
OperationList part60x40()
{
    auto contour = std::make_shared<cam::ContourOperation>();
    contour->name = "Contour";
    contour->chains = {rectangle60x40()};
    contour->toolId = "mill-6";
    contour->depth = -3.0;
    cam::ContourGenerator::generate(contour, mill6());
    contour->isDirty = false;

    auto drill = std::make_shared<cam::DrillOperation>();
    drill->name = "Drill";
    drill->holePoints = {geom::Point(8, 8, 0), geom::Point(52, 8, 0), geom::Point(52, 32, 0), geom::Point(8, 32, 0)};
    drill->toolId = "tool-drill-68";
    drill->depth = -10.0;
    drill->cycleType = 2;
    drill->peckAmount = 3.0;
    cam::DrillGenerator::generate(drill, drillTool());
    drill->isDirty = false;
    return {contour, pocket("Pocket", 60.0, 0.0), pocket("Pocket 70", 70.0, 8.0), drill};
}

} // namespace

// Each move is timed as it is posted: at the feed it is written with (a
// helix at the plunge feed), arcs along their sweep, rapids at the machine's
// rates, split where the post splits them; a canned cycle feeds from R.
TEST(CycleTime, KnownProgramTakesItsExactTime)
{
    auto contour = contourOperation();
    ToolpathMove helix = arc(40, 10, -4, 30, 10, false);
    helix.isHelix = true;
    contour->toolpath = {rapid(0, 0, 50),
                         rapid(0, 0, 5),
                         plunge(10, 0, -2),                // diagonal
                         feed(30, 0, -2),
                         arc(40, 10, -2, 30, 10, true),    // three quarters
                         arc(40, 10, -2, 30, 10, false),   // a full turn
                         helix,                            // a full turn 2 mm down
                         rapid(0, 0, 50)};                 // diagonal, up
    auto drill = drillOperation();
    drill->cycleType = 0; // G81 from R 25 to -12 at the plunge rate, 100
    const double arcs = (15 * kPi + 20 * kPi) / 600 * 60 + std::hypot(20 * kPi, 2.0) / 200 * 60;
    struct Case {
        cam::MachineDialect dialect;
        OperationList ops;
        double seconds;
    };
    const Case cases[] = {
        // Z rapids at 18000 mm/min, X and Y at 24000; the diagonal plunge
        // across at the cutting feed, then down; the rapid up, then across.
        {cam::MachineDialect::Fanuc, {contour},
         45.0 / 18000 * 60 + 10.0 / 600 * 60 + 7.0 / 200 * 60 + 20.0 / 600 * 60 + arcs + 54.0 / 18000 * 60
             + 40.0 / 24000 * 60},
        // Three holes: down to R, 37 mm fed, back to R, across; up at the end.
        {cam::MachineDialect::Fanuc, {drill},
         3 * 37.0 / 100 * 60 + (25.0 + 3 * 37 + 25) / 18000 * 60 + (20.0 + 15) / 24000 * 60},
        // The router's Z rapids at 2000 mm/min, X and Y at 5000; nothing split.
        {cam::MachineDialect::Grbl, {contour},
         45.0 / 2000 * 60 + std::hypot(10.0, 7.0) / 200 * 60 + 20.0 / 600 * 60 + arcs + 54.0 / 2000 * 60},
    };
    for (const Case& c : cases) {
        cam::PostConfig config = referenceConfig();
        config.dialect = c.dialect;
        SCOPED_TRACE(cam::PostProcessorFactory::dialectToString(c.dialect).toStdString() + " "
                     + c.ops.front()->name.toStdString());
        EXPECT_NEAR(estimatedSeconds(c.ops, config), c.seconds, 1e-9);
    }
}

// The estimate is never shorter than the feed moves of the program it is
// shown for, whatever moves the generators make.
TEST(CycleTime, EstimateCoversThePostedFeedMoves)
{
    cam::PostConfig config;
    config.documentTools = {mill6(), drillTool()};
    struct Case {
        const char* name;
        cam::MachineDialect dialect;
        OperationList ops;
    };
    const OperationList part = part60x40();
    const Case cases[] = {
        {"the 60 x 40 part", cam::MachineDialect::Fanuc, part},
        {"the 60 x 40 part", cam::MachineDialect::Grbl, part},
        {"a pocket round an r10 island", cam::MachineDialect::Fanuc, {pocket("Island", 70.0, 10.0)}},
    };
    for (const Case& c : cases) {
        config.dialect = c.dialect;
        SCOPED_TRACE(std::string(c.name) + " for "
                     + cam::PostProcessorFactory::dialectToString(c.dialect).toStdString());
        // The text's coordinates are rounded to 0.001 mm.
        EXPECT_GE(estimatedSeconds(c.ops, config), feedSeconds(posted(c.ops, config)) * (1 - 1e-6));
    }
}

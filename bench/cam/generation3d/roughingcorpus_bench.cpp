// Every body with faces of Debian's occt-misc (STEP, IGES and BRep) through
// Cavity Mill, Rest Mill, Z-Level, Contour Area and Flowline with a 6 mm flat
// and a 6 mm ball, as a shop would set up a first try: the stock the body's
// exact box grown by 2 mm on every side, Top of Stock its top, Depth the
// body's bottom, step-down 2 mm, no allowances. Rest Mill (flat only) follows
// a flat cavity that left walls 0.5 / floors 0.2, replayed as the program
// does. Contour Area runs twice: as a new operation comes (steep and
// shallow passes), and as shallow parallel passes only, 2 mm apart
// ("area-shallow"). Each run gets its own process and time limit; every
// successful run is checked for gouges by dropping the cutter onto a fine
// triangulation of the body, and the table gives per strategy and cutter the
// runs that worked, were refused (most frequent messages), ran out of time or
// cut into the body, and the widest nick.
//
// Every successful run also reports how it enters the material: its straight
// feed descents (those starting more than 1 mm over the top of stock fed
// through air), their share of the feed time (915 mm/min cutting, 460
// plunge and helix, as the posts time them), and the rapids that run into
// material the run has not cut, walked in program order over a height field
// of the stock block less the run's own feed moves (Rest Mill's after the
// Cavity Mill it follows), sampled every 0.1 mm or coarser on large bodies.
// Over the same height field it reports the share of the feed time in feed
// moves going down (straight, helix or ramp) whose cutter meets no material,
// and the straight feeds down that go more than 2 mm through air before
// their cutter can meet material.
//
//   roughingcorpus_bench [--timeout S] [--check-timeout S] [--jobs N]
//                        [--memory-mb M] [--deflection D] [--only TEXT]
//                        [--strategies cavity,rest,zlevel,area,area-shallow,flowline]
//                        [--cutters flat,ball] [--zlevel-threads N]
//
// Defaults: 120 s per generation, 600 s per check, 1 job, 3072 MB per run,
// deflection 0.002 mm. The data folder is LUMORA_OCCT_DATA (or the
// LUMORA_OCCT_DATA environment variable).
#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/generation3d/contourareagenerator.h"
#include "cam/generation3d/flowlinegenerator.h"
#include "cam/generation3d/restmillgenerator.h"
#include "cam/generation3d/zlevelgenerator.h"
#include "bench/support/partcheck.h"
#include "cam/model/toollibrary.h"
#include "tests/support/cutfield.h"
#include "tests/support/feeddescents.h"
#include "tests/support/gougecheck.h"

#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Settings {
    double timeout = 120.0;
    double checkTimeout = 600.0;
    int jobs = 1;
    long memoryMb = 3072;
    double deflection = 0.002;
    std::string only;
    std::vector<std::string> strategies{"cavity", "rest", "zlevel", "area", "area-shallow", "flowline"};
    std::vector<std::string> cutters{"flat", "ball"};
    std::string data;
    int zlevelThreads = 0; // Z-Level's own threads; 0: one per core
};

struct Case {
    std::string file; // relative to the data folder
    std::string strategy;
    std::string cutter;
};

// What a run reports; the child prints it as tagged lines.
struct Outcome {
    std::string status = "crash"; // ok, refused, timeout, crash, check-timeout
    std::string message;
    double seconds = 0.0;
    double checkSeconds = 0.0;
    std::size_t moves = 0;
    bool checked = false;
    gougecheck::Summary gouge;
    bool measured = false;
    feeddescents::Figures motion;
    bool walked = false;
    cutfield::Rapids rapids;
    cutfield::AirDescents air;
    double cell = 0.0;
    double walkSeconds = 0.0;
    partcheck::Verdict part;
};

// --- The run itself (in the child) -------------------------------------------

TopoDS_Shape load(const std::string& path)
{
    TopoDS_Shape shape;
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext == ".step" || ext == ".stp") {
        STEPControl_Reader reader;
        if (reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.TransferRoots() > 0)
            shape = reader.OneShape();
    } else if (ext == ".iges" || ext == ".igs") {
        IGESControl_Reader reader;
        if (reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.TransferRoots() > 0)
            shape = reader.OneShape();
    } else {
        BRep_Builder builder;
        BRepTools::Read(shape, path.c_str(), builder);
    }
    return shape;
}

bool hasFaces(const TopoDS_Shape& shape)
{
    return !shape.IsNull() && TopExp_Explorer(shape, TopAbs_FACE).More();
}

struct Setup {
    TopoDS_Shape part;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    cam::Stock stock;
    double top = 0.0;
};

Setup setupFor(const TopoDS_Shape& part)
{
    Setup s;
    s.part = part;
    Bnd_Box box;
    BRepBndLib::AddOptimal(part, box, false, false);
    box.Get(s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
    s.stock.xOrigin = s.x0 - 2.0;
    s.stock.yOrigin = s.y0 - 2.0;
    s.stock.zOrigin = s.z0 - 2.0;
    s.stock.xLength = s.x1 - s.x0 + 4.0;
    s.stock.yLength = s.y1 - s.y0 + 4.0;
    s.stock.zLength = s.z1 - s.z0 + 4.0;
    s.top = s.z1 + 2.0;
    return s;
}

std::shared_ptr<cam::Tool> cutter(const std::string& kind, double reach)
{
    std::shared_ptr<cam::Tool> tool;
    if (kind == "ball")
        tool = std::make_shared<cam::BallMill>();
    else
        tool = std::make_shared<cam::EndMill>();
    tool->id = QString::fromStdString("corpus-" + kind + "-6");
    tool->diameter = 6.0;
    tool->shankDiameter = 6.0;
    // Long enough for any body: the corpus is about the paths, not reach.
    tool->fluteLength = reach + 10.0;
    tool->overallLength = reach + 60.0;
    return tool;
}

void heights(cam::Operation& op, double top)
{
    op.topOfStock = top;
    op.feedHeight = top + 10.0;
    op.retractHeight = top + 25.0;
    op.clearanceHeight = top + 50.0;
}

std::shared_ptr<cam::CavityMillOperation> cavityFor(const Setup& s, const cam::Tool& tool, double walls,
                                                    double floors)
{
    auto op = std::make_shared<cam::CavityMillOperation>();
    heights(*op, s.top);
    op->targetShape = s.part;
    op->toolId = tool.id;
    op->depth = s.z0 - s.top;
    op->maxRoughingStepDown = 2.0;
    op->useDepthCuts = true;
    op->stockToLeaveWalls = walls;
    op->stockToLeaveFloors = floors;
    return op;
}

// Generates one case; a refusal comes back as the message, the toolpath in
// `toolpath` (Rest Mill's Cavity Mill before it in `upstream`), and
// `tolerance` is how far the strategy may run below the surface by its own
// chord tolerance.
std::string generate(const Case& c, const Setup& s, const std::shared_ptr<cam::Tool>& tool, cam::Toolpath& toolpath,
                     cam::Toolpath& upstream, double& tolerance, int zlevelThreads)
{
    tolerance = 0.005;
    if (c.strategy == "cavity") {
        auto op = cavityFor(s, *tool, 0.0, 0.0);
        cam::CavityMillGenerator::generate(op, tool, s.stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
        toolpath = op->toolpath;
        return op->errorMessage;
    }
    if (c.strategy == "rest") {
        cam::ToolLibrary::instance().registerActiveTool(tool);
        auto cavity = cavityFor(s, *tool, 0.5, 0.2);
        cam::CavityMillGenerator::generate(cavity, tool, s.stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
        if (!cavity->errorMessage.empty())
            return "(cavity before) " + cavity->errorMessage;
        cavity->isDirty = false;
        upstream = cavity->toolpath;
        auto rest = std::make_shared<cam::RestMillOperation>();
        heights(*rest, s.top);
        rest->toolId = tool->id;
        rest->targetShape = s.part;
        rest->depth = s.z0;
        rest->maxRoughingStepDown = 2.0;
        rest->useDepthCuts = true;
        rest->stockToLeaveWalls = 0.0;
        rest->stockToLeaveFloors = 0.0;
        const std::vector<std::shared_ptr<cam::Operation>> operations{cavity, rest};
        cam::IPWEngine ipw;
        std::string error;
        if (!cam::RestMillGenerator::rebuildInputStock(ipw, s.stock, TopoDS_Shape(), operations, rest.get(), error,
                                                       {}))
            return "(rebuild) " + error;
        cam::RestMillGenerator::generate(rest, tool, TopoDS_Shape(), s.stock, ipw, {}, 3.0, TopoDS_Shape(), {});
        toolpath = rest->toolpath;
        return rest->errorMessage;
    }
    if (c.strategy == "zlevel") {
        auto op = std::make_shared<cam::ZLevelProfileOperation>();
        heights(*op, s.top);
        op->depth = s.z0;
        op->stepDown = 2.0;
        op->stockToLeaveWalls = 0.0;
        op->stockToLeaveFloors = 0.0;
        op->targetShape = s.part;
        cam::ZLevelGenerator::generate(op, tool, s.part, {}, false, nullptr, {}, zlevelThreads);
        toolpath = op->toolpath;
        return {};
    }
    if (c.strategy == "area" || c.strategy == "area-shallow") {
        auto op = std::make_shared<cam::ContourAreaOperation>();
        heights(*op, s.top);
        op->depth = s.z0;
        op->areaSteepStepdown = 2.0;
        op->stockToLeave = 0.0;
        if (c.strategy == "area-shallow") {
            op->areaMethod = 0;
            op->areaShallowPattern = 0;
            op->stepover = 2.0;
        }
        op->targetShape = s.part;
        tolerance = std::max(tolerance, op->tolerance);
        cam::ContourAreaGenerator::generate(op, tool, s.part, s.stock, {}, {});
        toolpath = op->toolpath;
        return {};
    }
    if (c.strategy == "flowline") {
        auto op = std::make_shared<cam::FlowlineOperation>();
        heights(*op, s.top);
        op->depth = s.z0;
        op->partShape = s.part;
        op->stockToLeave = 0.0;
        for (TopExp_Explorer ex(s.part, TopAbs_FACE); ex.More(); ex.Next())
            op->selectedFaces.push_back(TopoDS::Face(ex.Current()));
        tolerance = std::max(tolerance, op->chordTolerance);
        cam::FlowlineGenerator::generate(op, tool);
        toolpath = op->toolpath;
        return op->errorMessage;
    }
    return "unknown strategy " + c.strategy;
}

std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

// The child: prints "G status moves seconds\tmessage" once generated, then
// "M descents above highest descentSeconds feedSeconds" for its descents,
// "H rapids into deepest x y z index cell seconds" for its rapids,
// "A moves seconds feedSeconds falls fallLength longestFall" for its feed
// descents through air and its straight feeds down more than 2 mm through
// air, and
// "C samples gouging nick depth x y z seconds" once checked.
[[noreturn]] void runChild(const Case& c, const Settings& settings, int out)
{
    FILE* pipe = fdopen(out, "w");
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const Clock::time_point start = Clock::now();
    std::string message;
    cam::Toolpath toolpath;
    cam::Toolpath upstream;
    double tolerance = 0.005;
    Setup setup;
    std::shared_ptr<cam::Tool> tool;
    try {
        const TopoDS_Shape part = load(settings.data + "/" + c.file);
        if (!hasFaces(part)) {
            message = "(no faces)";
        } else {
            setup = setupFor(part);
            tool = cutter(c.cutter, setup.top - setup.z0);
            message = generate(c, setup, tool, toolpath, upstream, tolerance, settings.zlevelThreads);
        }
    } catch (const Standard_Failure& e) {
        message = std::string("kernel failure: ") + (e.GetMessageString() ? e.GetMessageString() : "");
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unknown exception";
    }
    const bool ok = message.empty();
    std::fprintf(pipe, "G %s %zu %.3f\t%s\n", ok ? "ok" : "refused", toolpath.size(), since(start),
                 oneLine(message).c_str());
    std::fflush(pipe);
    if (ok && !toolpath.empty()) {
        const feeddescents::Figures f = feeddescents::measure(toolpath, setup.top);
        std::fprintf(pipe, "M %zu %zu %.4f %.3f %.3f\n", f.descents, f.fromAbove, f.highestStart, f.descentSeconds,
                     f.feedSeconds);
        std::fflush(pipe);

        // Each measure frees its field and mesh before the next, so the
        // check before posting has the memory limit to itself.
        {
            const Clock::time_point walkStart = Clock::now();
            const cam::Stock& stock = setup.stock;
            cutfield::Field field({stock.xOrigin, stock.yOrigin, stock.xOrigin + stock.xLength,
                                   stock.yOrigin + stock.yLength, setup.top},
                                  {0.5 * tool->diameter, c.cutter == "ball"});
            field.walk(upstream);
            cutfield::AirDescents air;
            const cutfield::Rapids r = field.walk(toolpath, &air);
            std::fprintf(pipe, "H %zu %zu %.4f %.4f %.4f %.4f %zu %.4f %.3f\n", r.rapids, r.intoMaterial, r.deepest,
                         r.worstEnd.x, r.worstEnd.y, r.worstEnd.z, r.worstIndex, field.cell(), since(walkStart));
            std::fprintf(pipe, "A %zu %.3f %.3f %zu %.3f %.3f\n", air.moves, air.seconds, air.feedSeconds,
                         air.longFalls, air.longFallLength, air.longestFall);
            std::fflush(pipe);
        }
        {
            const Clock::time_point checkStart = Clock::now();
            gougecheck::Options options;
            options.zTolerance = tolerance;
            const vortak::toolpath::Mesh3D mesh = gougecheck::meshOf(setup.part, settings.deflection);
            const gougecheck::Summary g = gougecheck::check(mesh, toolpath, gougecheck::cutterOf(*tool), options);
            std::fprintf(pipe, "C %zu %zu %.4f %.4f %.4f %.4f %.4f %.3f\n", g.samples, g.gougingPoints, g.widestNick,
                         g.deepestCut, g.worst.x, g.worst.y, g.worst.z, since(checkStart));
            std::fflush(pipe);
        }
        partcheck::print(pipe, partcheck::check(setup.part, toolpath, tool));
    }
    std::fclose(pipe);
    std::_Exit(0);
}

// --- The parent ------------------------------------------------------------------

struct Running {
    Case c;
    pid_t pid = -1;
    int fd = -1;
    Clock::time_point start;
    Clock::time_point generated;
    bool hasGenerated = false;
    std::string buffer;
    Outcome outcome;
};

void parseLine(const std::string& line, Running& r)
{
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "G") {
        in >> r.outcome.status >> r.outcome.moves >> r.outcome.seconds;
        const std::size_t tab = line.find('\t');
        r.outcome.message = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        r.hasGenerated = true;
        r.generated = Clock::now();
    } else if (tag == "M") {
        feeddescents::Figures& f = r.outcome.motion;
        in >> f.descents >> f.fromAbove >> f.highestStart >> f.descentSeconds >> f.feedSeconds;
        r.outcome.measured = true;
    } else if (tag == "H") {
        cutfield::Rapids& h = r.outcome.rapids;
        in >> h.rapids >> h.intoMaterial >> h.deepest >> h.worstEnd.x >> h.worstEnd.y >> h.worstEnd.z >> h.worstIndex
            >> r.outcome.cell >> r.outcome.walkSeconds;
        r.outcome.walked = true;
    } else if (tag == "A") {
        cutfield::AirDescents& a = r.outcome.air;
        in >> a.moves >> a.seconds >> a.feedSeconds >> a.longFalls >> a.longFallLength >> a.longestFall;
    } else if (tag == "C") {
        gougecheck::Summary& g = r.outcome.gouge;
        in >> g.samples >> g.gougingPoints >> g.widestNick >> g.deepestCut >> g.worst.x >> g.worst.y >> g.worst.z
            >> r.outcome.checkSeconds;
        r.outcome.checked = true;
    } else if (tag == "P") {
        partcheck::parse(in, r.outcome.part);
    }
}

pid_t launch(const Case& c, const Settings& settings, int& fd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(settings.memoryMb) * 1024 * 1024;
        setrlimit(RLIMIT_AS, &limit);
        runChild(c, settings, fds[1]);
    }
    close(fds[1]);
    fd = fds[0];
    return pid;
}

void printOutcome(const Running& r)
{
    const Outcome& o = r.outcome;
    std::printf("%-34s %-12s %-4s %-13s %8.1fs %8zu moves", r.c.file.c_str(), r.c.strategy.c_str(), r.c.cutter.c_str(),
                o.status.c_str(), o.seconds, o.moves);
    if (o.measured)
        std::printf("  descents %zu, %zu from over top+1 (highest +%.1f), %.1f%% of feed (%.0f of %.0f s)",
                    o.motion.descents, o.motion.fromAbove, o.motion.highestStart, 100.0 * o.motion.share(),
                    o.motion.descentSeconds, o.motion.feedSeconds);
    if (o.walked) {
        std::printf("  rapids into material %zu of %zu", o.rapids.intoMaterial, o.rapids.rapids);
        if (o.rapids.intoMaterial > 0)
            std::printf(" (deepest %.3f, move %zu to (%.3f, %.3f, %.3f))", o.rapids.deepest, o.rapids.worstIndex,
                        o.rapids.worstEnd.x, o.rapids.worstEnd.y, o.rapids.worstEnd.z);
        std::printf(" [%.2f mm cells, %.1fs]", o.cell, o.walkSeconds);
        std::printf("  through air %.1f%% of feed (%zu descending moves, %.0f of %.0f s)", 100.0 * o.air.share(),
                    o.air.moves, o.air.seconds, o.air.feedSeconds);
        std::printf("  straight feeds down >%.0f mm through air %zu (%.0f mm, longest %.1f)", o.air.longFall,
                    o.air.longFalls, o.air.longFallLength, o.air.longestFall);
    }
    if (o.checked)
        std::printf("  check %.1fs: %zu of %zu points gouge, nick %.3f (depth %.3f) at (%.4f, %.4f, %.4f)",
                    o.checkSeconds, o.gouge.gougingPoints, o.gouge.samples, o.gouge.widestNick, o.gouge.deepestCut,
                    o.gouge.worst.x, o.gouge.worst.y, o.gouge.worst.z);
    if (!o.message.empty())
        std::printf("  | %s", o.message.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

// A refusal with its numbers blanked, so the same refusal on two bodies
// counts once.
std::string messageKind(const std::string& message)
{
    static const std::regex number("(^|[^A-Za-z0-9.])[-+]?[0-9]+(\\.[0-9]+)?(?![A-Za-z0-9])");
    std::string kind = std::regex_replace(message, number, "$1#");
    if (kind.size() > 110)
        kind = kind.substr(0, 107) + "...";
    return kind;
}

struct Row {
    int runs = 0, ok = 0, refused = 0, timeout = 0, crashed = 0, unchecked = 0, gouging = 0;
    double widestNick = 0.0;
    std::string widestBody;
    std::map<std::string, int> refusals;
    int fedThroughAir = 0;    // runs with a descent from over top + 1
    int rapidsIn = 0;         // runs with a rapid into material
    int longFalls = 0;        // runs with a straight feed down more than 2 mm through air
    int unwalked = 0;         // ok runs whose rapids were not walked
    std::vector<double> shares; // of the feed time in descents, per measured run
    std::string largestShareBody;
    std::vector<double> airShares; // of the feed time in descents through air, per walked run
    std::string largestAirBody;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void printTable(const std::vector<Running>& done, const Settings& settings)
{
    std::map<std::pair<std::string, std::string>, Row> rows;
    for (const Running& r : done) {
        Row& row = rows[{r.c.strategy, r.c.cutter}];
        const Outcome& o = r.outcome;
        if (o.message == "(no faces)")
            continue;
        ++row.runs;
        if (o.status == "ok" || o.status == "check-timeout") {
            ++row.ok;
            if (o.moves > 0 && !o.checked)
                ++row.unchecked;
            if (o.measured) {
                if (o.motion.fromAbove > 0)
                    ++row.fedThroughAir;
                if (row.shares.empty() || o.motion.share() > *std::max_element(row.shares.begin(), row.shares.end()))
                    row.largestShareBody = r.c.file;
                row.shares.push_back(o.motion.share());
            }
            if (o.walked && o.rapids.intoMaterial > 0)
                ++row.rapidsIn;
            if (o.walked && o.air.longFalls > 0)
                ++row.longFalls;
            if (o.walked) {
                if (row.airShares.empty() || o.air.share() > *std::max_element(row.airShares.begin(), row.airShares.end()))
                    row.largestAirBody = r.c.file;
                row.airShares.push_back(o.air.share());
            }
            if (o.moves > 0 && !o.walked)
                ++row.unwalked;
            if (o.checked && o.gouge.gougingPoints > 0) {
                ++row.gouging;
                if (o.gouge.widestNick > row.widestNick) {
                    row.widestNick = o.gouge.widestNick;
                    row.widestBody = r.c.file;
                }
            }
        } else if (o.status == "refused") {
            ++row.refused;
            ++row.refusals[messageKind(o.message)];
        } else if (o.status == "timeout") {
            ++row.timeout;
        } else {
            ++row.crashed;
        }
    }
    std::printf("\nCorpus: %s; timeout %.0f s per run, gouge check on a %.4f mm triangulation\n",
                settings.data.c_str(), settings.timeout, settings.deflection);
    std::printf("%-12s %-5s %5s %5s %8s %8s %6s %9s %9s %8s %8s %8s %8s %9s %6s %10s  %s\n", "strategy", "tool",
                "runs", "ok", "refused", "timeout", "crash", "gouging", "air-desc", "share", "median", "air", "air-med",
                "rapid-in", "falls", "widest", "(body)");
    for (const std::string& strategy : settings.strategies) {
        for (const std::string& kind : settings.cutters) {
            const auto it = rows.find({strategy, kind});
            if (it == rows.end())
                continue;
            const Row& row = it->second;
            // A share is a percentage, or "-" without a measured run.
            auto percent = [](const std::vector<double>& shares, double share) {
                char text[16];
                std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
                return shares.empty() ? std::string("-") : std::string(text);
            };
            auto largestOf = [](const std::vector<double>& shares) {
                return shares.empty() ? 0.0 : *std::max_element(shares.begin(), shares.end());
            };
            std::string notes;
            if (row.unchecked)
                notes += " (" + std::to_string(row.unchecked) + " ok runs unchecked)";
            if (row.unwalked)
                notes += " (" + std::to_string(row.unwalked) + " ok runs' rapids not walked)";
            std::printf("%-12s %-5s %5d %5d %8d %8d %6d %9d %9d %8s %8s %8s %8s %9d %6d %10.3f  %s%s\n", strategy.c_str(),
                        kind.c_str(), row.runs, row.ok, row.refused, row.timeout, row.crashed, row.gouging,
                        row.fedThroughAir, percent(row.shares, largestOf(row.shares)).c_str(),
                        percent(row.shares, median(row.shares)).c_str(),
                        percent(row.airShares, largestOf(row.airShares)).c_str(),
                        percent(row.airShares, median(row.airShares)).c_str(), row.rapidsIn, row.longFalls,
                        row.widestNick,
                        row.widestBody.c_str(), notes.c_str());
        }
    }
    std::printf("air-desc: runs with a straight feed descent from more than 1 mm over the top of stock; share and\n"
                "median: the largest and the median share of the feed time in straight descents; air and air-med:\n"
                "the largest and the median share in feed moves going down that meet no material; rapid-in: runs\n"
                "with a rapid into material they had not cut; falls: runs with a straight feed down more than 2 mm\n"
                "through air.\n");
    // The body of each row's largest share.
    auto printLargest = [&](const char* title, std::vector<double> Row::*shares, std::string Row::*body) {
        std::printf("\nLargest share of the feed time in %s:\n", title);
        for (const std::string& strategy : settings.strategies)
            for (const std::string& kind : settings.cutters) {
                const auto it = rows.find({strategy, kind});
                if (it != rows.end() && !(it->second.*shares).empty())
                    std::printf("  %s %s: %s\n", strategy.c_str(), kind.c_str(), (it->second.*body).c_str());
            }
    };
    printLargest("descents", &Row::shares, &Row::largestShareBody);
    printLargest("descents through air", &Row::airShares, &Row::largestAirBody);
    partcheck::Table partTable;
    for (const Running& r : done)
        partTable.add(r.c.strategy, r.c.cutter, r.c.file, r.outcome.checked, r.outcome.gouge.gougingPoints == 0,
                      r.outcome.part);
    partTable.print();
    std::printf("\nMost frequent refusals:\n");
    for (const std::string& strategy : settings.strategies) {
        for (const std::string& kind : settings.cutters) {
            const auto it = rows.find({strategy, kind});
            if (it == rows.end() || it->second.refusals.empty())
                continue;
            std::vector<std::pair<int, std::string>> sorted;
            for (const auto& [text, count] : it->second.refusals)
                sorted.emplace_back(-count, text);
            std::sort(sorted.begin(), sorted.end());
            std::printf("  %s %s:\n", strategy.c_str(), kind.c_str());
            for (std::size_t i = 0; i < sorted.size() && i < 4; ++i)
                std::printf("    %3d  %s\n", -sorted[i].first, sorted[i].second.c_str());
        }
    }
    std::fflush(stdout);
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

std::vector<std::string> corpusFiles(const std::string& data)
{
    std::vector<std::string> files;
    for (const char* folder : {"occ", "step", "iges"}) {
        const std::filesystem::path dir = std::filesystem::path(data) / folder;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".brep" || ext == ".step" || ext == ".stp" || ext == ".iges" || ext == ".igs")
                files.push_back(std::string(folder) + "/" + entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
#ifdef LUMORA_OCCT_DATA
    settings.data = LUMORA_OCCT_DATA;
#endif
    if (const char* data = std::getenv("LUMORA_OCCT_DATA"))
        settings.data = data;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--timeout" && hasValue)
            settings.timeout = std::atof(argv[++i]);
        else if (arg == "--check-timeout" && hasValue)
            settings.checkTimeout = std::atof(argv[++i]);
        else if (arg == "--jobs" && hasValue)
            settings.jobs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--memory-mb" && hasValue)
            settings.memoryMb = std::max(256L, std::atol(argv[++i]));
        else if (arg == "--deflection" && hasValue)
            settings.deflection = std::atof(argv[++i]);
        else if (arg == "--only" && hasValue)
            settings.only = argv[++i];
        else if (arg == "--strategies" && hasValue)
            settings.strategies = split(argv[++i]);
        else if (arg == "--cutters" && hasValue)
            settings.cutters = split(argv[++i]);
        else if (arg == "--zlevel-threads" && hasValue)
            settings.zlevelThreads = std::max(0, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "unknown or incomplete option %s\n", arg.c_str());
            return 2;
        }
    }
    if (!(settings.timeout > 0.0) || !(settings.checkTimeout > 0.0) || !(settings.deflection > 0.0)) {
        std::fprintf(stderr, "timeouts and deflection must be positive\n");
        return 2;
    }
    const std::vector<std::string> files = corpusFiles(settings.data);
    if (files.empty()) {
        std::fprintf(stderr, "no sample bodies under %s (install occt-misc)\n", settings.data.c_str());
        return 1;
    }

    // Slow strategies first across all bodies, so the table fills evenly.
    std::deque<Case> queue;
    for (const std::string& strategy : settings.strategies)
        for (const std::string& kind : settings.cutters)
            for (const std::string& file : files) {
                if (!settings.only.empty() && file.find(settings.only) == std::string::npos)
                    continue;
                // Rest Mill takes only flat end mills.
                if (strategy == "rest" && kind != "flat")
                    continue;
                queue.push_back({file, strategy, kind});
            }

    std::vector<Running> running;
    std::vector<Running> done;
    while (!queue.empty() || !running.empty()) {
        while (!queue.empty() && static_cast<int>(running.size()) < settings.jobs) {
            Running r;
            r.c = queue.front();
            queue.pop_front();
            r.start = Clock::now();
            r.pid = launch(r.c, settings, r.fd);
            if (r.pid < 0) {
                r.outcome.message = "could not start the run";
                done.push_back(r);
                continue;
            }
            running.push_back(std::move(r));
        }
        std::vector<pollfd> fds;
        for (const Running& r : running)
            fds.push_back({r.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 200);
        for (std::size_t i = 0; i < running.size();) {
            Running& r = running[i];
            bool closed = false;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char chunk[4096];
                const ssize_t n = read(r.fd, chunk, sizeof chunk);
                if (n <= 0)
                    closed = true;
                else
                    r.buffer.append(chunk, static_cast<std::size_t>(n));
                for (std::size_t nl; (nl = r.buffer.find('\n')) != std::string::npos;) {
                    parseLine(r.buffer.substr(0, nl), r);
                    r.buffer.erase(0, nl + 1);
                }
            }
            const bool late = !r.hasGenerated ? since(r.start) > settings.timeout
                                              : since(r.generated) > settings.checkTimeout;
            if (!closed && late) {
                kill(r.pid, SIGKILL);
                if (!r.hasGenerated) {
                    r.outcome.status = "timeout";
                    r.outcome.seconds = since(r.start);
                } else {
                    r.outcome.status = "check-timeout";
                    r.outcome.message = "the gouge check ran out of time";
                }
                closed = true;
            }
            if (!closed) {
                ++i;
                continue;
            }
            close(r.fd);
            int status = 0;
            waitpid(r.pid, &status, 0);
            if (!r.hasGenerated && r.outcome.status == "crash")
                r.outcome.message = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                        : "ended without a result";
            else if (r.outcome.status == "ok" && r.outcome.moves > 0 && !r.outcome.checked)
                r.outcome.message = WIFSIGNALED(status)
                                        ? "the gouge check ended by signal " + std::to_string(WTERMSIG(status))
                                        : "the gouge check ended without a result";
            printOutcome(r);
            done.push_back(std::move(r));
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    printTable(done, settings);
    return 0;
}

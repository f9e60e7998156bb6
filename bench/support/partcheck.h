#pragma once

// The corpus bench's view of the check before posting: a generated toolpath
// is checked for gouges as posting checks it (the post's conversion, its
// part mesh, the services gouge check), and the runs the bench's own gouge
// check passes are compared with those this check passes.

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toolpath.h"
#include "post/partmesh.h"
#include "post/postverification.h"
#include "services/gouge_check.h"

#include <TopoDS_Shape.hxx>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace partcheck {

struct Verdict {
    bool checked = false;
    long gougingMoves = 0;
    long firstMove = -1;
    double depth = 0.0; // at the first gouging move
    double seconds = 0.0;
};

inline Verdict check(const TopoDS_Shape& part, const cam::Toolpath& toolpath, const std::shared_ptr<cam::Tool>& tool)
{
    const auto start = std::chrono::steady_clock::now();
    auto op = std::make_shared<cam::CavityMillOperation>();
    op->toolId = tool->id;
    op->toolpath = toolpath;
    op->isDirty = false;
    const std::vector<vortak::toolpath::Toolpath> paths = cam::verificationToolpaths({op}, {tool});
    vortak::toolpath::Mesh3D mesh = cam::triangulatedFaces(cam::meshableCopy(part), cam::kPartMeshDeflection);
    mesh.buildIndex();
    Verdict v;
    if (paths.empty())
        return v;
    vortak::toolpath::GougeCheckOptions options;
    options.chordError = cam::kPartMeshDeflection;
    const auto result = vortak::toolpath::GougeChecker::check(paths.front(), mesh, paths.front().tool, options);
    if (result.isOk()) {
        v.checked = true;
        v.gougingMoves = result.value().gougingMoves;
        v.firstMove = result.value().firstGougeMove;
        v.depth = result.value().firstGougeDepth;
    }
    v.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return v;
}

// "P checked gouging first depth seconds", the child's line for the parent.
inline void print(FILE* pipe, const Verdict& v)
{
    std::fprintf(pipe, "P %d %ld %ld %.4f %.3f\n", v.checked ? 1 : 0, v.gougingMoves, v.firstMove, v.depth, v.seconds);
    std::fflush(pipe);
}

inline void parse(std::istream& in, Verdict& v)
{
    int checked = 0;
    in >> checked >> v.gougingMoves >> v.firstMove >> v.depth >> v.seconds;
    v.checked = checked != 0;
}

// Per strategy and cutter: the runs both checks saw, those each passed, and
// those the bench passed and the post's check did not (false alarms).
class Table {
public:
    void add(const std::string& strategy, const std::string& cutter, const std::string& body, bool benchChecked,
             bool benchPasses, const Verdict& v)
    {
        if (!benchChecked)
            return;
        Row& row = rows[{strategy, cutter}];
        if (!v.checked) {
            row.unchecked.push_back(body);
            return;
        }
        ++row.runs;
        row.benchPass += benchPasses ? 1 : 0;
        row.postPass += v.gougingMoves == 0 ? 1 : 0;
        if (benchPasses && v.gougingMoves > 0)
            row.falseAlarms.push_back(body + " (move " + std::to_string(v.firstMove) + ", " +
                                      std::to_string(v.depth) + " mm)");
        if (!benchPasses && v.gougingMoves == 0)
            ++row.missed;
        row.seconds = std::max(row.seconds, v.seconds);
    }

    void print() const
    {
        std::printf("\nCheck before posting (gouges on a %.3f mm mesh) against the bench's gouge check:\n",
                    cam::kPartMeshDeflection);
        std::printf("%-12s %-5s %5s %11s %10s %14s %8s %9s\n", "strategy", "tool", "runs", "bench-pass",
                    "post-pass", "false-alarms", "missed", "slowest");
        for (const auto& [key, row] : rows)
            std::printf("%-12s %-5s %5d %11d %10d %14zu %8d %8.1fs\n", key.first.c_str(), key.second.c_str(), row.runs,
                        row.benchPass, row.postPass, row.falseAlarms.size(), row.missed, row.seconds);
        for (const auto& [key, row] : rows) {
            for (const std::string& alarm : row.falseAlarms)
                std::printf("  false alarm, %s %s: %s\n", key.first.c_str(), key.second.c_str(), alarm.c_str());
            for (const std::string& body : row.unchecked)
                std::printf("  not checked as posting checks, %s %s: %s\n", key.first.c_str(), key.second.c_str(),
                            body.c_str());
        }
        std::printf("missed: runs the bench's finer check finds gouging and the post's check passes.\n");
    }

private:
    struct Row {
        int runs = 0, benchPass = 0, postPass = 0, missed = 0;
        double seconds = 0.0;
        std::vector<std::string> falseAlarms;
        std::vector<std::string> unchecked; // the post's check gave no verdict
    };
    std::map<std::pair<std::string, std::string>, Row> rows;
};

} // namespace partcheck

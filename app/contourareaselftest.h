#pragma once

#include <vector>

#include "cam/model/toolpath.h"

// The built-in contour-area benchmark and dialog self-test, run instead of
// the GUI by their command-line switches. Both return the process exit code
// and write their reports into the current working folder.
int runContourAreaProjectBenchmark();
int runContourAreaDialogSmoke();

// What the benchmark reports of one generated toolpath.
struct AreaRunStatistics {
    int moves = 0;
    int rapidMoves = 0;
    // Runs of consecutive plunge moves.
    int entries = 0;
    // Straight 3D distances from each move's predecessor, by the move's kind;
    // an arc counts its chord.
    double rapidLengthMm = 0.0;
    double feedLengthMm = 0.0;
};

AreaRunStatistics areaRunStatistics(const std::vector<cam::ToolpathMove>& moves);

#pragma once

#include <vector>

#include "cam/model/toolpath.h"

namespace geom {

// The built-in configuration is the default-constructed one.
struct ArcFilterConfig {
    bool enabled = true;
    double tolerance = 0.008; // mm, radial deviation of a replaced point
    double minRadius = 0.5;
    double maxRadius = 500.0;
    double minSweepDeg = 5.0;
    double maxSweepDeg = 180.0;
    int minPoints = 3; // fewest moves one arc may replace; below 3 counts as 3
    bool mergeCollinear = true;
};

// Fits XY arcs into runs of plain feed moves at one height, and turns arcs
// back into chords. Pure functions: the input is never changed.
class ArcFilter {
public:
    ArcFilter() = delete;

    static std::vector<cam::ToolpathMove> filter(const std::vector<cam::ToolpathMove>& moves,
                                                 const ArcFilterConfig& config);
    // As filter, for callers that can use the moves themselves when nothing
    // changes: false, with `out` untouched, when filter would return the
    // moves as they are; no copy is made then.
    static bool filterInto(const std::vector<cam::ToolpathMove>& moves, const ArcFilterConfig& config,
                           std::vector<cam::ToolpathMove>& out);
    // The built-in configuration with this tolerance, used as given.
    static std::vector<cam::ToolpathMove> filter(const std::vector<cam::ToolpathMove>& moves, double tolerance);
    // Every arc replaced by chords; a tolerance of 1e-5 or below uses 0.008.
    static std::vector<cam::ToolpathMove> linearize(const std::vector<cam::ToolpathMove>& moves, double tolerance);
};

} // namespace geom

#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"
#include "geometry/geometry.h"

namespace cam {

// Marks a Z-level toolpath made by the current generator; stored toolpaths
// of any other version are stale.
constexpr int kZLevelEngineVersion = 4;

// The refusal when the part cannot be grown by the cutter; an operation that
// runs the levels for its own steep walls names itself instead.
extern const char* const kZLevelOffsetFailedText;

// Finishes the steep walls of a solid at constant Z levels from the top of
// stock down to the depth, cutting only where the cutter touches a
// candidate face that is steep enough there. Every move is checked against
// the part, the material above the cutter and the check shapes.
class ZLevelGenerator {
public:
    ZLevelGenerator() = delete;

    // Toolpath mode (no contactContours): writes the operation's toolpath,
    // each stroke with quarter-circle leads. A stroke that starts near where
    // the last one ended is reached at depth when that link checks clear;
    // otherwise the cutter retracts to a safe height, rapids over and down
    // to 1 mm above the top of stock, and plunges from there. `stockTop` is
    // the top of the stock on the machine where the caller knows it: a
    // rapid never stops lower than 1 mm above it either.
    // Contour mode: the list receives every verified contact stroke, one
    // point list per stroke at its level, and the toolpath stays empty.
    // Throws std::runtime_error with the user message on any failure; once
    // the inputs are accepted a failure leaves the toolpath empty and dirty.
    // `cancel` returning false stops the run; an empty one never stops it.
    // The contact and move checks run on `threads` threads (0: one per
    // core); the result is the same for any count.
    static void generate(const std::shared_ptr<ZLevelProfileOperation>& operation, const std::shared_ptr<Tool>& tool,
                         const TopoDS_Shape& part, const std::vector<TopoDS_Shape>& checkShapes,
                         bool allowEmpty = false,
                         std::vector<std::vector<geom::Point>>* contactContours = nullptr,
                         const std::function<bool()>& cancel = {}, int threads = 0,
                         double stockTop = -std::numeric_limits<double>::infinity());
};

} // namespace cam

#pragma once

// The cutter and the operation settings the posting benchmarks share; each
// benchmark fills in its own moves.

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace bench {

inline std::shared_ptr<cam::Tool> benchTool()
{
    auto tool = std::make_shared<cam::EndMill>();
    tool->id = "bench-tool";
    tool->name = "Flat 6";
    tool->number = 1;
    tool->diameter = 6.0;
    tool->feedRate = 1500.0;
    tool->plungeRate = 300.0;
    return tool;
}

// A generated contour of the bench tool, no compensation, default heights
// over a 5 mm deep cut, with no moves yet.
inline std::shared_ptr<cam::ContourOperation> benchOperation()
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->name = "Raster";
    op->toolId = "bench-tool";
    op->compensation = 0;
    op->clearanceHeight = 50.0;
    op->retractHeight = 25.0;
    op->feedHeight = 10.0;
    op->topOfStock = 0.0;
    op->depth = -5.0;
    op->isDirty = false;
    return op;
}

} // namespace bench

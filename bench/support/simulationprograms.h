#pragma once

// The simulation benchmarks' programs.

#include <memory>
#include <vector>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "cam/model/toolpath.h"

namespace bench {

// A cutter of the project's tools, as the programs below name them.
inline std::shared_ptr<cam::Tool> registerTool(cam::ToolType type, const QString& id, double diameter)
{
    std::shared_ptr<cam::Tool> tool = cam::createTool(type);
    tool->id = id;
    tool->diameter = diameter;
    tool->fluteLength = 25.0;
    tool->overallLength = 60.0;
    cam::ToolLibrary::instance().registerActiveTool(tool);
    return tool;
}

inline cam::ToolpathMove rapidTo(double x, double y, double z)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    m.rapid = true;
    return m;
}

inline cam::ToolpathMove feedTo(double x, double y, double z)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    return m;
}

// The height-field benchmark's program: a 3 mm ball at tip height 4 over a
// 104 x 104 x 5 block, passes 0.2 mm apart of 1,000 feeds of 0.1 mm; 500,502
// moves.
inline std::vector<cam::ToolpathMove> finishingProgram()
{
    std::vector<cam::ToolpathMove> m;
    m.reserve(500502);
    m.push_back(rapidTo(2.0, 2.0, 10.0));
    m.push_back(feedTo(2.0, 2.0, 4.0));
    for (int k = 0; k < 500; ++k) {
        const double y = 2.0 + 0.2 * k;
        if (k > 0)
            m.push_back(feedTo(m.back().position.x, y, 4.0));
        const bool forward = k % 2 == 0;
        for (int i = 1; i <= 1000; ++i)
            m.push_back(feedTo(forward ? 2.0 + 0.1 * i : 102.0 - 0.1 * i, y, 4.0));
    }
    m.push_back(feedTo(m.back().position.x, m.back().position.y, 10.0));
    return m;
}

// A 10 mm end mill ("bench-mill-10") zigzag pocket, 5 levels of 2 mm on a
// 100 x 80 x 20 block, about 5,000 moves.
inline std::shared_ptr<cam::Operation> zigzagPocket()
{
    auto op = std::make_shared<cam::PocketOperation>();
    op->name = "Pocket";
    op->toolId = "bench-mill-10";
    op->topOfStock = 20.0;
    op->depth = 10.0;
    auto& m = op->toolpath;
    m.push_back(rapidTo(15.0, 15.0, 25.0));
    for (int level = 1; level <= 5; ++level) {
        const double z = 20.0 - 2.0 * level;
        m.push_back(rapidTo(15.0, 15.0, 21.0));
        m.push_back(feedTo(15.0, 15.0, z));
        for (int row = 0; row <= 10; ++row) {
            const double y = 15.0 + 5.0 * row;
            if (row > 0)
                m.push_back(feedTo(m.back().position.x, y, z));
            for (int i = 1; i <= 93; ++i) {
                const double x = row % 2 == 0 ? 15.0 + 0.75 * i : 84.75 - 0.75 * i;
                m.push_back(feedTo(x, y, z));
            }
        }
        m.push_back(rapidTo(m.back().position.x, m.back().position.y, 25.0));
    }
    return op;
}

} // namespace bench

#pragma once

// Shared by the canvas tool tests: the tool library emptied or given one
// cutter, and the pixel where the fixed top projection FixedProjection(5.0,
// 600, 400) shows a model point: (300 + 5x, 200 - 5y).

#include <QPoint>
#include <QString>
#include <QUuid>

#include <cmath>
#include <memory>

#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"

namespace tooltest {

inline void emptyLibrary()
{
    cam::ToolLibrary& library = cam::ToolLibrary::instance();
    library.clearActiveTools();
    const auto tools = library.getTools();
    for (const auto& tool : tools)
        library.removeTool(tool->id);
}

inline std::shared_ptr<cam::Tool> addCutter(cam::ToolType type, const QString& name, double diameter)
{
    auto tool = cam::createTool(type);
    tool->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    tool->name = name;
    tool->diameter = diameter;
    tool->number = 1;
    cam::ToolLibrary::instance().addTool(tool);
    return tool;
}

inline QPoint pixel(double x, double y)
{
    return QPoint(static_cast<int>(std::lround(300 + 5 * x)), static_cast<int>(std::lround(200 - 5 * y)));
}

} // namespace tooltest

#pragma once

// Shared by the canvas tool tests: the tool library emptied or given one
// cutter, the pixel where the fixed top projection FixedProjection(5.0,
// 600, 400) shows a model point, (300 + 5x, 200 - 5y), and a fixture with a
// canvas under that projection whose boxes are recorded and answered OK.

#include <QPoint>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/camtools.h"
#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/levelsmanager.h"
#include "tests/cam/panels/panelstesting.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace tooltest {

using panels_test::emptyLibrary;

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

class CanvasToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        registerCamTools();
        geom::LevelsManager::instance()->reset();
        emptyLibrary();
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
        });
        canvas.resize(600, 400);
        canvas.setViewProjection(std::make_unique<FixedProjection>(5.0, 600, 400));
    }

    void TearDown() override
    {
        canvas.setTool(Tool_Select);
        ui::Prompter::setHandler({});
        emptyLibrary();
        geom::LevelsManager::instance()->reset();
    }

    template <typename T>
    T* active() const
    {
        return dynamic_cast<T*>(canvas.getActiveTool());
    }

    void expectNoMessages()
    {
        for (const ui::Prompter::Request& request : requests)
            ADD_FAILURE() << request.title.toStdString() << ": " << request.text.toStdString();
        requests.clear();
    }

    CanvasWidget canvas;
    std::vector<ui::Prompter::Request> requests;
};

} // namespace tooltest

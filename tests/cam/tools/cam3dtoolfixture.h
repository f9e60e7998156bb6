/*
 * Gives face-tool tests a canvas holding solids, a workpiece part and a small cutter library, with
 * prompts recorded instead of shown. A test adds a body, makes it the part by its index, activates
 * a tool and then reads the operation, the recorded prompts or the extent of the feed moves.
 * Generation blocks behind a modal dialog, so actions on that dialog are queued with
 * whenProgressShows before generation is started. The canvas, library, levels and prompt handler
 * are set up and put back around each test, since some of them are shared by the whole process.
 */
#pragma once

// The face tools on a canvas without a 3D view: bodies, a workpiece part,
// library cutters, answered prompts and the held runs of the background
// generation.

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "cam/model/workpiecemanager.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/cam3dtoolbase.h"
#include "cam/tools/camtools.h"
#include "cam/tools/facepicking.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tests/cam/panels/panelstesting.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tests/cam/tools/heldruns.h"
#include "tests/cam/tools/tooltesting.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace cam3dtest {

// The limits start inverted, minimum at plus infinity and maximum at minus infinity, so the first
// feed move sets both. Without feed moves they stay infinite, so check feeds before using them.
// The initializers read xMin, which therefore has to stay the first member.
struct Range {
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin;
    double yMin = xMin, yMax = -xMin;
    double zMin = xMin, zMax = -xMin;
    int feeds = 0;
};

// The extent of the feed moves.
inline Range feedRange(const cam::Operation& op)
{
    Range r;
    for (const cam::ToolpathMove& move : op.toolpath) {
        // Rapids travel above and around the part and would widen the range beyond what is cut.
        if (move.rapid)
            continue;
        ++r.feeds;
        r.xMin = std::min(r.xMin, move.position.x);
        r.xMax = std::max(r.xMax, move.position.x);
        r.yMin = std::min(r.yMin, move.position.y);
        r.yMax = std::max(r.yMax, move.position.y);
        r.zMin = std::min(r.zMin, move.position.z);
        r.zMax = std::max(r.zMax, move.position.z);
    }
    return r;
}

using panels_test::emptyLibrary;

class Cam3DToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        registerCamTools();
        geom::LevelsManager::instance()->reset();
        emptyLibrary();
        // Added after the library has been emptied, so this is the one cutter at the start of a
        // test unless a derived fixture adds more.
        endMill6 = addCutter(cam::ToolType::EndMill, "End Mill D6 4F", 6);
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
        });
        // Each test starts with the guidance dialogs never placed.
        CAM3DToolBase::guidancePosition().store(QPoint());
        canvas.resize(800, 600);
    }

    void TearDown() override
    {
        held.release();
        // The test's tool is put away while the prompt handler and the library are still in place,
        // after held runs have been let go.
        canvas.setTool(Tool_Select);
        ui::Prompter::setHandler({});
        emptyLibrary();
        geom::LevelsManager::instance()->reset();
    }

    static std::shared_ptr<cam::Tool> addCutter(cam::ToolType type, const QString& name, double diameter)
    {
        return tooltest::addCutter(type, name, diameter);
    }

    // Returns the index of the body just appended, the value that setPart expects.
    int addBody(const TopoDS_Shape& shape)
    {
        ImportedSolidBody body;
        body.shape = shape;
        body.name = "Body";
        canvas.addSolidBody(body);
        return static_cast<int>(canvas.getImportedSolids().size()) - 1;
    }

    // The body as the workpiece part; the stock becomes its box.
    void setPart(int body)
    {
        // Works on a copy and hands it back through setWorkpiece, so check solids and other
        // settings already made are kept.
        cam::WorkpieceManager workpiece = canvas.getWorkpiece();
        workpiece.setPartShape(canvas.getImportedSolids()[static_cast<std::size_t>(body)].shape, body, "Part");
        canvas.setWorkpiece(workpiece);
    }

    // Null when no tool is active or the active one is of another type, so callers test the result
    // before using it.
    template <typename Tool>
    Tool* active() const
    {
        return dynamic_cast<Tool*>(canvas.getActiveTool());
    }

    void holdRuns() { held.hold(); }
    void release() { held.release(); }

    static QProgressDialog* progressDialog()
    {
        return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    }

    // Runs `act` on the progress dialog once it is up and its run has
    // started (from the event loop the dialog turns).
    static void whenProgressShows(std::function<void(QProgressDialog&)> act)
    {
        auto step = std::make_shared<std::function<void()>>();
        *step = [step, act] {
            QProgressDialog* dialog = progressDialog();
            // Looks again every 5 ms. The dialog alone is not enough, because it can be up before
            // the run is counted.
            if (!dialog || cam::ToolpathWorker::activeRunCount() == 0) {
                QTimer::singleShot(5, *step);
                return;
            }
            act(*dialog);
        };
        // Only queues the first look and returns at once. Call it before the generation, which
        // blocks until its dialog closes.
        QTimer::singleShot(0, *step);
    }

    static void pressCancel(QProgressDialog& dialog)
    {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Cancel")
                button->click();
    }

    // The requests shown under this title.
    std::vector<ui::Prompter::Request> shown(const QString& title) const
    {
        std::vector<ui::Prompter::Request> found;
        for (const auto& request : requests)
            if (request.title == title)
                found.push_back(request);
        return found;
    }

    CanvasWidget canvas;
    std::shared_ptr<cam::Tool> endMill6;
    std::vector<ui::Prompter::Request> requests;
    HeldRuns held;
};

} // namespace cam3dtest

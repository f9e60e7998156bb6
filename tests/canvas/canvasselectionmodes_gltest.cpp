// The bodies' selection modes follow the active tool: through rebuilds of
// their presentations (undo, level switches), a Z pick and tool switches.
#include "tests/support/glcanvas.h"

#include <algorithm>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TColStd_ListOfInteger.hxx>

#include "document/levelsmanager.h"
#include "tools/sketch/sketchtools.h"

namespace {

// Reports whatever mode list it is given, so a test decides which selection modes the bodies
// should carry.
class ModesTool : public ToolBase {
public:
    ModesTool(CanvasWidget* canvas, std::vector<int> modes) : ToolBase(canvas), modes(std::move(modes)) {}
    std::vector<int> solidSelectionModes() const override { return modes; }
    std::vector<int> modes;
};

class CanvasSelectionModes : public gltest::GlCanvasTest {
protected:
    // The context fills the list in its own order, so the copy is sorted and callers compare with
    // ascending lists.
    std::vector<int> activeModes(CanvasWidget& canvas, const ImportedSolidBody& body)
    {
        TColStd_ListOfInteger modes;
        canvas.getAISContext()->ActivatedModes(body.aisShape, modes);
        std::vector<int> result(modes.begin(), modes.end());
        std::sort(result.begin(), result.end());
        return result;
    }
};

TEST_F(CanvasSelectionModes, FollowTheActiveTool)
{
    registerSketchTools();
    geom::LevelsManager::instance()->reset();
    CanvasWidget canvas;
    ASSERT_NO_FATAL_FAILURE(showWithView(canvas));
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    body.aisShape = new AIS_Shape(body.shape);
    // The list takes a copy, but the copied handle still names the same presentation, so the local
    // body can go on being queried.
    canvas.getImportedSolids().push_back(body);
    canvas.updateLevelCounts();
    canvas.triggerUpdate();
    ASSERT_EQ(activeModes(canvas, body), (std::vector<int>{0}));

    canvas.setActiveTool(new ModesTool(&canvas, {1, 2}));
    EXPECT_EQ(activeModes(canvas, body), (std::vector<int>{1, 2}));

    // An undo rebuilds the drawing's presentations.
    canvas.pushUndoState();
    canvas.getEntities().push_back(geom::Point(1, 1, 1));
    canvas.triggerUpdate();
    canvas.undo();
    // The undo may have replaced the presentation, so the body is read from the canvas again; the
    // local one would still hold the earlier handle.
    const ImportedSolidBody& restored = canvas.getImportedSolids().front();
    EXPECT_EQ(activeModes(canvas, restored), (std::vector<int>{1, 2}));

    // Each switch is followed by its own update, so the body is really taken away and shown again
    // before its modes are read.
    geom::LevelsManager::instance()->setLevelVisible(1, false);
    canvas.triggerUpdate();
    geom::LevelsManager::instance()->setLevelVisible(1, true);
    canvas.triggerUpdate();
    EXPECT_EQ(activeModes(canvas, restored), (std::vector<int>{1, 2}));

    // A Z pick adds faces while it runs and gives the tool's modes back.
    canvas.startZCoordinatePicking("Z", [](double) {}, [] {});
    EXPECT_EQ(activeModes(canvas, restored), (std::vector<int>{1, 2, 4}));
    canvas.cancelZCoordinatePicking();
    EXPECT_EQ(activeModes(canvas, restored), (std::vector<int>{1, 2}));

    // Mode 0 selects the whole shape and is the state to return to whenever the tool in charge
    // names no modes of its own.
    canvas.setTool(Tool_Select);
    EXPECT_EQ(activeModes(canvas, restored), (std::vector<int>{0}));
    canvas.setActiveTool(new ModesTool(&canvas, {4}));
    EXPECT_EQ(activeModes(canvas, restored), (std::vector<int>{4}));
    canvas.setActiveTool(nullptr);
    EXPECT_EQ(activeModes(canvas, restored), (std::vector<int>{0}));
    // The levels manager is one shared instance, so later tests would otherwise inherit its state.
    geom::LevelsManager::instance()->reset();
}

} // namespace

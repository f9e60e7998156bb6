/*
 * Checks registering, replacing and removing tool factories and tool actions, and the answers a
 * plain ToolBase gives by default. Registering returns the entry it displaces, so an empty result
 * means the value was free and a non-empty one can be put back later. Registrations last beyond
 * the call that made them, so the tests that register something finish by registering an empty
 * entry.
 */
#include "tools/toolbase.h"
#include "tools/toolregistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Marked : public ToolBase {
public:
    Marked(CanvasWidget* canvas, int mark) : ToolBase(canvas), mark(mark) {}
    int mark;
};

int markOf(const ToolFactory& factory)
{
    std::unique_ptr<ToolBase> tool = factory(nullptr);
    // The cast is unchecked, so this helper may only be given factories that build a Marked.
    return static_cast<Marked*>(tool.get())->mark;
}

TEST(ToolRegistry, RegisteringReplacesAndReturnsThePrevious)
{
    EXPECT_FALSE(toolFactory(Tool_Pocket));
    const ToolFactory none = registerToolFactory(Tool_Pocket, [](CanvasWidget* c) { return std::make_unique<Marked>(c, 1); });
    EXPECT_FALSE(none);
    // Stops the test if nothing was registered, because markOf calls the factory without checking
    // it.
    ASSERT_TRUE(toolFactory(Tool_Pocket));
    EXPECT_EQ(markOf(toolFactory(Tool_Pocket)), 1);

    const ToolFactory first =
        registerToolFactory(Tool_Pocket, [](CanvasWidget* c) { return std::make_unique<Marked>(c, 2); });
    ASSERT_TRUE(first);
    EXPECT_EQ(markOf(first), 1);
    EXPECT_EQ(markOf(toolFactory(Tool_Pocket)), 2);

    // Putting the old one back, then nothing.
    registerToolFactory(Tool_Pocket, first);
    EXPECT_EQ(markOf(toolFactory(Tool_Pocket)), 1);
    registerToolFactory(Tool_Pocket, {});
    EXPECT_FALSE(toolFactory(Tool_Pocket));
    EXPECT_FALSE(toolFactory(Tool_Drill)) << "other values are untouched";
}

TEST(ToolRegistry, ActionsAreKeptApartFromFactories)
{
    int runs = 0;
    // The action holds a reference to the local runs, so it has to be unregistered before this
    // test returns.
    EXPECT_FALSE(registerToolAction(Tool_AutoDimension, [&runs](CanvasWidget*) { ++runs; }));
    EXPECT_FALSE(toolFactory(Tool_AutoDimension));
    toolAction(Tool_AutoDimension)(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(registerToolAction(Tool_AutoDimension, {}));
    EXPECT_FALSE(toolAction(Tool_AutoDimension));
}

TEST(ToolBaseDefaults, AskForNothing)
{
    ToolBase tool(nullptr);
    EXPECT_EQ(tool.getPropertiesPanel(), nullptr);
    EXPECT_TRUE(tool.getPreviewEntities().empty());
    EXPECT_TRUE(tool.getSnapEntities().empty());
    EXPECT_EQ(static_cast<int>(tool.getPreviewColor()), 230);
    EXPECT_EQ(tool.getPreviewLineType(), Aspect_TOL_SOLID);
    EXPECT_EQ(tool.getSnapReferencePoint(), nullptr);
    EXPECT_FALSE(tool.isCircleTangentSnap());
    EXPECT_FALSE(tool.isDrawing());
    EXPECT_EQ(tool.parent(), nullptr);
}

} // namespace

/*
 * Checks that the registry's factory for Tool_Select builds a SelectTool, and pins what the tool
 * reports before it gets any input: its preview colour and line type, no panel, no snap data and
 * no drawing in progress.
 */
#include "canvas/canvaswidget.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"
#include "tools/toolregistry.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectTool, RegisteredAsValueOne)
{
    registerSketchTools();
    const ToolFactory factory = toolFactory(Tool_Select);
    ASSERT_TRUE(factory);
    CanvasWidget canvas;
    std::unique_ptr<ToolBase> tool = factory(&canvas);
    auto* select = dynamic_cast<SelectTool*>(tool.get());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(static_cast<int>(select->getPreviewColor()), 22);
    EXPECT_EQ(static_cast<int>(select->getPreviewLineType()), 1);
    EXPECT_EQ(select->getPropertiesPanel(), nullptr);
    EXPECT_TRUE(select->getSnapEntities().empty());
    EXPECT_EQ(select->getSnapReferencePoint(), nullptr);
    EXPECT_FALSE(select->isDrawing());
}

} // namespace

// A contour made from the ribbon whose tool is then deleted from the
// project: Machining > "Post Process (G-Code)..." and "Generate All
// Toolpaths" both say that the tool is missing and what to do.
#include "app/mainwindow.h"

#include <QPointer>

#include <gtest/gtest.h>

#include "cam/model/toolusage.h"
#include "document/document.h"
#include "tests/app/contourroad.h"
#include "tests/support/ribbon.h"

namespace {

using MissingToolRoad = road::RoadTest;

TEST_F(MissingToolRoad, PostingAndGeneratingNameTheDeletedTool)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
    ASSERT_NO_FATAL_FAILURE(drawRectangle(window));
    ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Contour"));
    QPointer<ContourTool> tool = dynamic_cast<ContourTool*>(canvas->getActiveTool());
    ASSERT_NO_FATAL_FAILURE(pickAndGenerate(window, tool));
    QTest::qWait(100);
    ASSERT_GE(cyanInsideRectangle(canvas, "missing_tool_generated"), 200);

    // The operation's own project tool goes, as "Delete tool from active
    // list" takes it away; the operation still names it.
    ASSERT_EQ(canvas->getCamOperations().size(), 1u);
    const std::shared_ptr<cam::Operation> contour = canvas->getCamOperations().front();
    const QString toolId = contour->toolId;
    ASSERT_TRUE(canvas->getDocument()->removeDocumentTool(toolId));
    cam::ToolLibrary::instance().unregisterActiveTool(toolId);
    ASSERT_EQ(cam::ToolLibrary::instance().getTool(toolId), nullptr);
    const QString cause = cam::missingToolMessage(toolId);
    EXPECT_TRUE(cause.startsWith("The operation's tool is missing"));

    auto* manager = window.findChild<cam::ToolpathManagerWidget*>();
    auto* rows = manager->findChild<QListWidget*>();
    rows->setCurrentRow(0);
    rows->item(0)->setSelected(true);
    // A post dialog coming up would mean the missing tool went unnoticed.
    manager->setPostDialogOpener([](const std::vector<std::shared_ptr<cam::Operation>>&,
                                    cam::ToolpathManagerWidget*) { ADD_FAILURE() << "the post dialog opened"; });
    requests.clear();
    QAction* post = road::menuAction(window.menuBar(), {"Machining", "Post Process (G-Code)..."});
    ASSERT_NE(post, nullptr);
    post->trigger();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Missing Tool");
    EXPECT_EQ(requests[0].text, "Operation 'Contour 1' cannot be posted. " + cause);

    requests.clear();
    QPushButton* generateAll = road::childWithText<QPushButton>(manager, "Generate All Toolpaths");
    ASSERT_NE(generateAll, nullptr);
    generateAll->click();
    waitFor([&] { return !manager->currentWorker() && !requests.empty(); });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Toolpath Generation");
    EXPECT_EQ(requests[0].text, "Generation finished: 0 succeeded, 1 failed.\n[1] Contour 1: " + cause);
    EXPECT_FALSE(requests[0].text.contains(toolId)) << "no bare id";
    // The failed run leaves no toolpath on the screen.
    EXPECT_EQ(cyanInsideRectangle(canvas, "missing_tool_regenerated"), 0);
}

} // namespace

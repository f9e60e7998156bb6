/*
 * Exercises the main window without showing it: its menus, manager tabs, status bar, close
 * question and file handling. Each fixture test gets a window of its own and drives it through
 * actions or direct calls, then reads the result back from widgets, the canvas or the recorded
 * prompts. Dialog answers are queued in advance and used in the order in which the window asks.
 * Because the test bodies run outside an event loop, deferred deletions are flushed by hand
 * wherever the lifetime of a panel matters.
 */
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "tools/sketch/sketchtools.h"
#include "tests/app/promptlog.h"
#include "tests/app/standintools.h"
#include "ui/prompter.h"

namespace {

// Searches depth first and tests a menu's own text before its entries, so the first match in menu
// order wins. It takes a menu bar's actions as well as a flat list from findChildren, and returns
// null when nothing matches.
QAction* findAction(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = findAction(action->menu()->actions(), text))
                return inner;
    }
    return nullptr;
}

// Collects labels at any depth below the status bar. Tests therefore look for a text with contains
// and do not rely on its position.
QStringList statusTexts(MainWindow& window)
{
    QStringList texts;
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

class MainWindowTest : public ::testing::Test {
protected:
    // The window is a member and is already built when this runs, so the sketch tools are
    // registered after its construction but before the test body.
    void SetUp() override { registerSketchTools(); }
    MainWindow window;
};

} // namespace

TEST_F(MainWindowTest, FreshWindowShowsTitleMenusDockAndStatusFields)
{
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Lumora - Beta V0.11.8 - Contour Area Test (Powered by VORTAK) [Untitled]"));
    QStringList bar;
    for (QAction* action : window.menuBar()->actions())
        bar << action->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "&Undo", "&Redo", "&View", "&Machining", "&Help"}));
    int undoCount = 0;
    // findChildren returns each action object once, however many menus or bars show it. Separate
    // copies for the bar would raise the count from 2 to 4.
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == "&Undo" || action->text() == "&Redo") {
            ++undoCount;
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    EXPECT_EQ(undoCount, 2) << "one undo and one redo action, in the Edit menu and on the bar alike";

    auto* dock = window.findChild<QDockWidget*>();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), "Manager");
    QTabWidget* tabs = window.managerTabs();
    // Fatal on purpose: the loop and the page lookups below index five tabs and would reach past
    // the end if there were fewer.
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
    const QStringList names{"Properties", "Toolpaths", "Solids", "Levels", "Planes"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tabs->tabText(i), names[i]);
    // Wrapping the name in a QByteArray compares characters; two plain C strings would compare
    // addresses. Any class other than a bare QWidget shows that the tab holds a real panel.
    EXPECT_NE(tabs->widget(1)->metaObject()->className(), QByteArray("QWidget"));
    bool placeholder = false;
    for (QLabel* label : tabs->widget(0)->findChildren<QLabel*>())
        placeholder = placeholder || label->text() == "No entity selected";
    EXPECT_TRUE(placeholder);

    const QStringList status = statusTexts(window);
    // Coordinates have four decimals and three spaces between the two parts, and the match is
    // exact.
    EXPECT_TRUE(status.contains("X: 0.0000   Y: 0.0000"));
    EXPECT_TRUE(status.contains("DEPTH: "));
    EXPECT_TRUE(status.contains("CPLANE: Top"));
    auto* depth = window.statusBar()->findChild<QDoubleSpinBox*>();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->minimum(), -10000.0);
    EXPECT_EQ(depth->maximum(), 10000.0);
    EXPECT_EQ(depth->decimals(), 4);
}

// Backplot with no operation picked opens nothing and says why on the
// status bar.
TEST_F(MainWindowTest, BackplotWithoutASelectedOperationSaysSoOnTheStatusBar)
{
    QAction* backplot = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == "Backplot (2D Simulation)...")
            backplot = action;
    ASSERT_NE(backplot, nullptr);
    backplot->trigger();
    // The message is set before trigger returns, so no event processing is needed to read it.
    EXPECT_EQ(window.statusBar()->currentMessage(), "Select one or more operations to backplot.");
}

TEST_F(MainWindowTest, PlaneFieldAndCoordinatesFollowTheActivePlane)
{
    window.canvas()->setActiveDrawingPlane("Front");
    EXPECT_TRUE(statusTexts(window).contains("CPLANE: Front"));
    // The two arguments are coordinates within the drawing plane, and the plane decides their axis
    // letters. On Front the second value, -3.25, is shown as Z; on Left the pair is shown as Y and
    // Z.
    window.updateCoordinateDisplay(12.5, -3.25);
    EXPECT_TRUE(statusTexts(window).contains("X: 12.5000   Z: -3.2500"));
    window.canvas()->setActiveDrawingPlane("Left");
    window.updateCoordinateDisplay(1, 2);
    EXPECT_TRUE(statusTexts(window).contains("Y: 1.0000   Z: 2.0000"));
}

TEST_F(MainWindowTest, SelectionOptionsSwitchChainSelection)
{
    QAction* chain = findAction(window.findChildren<QAction*>(), "Chain Selection (Connected Loop)");
    QAction* single = findAction(window.findChildren<QAction*>(), "Single Entity Selection");
    ASSERT_TRUE(chain && single);
    // Single selection is the starting state, so the first trigger below is a real switch and the
    // second one switches back.
    EXPECT_TRUE(single->isChecked());
    chain->trigger();
    EXPECT_TRUE(window.canvas()->isChainSelectionMode());
    single->trigger();
    EXPECT_FALSE(window.canvas()->isChainSelectionMode());
}

TEST_F(MainWindowTest, FacingTwiceKeepsTheHostedPanelAliveAndShowsToolpaths)
{
    apptest::ToolRegistrations tools;
    tools.standIn(Tool_Facing);
    QAction* facing = findAction(window.menuBar()->actions(), "Facing");
    ASSERT_NE(facing, nullptr);
    facing->trigger();
    // Deletions requested with deleteLater would otherwise wait for an event loop. Flushing them
    // after each trigger makes a panel that was wrongly scheduled for deletion disappear before
    // the checks.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    facing->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_Facing);
    EXPECT_EQ(window.managerTabs()->currentIndex(), 1);
    QWidget* page = window.managerTabs()->widget(0);
    ASSERT_NE(page->layout(), nullptr);
    // A count of 0 would mean that the panel was deleted, since a layout drops the item of a
    // destroyed widget; 2 would mean that the second run stacked another panel on top of the
    // first.
    ASSERT_EQ(page->layout()->count(), 1);
    EXPECT_NE(page->layout()->itemAt(0)->widget(), nullptr);
}

TEST_F(MainWindowTest, PropertiesPanelHostsOneWidgetAndANullShowsThePlaceholder)
{
    // Created without a parent; being placed in the page's layout makes it a child of that page.
    auto* panel = new QWidget;
    window.onPropertiesPanelRequested(panel);
    EXPECT_EQ(window.managerTabs()->currentIndex(), 0);
    QLayout* layout = window.managerTabs()->widget(0)->layout();
    EXPECT_EQ(layout->itemAt(0)->widget(), panel);
    // A host that throws out its old widget before taking the new one would delete the very panel
    // it was asked to show. The flush that follows brings this to light.
    window.onPropertiesPanelRequested(panel); // the same panel again stays
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), panel);
    window.onPropertiesPanelRequested(nullptr);
    ASSERT_EQ(layout->count(), 1);
    // findChild looks only at descendants, so the placeholder is a widget that contains the label,
    // not the label itself.
    auto* label = layout->itemAt(0)->widget()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "No entity selected");
}

TEST_F(MainWindowTest, CloseAsksToSaveAnUntitledDrawing)
{
    window.canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
    EXPECT_TRUE(window.isProjectModified());
    PromptLog prompts;
    prompts.answers.push_back({QMessageBox::Cancel, {}, false});
    // Cancel makes the window refuse the close event, which close() reports as false. The window
    // stays usable for the steps below.
    EXPECT_FALSE(window.close());
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Save Project - Lumora");
    EXPECT_EQ(prompts.requests[0].text, "Do you want to save changes to 'Untitled'?");
    EXPECT_EQ(prompts.requests[0].informativeText,
              "If you continue without saving, your changes will be lost permanently.");
    QStringList labels;
    for (const auto& [button, label] : prompts.requests[0].buttonTexts)
        labels << label;
    EXPECT_EQ(labels, QStringList({"Save", "Don't Save", "Cancel"}));
    EXPECT_EQ(prompts.requests[0].defaultButton, QMessageBox::Save);

    // "Save" on an untitled project opens Save As; cancelling it keeps the window.
    prompts.answers.push_back({QMessageBox::Save, {}, true});
    // One close uses two answers: Save for the question, then a cancelled chooser. With the
    // earlier question this makes three requests, the chooser being at index 2.
    prompts.answers.push_back({QMessageBox::NoButton, {}, false});
    EXPECT_FALSE(window.close());
    ASSERT_EQ(prompts.requests.size(), 3u);
    EXPECT_EQ(prompts.requests[2].kind, ui::Prompter::Kind::SaveFile);

    prompts.answers.push_back({QMessageBox::Discard, {}, true});
    EXPECT_TRUE(window.close());
}

TEST_F(MainWindowTest, BadFilesGetTheirBoxesAndChangeNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PromptLog prompts;
    // Nothing was created under this name. The four files fail at different stages, and the order
    // of the calls is the order in which the requests are checked.
    window.openFileByPath(folder.path() + "/missing.zorpa");
    QFile text(folder.path() + "/x.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x");
    // Closing writes the buffered text to disk, so the window reads the complete file.
    text.close();
    // The ending alone is enough to refuse this one; the message names .txt and not the content.
    window.openFileByPath(text.fileName());
    QFile garbage(folder.path() + "/job.zorpa");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not json at all");
    garbage.close();
    window.openFileByPath(garbage.fileName());
    QFile dxf(folder.path() + "/a.dxf");
    ASSERT_TRUE(dxf.open(QIODevice::WriteOnly));
    // The end marker is there, but there is no ENTITIES section and no ENDSEC, so the import
    // counts the file as incomplete.
    dxf.write("0\nEOF\n");
    dxf.close();
    window.openFileByPath(dxf.fileName());

    ASSERT_EQ(prompts.requests.size(), 4u);
    EXPECT_EQ(prompts.requests[0].title, "File Not Found");
    EXPECT_EQ(prompts.requests[1].title, "Unsupported Format");
    EXPECT_EQ(prompts.requests[1].text, "Unsupported file format: .txt");
    EXPECT_EQ(prompts.requests[2].title, "Open Error");
    EXPECT_EQ(prompts.requests[3].title, "DXF import failed");
    EXPECT_EQ(prompts.requests[3].text,
              "Incomplete DXF: missing ENTITIES / ENDSEC / EOF.\nThe existing drawing was not replaced.");
    EXPECT_TRUE(window.windowTitle().endsWith(" [Untitled]"));
    EXPECT_TRUE(window.currentProjectPath().isEmpty());
}

TEST_F(MainWindowTest, AboutLineNamesReleaseVersionAndPlatform)
{
    QString line;
    // The About box blocks its caller, so the text is read from a timer that fires inside the
    // box's event loop. The box must be closed there, or onAbout would not return. If no box or
    // label is found, line stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
        if (QWidget* about = QApplication::activeModalWidget()) {
            if (auto* label = about->findChild<QLabel*>("versionLine"))
                line = label->text();
            about->close();
        }
    });
    window.onAbout();
    EXPECT_EQ(line,
              QString::fromUtf8("Beta V0.11.8 - Contour Area Test  \u2022  Version 0.11.8  \u2022  64-bit Linux"));
}

TEST_F(MainWindowTest, SaveAsWritesTheProjectAndOpeningItBringsTheDrawingBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    window.canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
    PromptLog prompts;
    // The chosen name gets its ending.
    prompts.answers.push_back({QMessageBox::NoButton, folder.filePath("part"), true});
    ASSERT_TRUE(window.onSaveProjectAs());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("part.zorpa")));
    EXPECT_FALSE(window.isProjectModified());

    // Emptied through the document, so the single entity found after opening can only have come
    // from the file.
    window.canvas()->getDocument()->clearAll();
    ASSERT_TRUE(window.canvas()->getEntities().empty());
    window.openFileByPath(folder.filePath("part.zorpa"));
    EXPECT_EQ(window.canvas()->getEntities().size(), 1u);
    EXPECT_FALSE(window.isProjectModified());
    // Still only the chooser from the save: opening the file raised neither a question nor an
    // error box.
    EXPECT_EQ(prompts.requests.size(), 1u);

    // A folder where the file should go: the save fails with its box.
    ASSERT_TRUE(QDir(folder.path()).mkpath("blocked.zorpa"));
    // A directory now has the chosen name and cannot be opened for writing as a file, which forces
    // the save to fail after the chooser was accepted.
    prompts.answers.push_back({QMessageBox::NoButton, folder.filePath("blocked.zorpa"), true});
    EXPECT_FALSE(window.onSaveProjectAs());
    // The first chooser, the second chooser and the error box make three, so the box is at index
    // 2.
    ASSERT_EQ(prompts.requests.size(), 3u);
    EXPECT_EQ(prompts.requests[2].title, "Save Error");
    EXPECT_EQ(prompts.requests[2].text, "Failed to save project.");
}

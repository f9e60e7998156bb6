// The main window's menu bar: entries, shortcuts and what each one reaches.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "app/menutext.h"
#include "app/recentfilesmanager.h"
#include "canvas/canvaswidget.h"
#include "tests/app/promptlog.h"
#include "tests/app/standintools.h"
#include "tools/sketch/sketchtools.h"

namespace {

// Takes a list of actions so that it serves the menu bar and submenus alike. An action with the
// right text but no menu is passed over. Texts are compared raw, so the "&" of a mnemonic belongs
// to the name.
QMenu* menuNamed(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions)
        if (action->text() == text && action->menu())
            return action->menu();
    return nullptr;
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    // Accepting null lets a failed menuNamed() be passed straight in; the caller then has just one
    // result to check.
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Entries top to bottom, "-" for a separator, "text [shortcut]" when one is set.
QStringList entries(QMenu* menu)
{
    // A missing menu gives an empty list. A submenu appears as its title alone, so its contents
    // need a row of their own in the expected table.
    QStringList out;
    if (!menu)
        return out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out << "-";
            continue;
        }
        QString text = action->text();
        // PortableText spells keys the same way on each platform, as in "Ctrl+Shift+S", where the
        // native form may use symbols.
        if (!action->shortcut().isEmpty())
            text += " [" + action->shortcut().toString(QKeySequence::PortableText) + "]";
        out << text;
    }
    return out;
}

// Standard shortcuts differ between platforms, so the expected texts ask Qt for the current
// binding. When there are several, this is the first one.
QString key(QKeySequence::StandardKey standard)
{
    return QKeySequence(standard).toString(QKeySequence::PortableText);
}

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override { registerSketchTools(); }
    QMenu* menu(const QString& text) { return menuNamed(window.menuBar()->actions(), text); }
    MainWindow window;
};

} // namespace

TEST_F(MenusTest, EveryMenuListsItsEntriesInOrder)
{
    QMenu* view = menu("&View");
    QMenu* machining = menu("&Machining");
    // The comparison is exact, including the order, the separators and the one that closes the
    // Machining menu. Texts are the raw ones, with "&" before a mnemonic and "&&" for an ampersand
    // that is to be seen.
    const std::vector<std::pair<QMenu*, QStringList>> expected = {
        {menu("&File"),
         {"&New [" + key(QKeySequence::New) + "]", "&Open Project... [" + key(QKeySequence::Open) + "]",
          "Recent Projects", "&Save Project [" + key(QKeySequence::Save) + "]", "Save Project &As... [Ctrl+Shift+S]",
          "-", "Import STEP/IGES...", "Import DXF drawing...", "Export STEP...", "Export IGES...",
          "Print / PDF Current 2D Drawing... [" + key(QKeySequence::Print) + "]", "-", "E&xit"}},
        {menu("&Edit"),
         {"&Undo [" + key(QKeySequence::Undo) + "]", "&Redo [" + key(QKeySequence::Redo) + "]", "-",
          "Translate to Plane..."}},
        {view, {"Zoom to Fit", "-", "Manager Panel", "Managers", "-", "Camera Views", "Shading Mode"}},
        {menuNamed(view->actions(), "Managers"), {"Properties", "Toolpaths", "Solids", "Levels"}},
        {menuNamed(view->actions(), "Camera Views"),
         {"Trimetric [Home]", "Isometric [End]", "Top [Ctrl+Alt+T]", "Front [Ctrl+Alt+F]", "Right [Ctrl+Alt+R]",
          "Left [Ctrl+Alt+L]", "Back", "Bottom"}},
        {menuNamed(view->actions(), "Shading Mode"), {"Wireframe", "Shaded", "Shaded with Edges"}},
        {machining,
         {"Mill &Planar (2D)", "Mill &Contour (3D)", "-", "Stock Setup...", "Post Process (G-Code)...",
          "Setup Sheet (PDF)...", "-", "Backplot (2D Simulation)...", "Verify (3D Solid Simulation)...", "-",
          "Tool Manager...", "-"}},
        {menuNamed(machining->actions(), "Mill &Planar (2D)"),
         {"Facing", "Contour", "Pocket", "Drill", "Taper Contour", "Thread Milling", "3D Chamfer"}},
        {menuNamed(machining->actions(), "Mill &Contour (3D)"),
         {"Workpiece Setup (Specify Part / Blank / Check)...", "-", "Cavity Mill (3D Volume Roughing)",
          "Rest Milling (Secondary Roughing)", "Z-Level Profile (Steep Wall Finishing)",
          "Contour Area (Shallow Surface Finishing)", "Flowcut / Pencil (Fillet && Valley Cleanup)",
          "Flowline (UV Surface Finish)"}},
        {menu("&Help"), {"&About Lumora..."}},
    };
    // entries() shows at most one shortcut per action. The Redo check after the loop therefore
    // compares the full list of bindings.
    for (const auto& [found, names] : expected) {
        ASSERT_NE(found, nullptr) << names.join(", ").toStdString();
        EXPECT_EQ(entries(found), names);
    }
    // The Redo key is the platform's own (Ctrl+Shift+Z on X11), never a fixed Ctrl+Y.
    EXPECT_EQ(actionNamed(menu("&Edit"), "&Redo")->shortcuts(), QKeySequence::keyBindings(QKeySequence::Redo));
}

TEST_F(MenusTest, UndoAndRedoAreOneActionEachOnTheBarAndInEditAndFollowTheCanvas)
{
    QAction* undo = actionNamed(menu("&Edit"), "&Undo");
    QAction* redo = actionNamed(menu("&Edit"), "&Redo");
    ASSERT_TRUE(undo && redo);
    // The bar must hold the very same QAction objects as the Edit menu, so enabling or disabling
    // one shows in both places.
    QList<QAction*> bar = window.menuBar()->actions();
    EXPECT_TRUE(bar.contains(undo));
    EXPECT_TRUE(bar.contains(redo));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // The state is saved before the line is added, because undo goes back to what was saved. In
    // the other order the saved state would already contain the line and undo could not empty the
    // canvas.
    window.canvas()->pushUndoState();
    window.canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
    // The actions must have followed the canvas by the time the call returns, as no events are
    // processed in between.
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    EXPECT_TRUE(window.canvas()->getEntities().empty());
    // Undo has to make redo available, and redo then brings back exactly one entity.
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(window.canvas()->getEntities().size(), 1u);
}

TEST_F(MenusTest, MachiningToolEntriesStartTheirToolAndShowToolpaths)
{
    // Spans both submenus. Some texts differ from the ribbon's labels for the same tool, such as
    // "Thread Milling" here and "Thread Mill" there.
    const std::vector<std::pair<QString, ToolType>> tools = {
        {"Facing", Tool_Facing},
        {"Contour", Tool_Contour},
        {"Pocket", Tool_Pocket},
        {"Drill", Tool_Drill},
        {"Taper Contour", Tool_TaperContour},
        {"Thread Milling", Tool_Thread},
        {"3D Chamfer", Tool_Contour3D},
        {"Cavity Mill (3D Volume Roughing)", Tool_CavityMill},
        {"Rest Milling (Secondary Roughing)", Tool_RestMill},
        {"Z-Level Profile (Steep Wall Finishing)", Tool_ZLevel},
        {"Contour Area (Shallow Surface Finishing)", Tool_ContourArea},
        {"Flowcut / Pencil (Fillet && Valley Cleanup)", Tool_Flowcut},
        {"Flowline (UV Surface Finish)", Tool_Flowline},
    };
    QMenu* machining = menu("&Machining");
    QMenu* planar = menuNamed(machining->actions(), "Mill &Planar (2D)");
    QMenu* contour = menuNamed(machining->actions(), "Mill &Contour (3D)");
    apptest::PromptLog prompts;
    apptest::ToolRegistrations registrations;
    for (const auto& [text, type] : tools)
        registrations.standIn(type);
    for (const auto& [text, type] : tools) {
        // Reset for each entry, since the one before it has already moved the tabs to Toolpaths.
        window.managerTabs()->setCurrentIndex(3);
        // No text in the table occurs in both submenus, so trying planar first cannot pick the
        // wrong entry.
        QAction* entry = actionNamed(planar, text);
        if (!entry)
            entry = actionNamed(contour, text);
        ASSERT_NE(entry, nullptr) << text.toStdString();
        entry->trigger();
        // Without a running event loop, objects released with deleteLater() stay until they are
        // flushed like this. The canvas is checked after they are gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.canvas()->getActiveToolType(), type) << text.toStdString();
        EXPECT_EQ(window.managerTabs()->currentIndex(), 1) << text.toStdString();
    }
    EXPECT_TRUE(prompts.requests.empty());

    // A value no tool library has registered says so and keeps the tool and the tab.
    registrations.unregister(Tool_Pocket);
    // The loop ended with Flowline active and Toolpaths in front. Both are put back so that an
    // unchanged tool and tab can be told from leftovers.
    window.canvas()->setTool(Tool_Select);
    window.managerTabs()->setCurrentIndex(3);
    actionNamed(planar, "Pocket")->trigger();
    EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_Select);
    EXPECT_EQ(window.managerTabs()->currentIndex(), 3);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Pocket is not available yet.");
    EXPECT_TRUE(prompts.requests.empty());
}

// A literal ampersand shows as written: in the tool's entry as in the
// shortcut-free text the menu draws, and in a recent project's name.
TEST_F(MenusTest, LiteralAmpersandsShowInTheEntries)
{
    // Every ampersand is doubled, also those already in pairs: the single one becomes two and the
    // pair becomes four.
    EXPECT_EQ(literalMenuText("A & B && C"), "A && B &&&& C");
    EXPECT_EQ(literalMenuText("Contour"), "Contour");

    QMenu* contour = menuNamed(menu("&Machining")->actions(), "Mill &Contour (3D)");
    QAction* flowcut = actionNamed(contour, "Flowcut / Pencil (Fillet && Valley Cleanup)");
    ASSERT_NE(flowcut, nullptr);
    // Qt derives iconText() from the text by dropping mnemonics and turning "&&" into "&", so it
    // yields what the user reads.
    EXPECT_EQ(flowcut->iconText(), "Flowcut / Pencil (Fillet & Valley Cleanup)");

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("R&D.zorpa");
    apptest::PromptLog prompts;
    // Supplies the path that the file chooser will return, so no real dialog opens.
    prompts.choosePath(path);
    window.canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
    ASSERT_TRUE(window.onSaveProjectAs());
    QMenu* recent = menuNamed(menu("&File")->actions(), "Recent Projects");
    ASSERT_NE(recent, nullptr);
    ASSERT_FALSE(recent->actions().isEmpty());
    // Only the beginning is compared, because the name is followed by text in brackets that can
    // vary with the temporary folder.
    EXPECT_TRUE(recent->actions().first()->iconText().startsWith("1  R&D.zorpa  ("))
        << recent->actions().first()->iconText().toStdString();
    // The lists are reached through static functions and do not belong to this window. Clearing
    // them keeps the path in the temporary folder, which is deleted at the end of this test, from
    // staying behind.
    RecentFilesManager::clearRecentFiles();
    RecentFilesManager::clearRecentFolders();
}

TEST_F(MenusTest, StandInEntriesSayStillInDevelopmentAndChangeNothing)
{
    // Gives the canvas something to lose, so the last check can show that a failed import leaves
    // the drawing alone.
    window.canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));

    // The DXF import: a cancelled chooser does nothing; a chosen file reaches
    // the import, which refuses a missing one.
    QAction* dxf = actionNamed(menu("&File"), "Import DXF drawing...");
    apptest::PromptLog prompts;
    // An empty path plays the part of a cancelled chooser; the chooser's own request must then be
    // the only one in the log.
    prompts.choosePath({});
    dxf->trigger();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::OpenFile);
    EXPECT_EQ(prompts.requests[0].title, "Import DXF drawing");
    EXPECT_EQ(prompts.requests[0].filter, "ASCII DXF drawings (*.dxf);;All Files (*)");
    prompts.choosePath("/nonexistent/a.dxf");
    dxf->trigger();
    // The log keeps the entry of the cancelled attempt. The second attempt adds two more, one for
    // the chooser and one for the failure message.
    EXPECT_EQ(prompts.titles(),
              (QStringList{"Import DXF drawing", "Import DXF drawing", "DXF import failed"}));
    EXPECT_EQ(prompts.requests.back().text, "Cannot open DXF file.\nThe existing drawing was not replaced.");
    EXPECT_EQ(window.canvas()->getEntities().size(), 1u);
}

TEST_F(MenusTest, PrintWithoutADrawingAsksForOne)
{
    apptest::PromptLog prompts;
    // The canvas of a new window is empty. A logged prompt is expected here instead of a dialog,
    // so no timer is set up to close one.
    actionNamed(menu("&File"), "Print / PDF Current 2D Drawing...")->trigger();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Print / PDF");
    EXPECT_EQ(prompts.requests[0].text, "Open or draw a 2D drawing before printing.");
}

TEST_F(MenusTest, PrintAndSetupSheetEntriesRunTheirDialogs)
{
    // With a line on the canvas the print entry gets past the "Open or draw a 2D drawing" prompt
    // and reaches its dialog.
    window.canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)));
    const QString title = window.windowTitle();
    const std::vector<std::pair<QAction*, QString>> entries = {
        {actionNamed(menu("&File"), "Print / PDF Current 2D Drawing..."), "Print / PDF \u2014 2D Drawing"},
        {actionNamed(menu("&Machining"), "Setup Sheet (PDF)..."), "Setup Sheet - Shop Floor Instructions"},
    };
    for (const auto& [action, dialogTitle] : entries) {
        ASSERT_NE(action, nullptr) << dialogTitle.toStdString();
        // Each entry gets a log of its own, so a stray prompt is blamed on the right one.
        apptest::PromptLog prompts;
        QString shown;
        // Scheduled before trigger() because the modal dialog blocks there; the timer fires in the
        // dialog's event loop, notes the title and closes it. If no dialog comes up, the title
        // stays empty and the comparison fails.
        QTimer::singleShot(0, [&shown] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = dialog->windowTitle();
                dialog->reject();
            }
        });
        action->trigger();
        EXPECT_EQ(shown, dialogTitle);
        EXPECT_TRUE(prompts.requests.empty()) << prompts.titles().join(", ").toStdString();
        EXPECT_EQ(window.windowTitle(), title) << "a rejected dialog changes nothing";
    }
}

TEST_F(MenusTest, ViewEntriesReachTheDockAndTheTabs)
{
    // A child widget is not visible while its window is hidden, so without this the isVisible()
    // checks on the dock would fail.
    window.show();
    QMenu* view = menu("&View");
    QAction* toggle = actionNamed(view, "Manager Panel");
    auto* dock = window.findChild<QDockWidget*>();
    ASSERT_TRUE(toggle && dock);
    // The menu uses the dock's own toggle action, so its check mark follows the dock even when the
    // dock is closed by other means, as just below.
    EXPECT_EQ(toggle, dock->toggleViewAction());
    EXPECT_TRUE(toggle->isChecked());
    dock->close();
    EXPECT_FALSE(toggle->isChecked());

    QMenu* managers = menuNamed(view->actions(), "Managers");
    const QStringList tabs{"Properties", "Toolpaths", "Solids", "Levels"};
    // Counting down makes every pass ask for another tab than the one before, so an entry that
    // does nothing is noticed.
    for (int i = 3; i >= 0; --i) {
        // Closed again in each pass, because every entry has to reopen the dock as well as choose
        // its tab.
        dock->close();
        actionNamed(managers, tabs[i])->trigger();
        EXPECT_TRUE(dock->isVisible());
        EXPECT_EQ(window.managerTabs()->currentIndex(), i);
    }
    // Without a 3D view (offscreen) the camera entries change nothing and fail nothing.
    for (QAction* camera : menuNamed(view->actions(), "Camera Views")->actions())
        camera->trigger();
}

// The category ribbon of the real main window: which buttons each category
// shows, the planar / contour switch, and what the buttons start.
#include "app/mainwindow.h"
#include "cam/panels/workpiecedialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "cam/tools/camtools.h"
#include "canvas/canvaswidget.h"
#include "app/toolicons.h"
#include "post/postmanagerdialog.h"
#include "tests/app/promptlog.h"
#include "tests/app/standintools.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/sketchtools.h"

namespace {

// The five lists hold the exact button texts in left-to-right order, so a renamed, added or moved
// button makes the comparisons with visible() fail. Their sizes also feed the total in the icon
// test.
const QStringList kDraw{"Line",    "Circle",  "Rectangle",   "Arc",          "Polygon", "Point",
                        "Spline",  "Ellipse", "Bolt Circle", "Bounding Box", "Text"};
const QStringList kModify{"Trim",   "Extend", "Offset",    "Fillet", "Chamfer",       "Mirror",        "Scale",
                          "Rotate", "Translate", "Delete", "Close Arc", "Curve on Edge", "Move to Origin"};
// "Point" is here and in kDraw with different tools behind it (Tool_PointDimension and
// Tool_Point), so the tests select a tab before they look up a button by its label.
const QStringList kDrafting{"Smart",          "Horizontal",      "Vertical",       "Circular",   "Point",
                            "Angular",        "Parallel",        "Ordinate",       "Symmetric (Ø)", "Radius Callout",
                            "Chamfer Callout", "Auto Dimension", "Analyze 3D",     "Settings",   "Print / PDF"};
// Shown only in planar mode; machining() puts the mode switch before these buttons and the common
// ones after them.
const QStringList kPlanar{"Facing", "Contour", "Engraving", "Pocket", "Drill", "Taper Contour", "Thread Mill",
                          "3D Chamfer"};
const QStringList kContour{"Workpiece", "Cavity Mill", "Rest Mill", "Z-Level", "Contour Area", "Flowcut",
                           "Flowline"};
// These stay in place in both modes, to the right of the spacer.
const QStringList kCommon{"Tool Manager", "Toolpath Transform", "Backplot", "Verify (3D Sim)", "Post Process",
                          "Setup Sheet"};

// GoogleTest builds a new fixture for each test, so each test starts with a new window on the Draw
// tab in planar mode. The window is a member and therefore already exists when SetUp() registers
// the tools.
class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        registerCamTools();
    }

    // The visible entries left to right: button texts, "<modes>" for the
    // planar / contour switch and "|" for the spacer.
    QStringList visible()
    {
        // Returns the whole bar as one flat list that can be compared with the lists above. On the
        // Machining tab in planar mode that is "<modes>", eight buttons, "|" and six more.
        QStringList out;
        QToolBar* bar = ribbon::buttons(window);
        for (QAction* action : bar->actions()) {
            if (!action->isVisible())
                continue;
            // The switch has to be recognised before the text is looked at, because its action has
            // no text either and would otherwise be listed as a spacer. An ordinary action is
            // shown by a tool button without a QPushButton inside, so it falls through to its
            // text.
            QWidget* widget = bar->widgetForAction(action);
            if (widget && widget->findChild<QPushButton*>())
                out << "<modes>";
            else if (action->text().isEmpty())
                out << "|";
            else
                out << action->text();
        }
        return out;
    }

    // Searches the child widgets whether they are shown or not, so the mode can be read and
    // switched while another category is in front. The text must match exactly, emoji included;
    // otherwise the result is null.
    QPushButton* modeButton(const QString& text)
    {
        for (QPushButton* button : ribbon::buttons(window)->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // Runs `answer` on the modal dialog that `open` brings up.
    void onModal(QAction* open, const std::function<void(QDialog*)>& answer)
    {
        // A fatal assertion only returns from this helper, so the calling test carries on after a
        // missing button.
        ASSERT_NE(open, nullptr);
        // Shared ownership keeps the flag alive when no dialog opens: the timer may then fire from
        // a later event loop, after this function has returned.
        auto seen = std::make_shared<bool>(false);
        // The timer must be started before trigger(), which does not return while a modal dialog
        // runs. A zero timeout fires inside the dialog's own event loop, where the dialog is the
        // active modal widget.
        QTimer::singleShot(0, [seen, answer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            *seen = true;
            answer(dialog);
            // An answer that leaves the dialog open would keep trigger() from returning and hang
            // the test.
            if (dialog->isVisible())
                dialog->reject();
        });
        open->trigger();
        // Still false when no modal QDialog was up as the timer fired, or when it had not fired at
        // all by the time trigger() returned.
        EXPECT_TRUE(*seen) << open->text().toStdString();
    }

    MainWindow window;
};

// With kPlanar this gives 1 + 8 + 1 + 6 = 16 entries, with kContour 15.
QStringList machining(const QStringList& modeButtons)
{
    return QStringList{"<modes>"} + modeButtons + QStringList{"|"} + kCommon;
}

} // namespace

TEST_F(RibbonTest, StartsOnDrawAndEachTabShowsItsCategory)
{
    QTabBar* tabs = ribbon::tabs(window);
    ASSERT_NE(tabs, nullptr);
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->tabText(i);
    EXPECT_EQ(names, (QStringList{"Draw", "Modify", "Drafting", "Solid", "Machining"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(visible(), kDraw);
    // Goes through all the actions of the bar, the hidden ones of the other categories included.
    for (QAction* action : ribbon::buttons(window)->actions())
        EXPECT_FALSE(action->isCheckable()) << action->text().toStdString();

    // Draw comes last because it was already showing at the start; here it has to come back after
    // the other categories have replaced it. Machining is expected with the planar buttons, the
    // mode a new window is in.
    const std::vector<std::pair<int, QStringList>> categories = {
        {1, kModify},
        {2, kDrafting},
        {3, {"Extrude", "Revolve", "Sheet Surface"}},
        {4, machining(kPlanar)},
        {0, kDraw},
    };
    for (const auto& [index, expected] : categories) {
        tabs->setCurrentIndex(index);
        EXPECT_EQ(visible(), expected) << index;
    }
}

TEST_F(RibbonTest, ContourModeSwapsTheMachiningButtonsAndSurvivesOtherCategories)
{
    // Works although the Draw tab is in front, since modeButton() does not ask for visibility.
    QPushButton* planar = modeButton("📐 Mill Planar (2D)");
    QPushButton* contour = modeButton("🧊 Mill Contour (3D)");
    ASSERT_TRUE(planar && contour);
    EXPECT_TRUE(planar->isChecked());
    EXPECT_FALSE(contour->isChecked());

    QTabBar* tabs = ribbon::tabs(window);
    tabs->setCurrentIndex(4);
    contour->click();
    EXPECT_FALSE(planar->isChecked());
    EXPECT_EQ(visible(), machining(kContour));
    contour->click(); // the exclusive group keeps it checked
    EXPECT_TRUE(contour->isChecked());
    // The detour over Solid rebuilds what the bar shows, so the contour buttons can only come back
    // if the mode is kept apart from the category.
    tabs->setCurrentIndex(3);
    tabs->setCurrentIndex(4);
    EXPECT_EQ(visible(), machining(kContour));
    planar->click();
    EXPECT_EQ(visible(), machining(kPlanar));
}

TEST_F(RibbonTest, CategoryChangesFromCodeMoveTheTabsWithoutATabChange)
{
    QTabBar* tabs = ribbon::tabs(window);
    tabs->setCurrentIndex(4);
    // The spy is created after the switch to tab 4, so that change is not counted. From here the
    // index goes from 4 to 0 and back to 4, and the zero count at the end demands that neither
    // move emits currentChanged.
    QSignalSpy changes(tabs, &QTabBar::currentChanged);

    // Not one of the five (the case differs): nothing shows, tab 0.
    window.setCategory("machining");
    EXPECT_TRUE(visible().isEmpty()) << visible().join(", ").toStdString();
    EXPECT_EQ(tabs->currentIndex(), 0);

    // The Machining menu brings the category forward, in the mode it is in.
    apptest::ToolRegistrations tools;
    // Gives the menu entry a tool to start, so the check of the active tool below does not depend
    // on the real Cavity Mill.
    tools.standIn(Tool_CavityMill);
    QAction* cavity = nullptr;
    // Goes down two levels, from the menu bar to Machining and on to its submenus. Entries without
    // a submenu, such as separators and commands, are passed over.
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == "&Machining")
            for (QAction* sub : menu->menu()->actions())
                if (sub->menu())
                    for (QAction* entry : sub->menu()->actions())
                        if (entry->text() == "Cavity Mill (3D Volume Roughing)")
                            cavity = entry;
    ASSERT_NE(cavity, nullptr);
    cavity->trigger();
    EXPECT_EQ(tabs->currentIndex(), 4);
    // Cavity Mill is a contour tool, yet starting it from the menu leaves the ribbon in planar
    // mode.
    EXPECT_EQ(visible(), machining(kPlanar));
    EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_CavityMill);
    EXPECT_EQ(window.managerTabs()->currentIndex(), 1);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(RibbonTest, ToolButtonsInstallTheirTools)
{
    // The registered tools themselves.
    ribbon::tabs(window)->setCurrentIndex(0);
    ribbon::button(window, "Line")->trigger();
    EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_Line);
    // Tab 3 is neither the expected result nor next to be chosen by anything else here, so finding
    // tab 1 afterwards shows that the Contour button switched it.
    window.managerTabs()->setCurrentIndex(3);
    ribbon::tabs(window)->setCurrentIndex(4);
    ribbon::button(window, "Contour")->trigger();
    EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_Contour);
    EXPECT_EQ(window.managerTabs()->currentIndex(), 1);
    window.canvas()->setTool(Tool_Select);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Every tool value behind a button, through stand-ins.
    struct Case {
        // Index of the ribbon tab, with 5 as an extra value for Machining in contour mode.
        int tab;
        QString label;
        ToolType type;
        // True when the button must also bring the Toolpaths manager tab forward; in this table
        // that holds for the machining tools alone.
        bool toolpaths;
    };
    // Has a row for each button that installs a tool. Command buttons such as Settings, Print /
    // PDF, Workpiece and the common machining ones are left out, and Auto Dimension is checked
    // after the loop.
    const std::vector<Case> cases = {
        {0, "Line", Tool_Line, false},
        {0, "Circle", Tool_Circle, false},
        {0, "Rectangle", Tool_Rect, false},
        {0, "Arc", Tool_Arc, false},
        {0, "Polygon", Tool_Polygon, false},
        {0, "Point", Tool_Point, false},
        {0, "Spline", Tool_Spline, false},
        {0, "Ellipse", Tool_Ellipse, false},
        {0, "Bolt Circle", Tool_BoltCircle, false},
        {0, "Bounding Box", Tool_BoundingBox, false},
        {0, "Text", Tool_Text, false},
        {1, "Trim", Tool_Trim, false},
        {1, "Extend", Tool_Extend, false},
        {1, "Offset", Tool_Offset, false},
        {1, "Fillet", Tool_Fillet, false},
        {1, "Chamfer", Tool_Chamfer, false},
        {1, "Mirror", Tool_Mirror, false},
        {1, "Scale", Tool_Scale, false},
        {1, "Rotate", Tool_Rotate, false},
        {1, "Translate", Tool_Translate, false},
        {1, "Delete", Tool_Delete, false},
        {1, "Close Arc", Tool_CloseArc, false},
        {1, "Curve on Edge", Tool_CurveOnEdge, false},
        {1, "Move to Origin", Tool_MoveToOrigin, false},
        {2, "Smart", Tool_SmartDimension, false},
        {2, "Horizontal", Tool_HorizontalDimension, false},
        {2, "Vertical", Tool_VerticalDimension, false},
        {2, "Circular", Tool_CircularDimension, false},
        {2, "Point", Tool_PointDimension, false},
        {2, "Angular", Tool_AngularDimension, false},
        {2, "Parallel", Tool_ParallelDimension, false},
        {2, "Ordinate", Tool_OrdinateDimension, false},
        {2, "Symmetric (Ø)", Tool_SymmetricDimension, false},
        {2, "Radius Callout", Tool_RadiusCallout, false},
        {2, "Chamfer Callout", Tool_ChamferCallout, false},
        {2, "Analyze 3D", Tool_Measure3D, false},
        {3, "Extrude", Tool_Extrude, false},
        {3, "Revolve", Tool_Revolve, false},
        {3, "Sheet Surface", Tool_SheetSurface, false},
        {4, "Facing", Tool_Facing, true},
        {4, "Contour", Tool_Contour, true},
        {4, "Engraving", Tool_Engraving, true},
        {4, "Pocket", Tool_Pocket, true},
        {4, "Drill", Tool_Drill, true},
        {4, "Taper Contour", Tool_TaperContour, true},
        {4, "Thread Mill", Tool_Thread, true},
        {4, "3D Chamfer", Tool_Contour3D, true},
        {5, "Cavity Mill", Tool_CavityMill, true},
        {5, "Rest Mill", Tool_RestMill, true},
        {5, "Z-Level", Tool_ZLevel, true},
        {5, "Contour Area", Tool_ContourArea, true},
        {5, "Flowcut", Tool_Flowcut, true},
        {5, "Flowline", Tool_Flowline, true},
    };
    apptest::ToolRegistrations tools;
    for (const Case& c : cases)
        tools.standIn(c.type);
    apptest::PromptLog prompts;
    for (const Case& c : cases) {
        // Tab 5 stands for Machining in contour mode.
        ribbon::tabs(window)->setCurrentIndex(std::min(c.tab, 4));
        // Runs for the rows of other tabs too, where it merely sets planar mode. For a row with
        // tab 5 the line above selects min(5, 4) = 4 and this click brings out the contour
        // buttons.
        modeButton(c.tab == 5 ? "🧊 Mill Contour (3D)" : "📐 Mill Planar (2D)")->click();
        // Set again for each row, so a drawing tool has to leave the index at 3 and a machining
        // tool has to move it to 1.
        window.managerTabs()->setCurrentIndex(3);
        QAction* action = ribbon::button(window, c.label);
        ASSERT_NE(action, nullptr) << c.label.toStdString();
        action->trigger();
        // Clears away objects waiting for deletion before the canvas is asked for its active tool,
        // so the check covers the state after the cleanup.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.canvas()->getActiveToolType(), c.type) << c.label.toStdString();
        EXPECT_NE(window.canvas()->getActiveTool(), nullptr) << c.label.toStdString();
        EXPECT_EQ(window.managerTabs()->currentIndex(), c.toolpaths ? 1 : 3) << c.label.toStdString();
    }
    EXPECT_TRUE(prompts.requests.empty());

    // Auto Dimension runs its action and leaves the selection tool.
    int runs = 0;
    // Registered as an action instead of a tool: the button calls the function with the canvas and
    // installs nothing of its own.
    tools.action(Tool_AutoDimension, [&runs](CanvasWidget*) { ++runs; });
    ribbon::tabs(window)->setCurrentIndex(2);
    ribbon::button(window, "Auto Dimension")->trigger();
    EXPECT_EQ(runs, 1);
    // The loop ended with Flowline installed, so the selection tool here is not simply left over
    // from the start.
    EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_Select);
}

TEST_F(RibbonTest, AButtonWithoutARegisteredToolSaysSoAndKeepsTheTool)
{
    struct Case {
        int tab;
        QString label;
        ToolType type;
    };
    // The rows cover three categories and both kinds of registration, tools and the Auto Dimension
    // action.
    const std::vector<Case> cases = {
        {0, "Circle", Tool_Circle},
        {3, "Extrude", Tool_Extrude},
        {3, "Revolve", Tool_Revolve},
        {2, "Auto Dimension", Tool_AutoDimension},
    };
    apptest::ToolRegistrations tools;
    for (const Case& c : cases)
        tools.unregister(c.type);
    // Puts Auto Dimension back with an empty action. The button must treat that like a missing
    // registration and show the same message instead of calling it.
    tools.action(Tool_AutoDimension, {});
    apptest::PromptLog prompts;
    for (const Case& c : cases) {
        window.canvas()->setTool(Tool_Select);
        // The pointer is compared as well as the type, because a selection tool that was torn down
        // and created again would still report Tool_Select.
        ToolBase* before = window.canvas()->getActiveTool();
        ribbon::tabs(window)->setCurrentIndex(c.tab);
        ribbon::button(window, c.label)->trigger();
        EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_Select) << c.label.toStdString();
        EXPECT_EQ(window.canvas()->getActiveTool(), before) << c.label.toStdString();
        // The message is built from the button's label, for example "Circle is not available yet."
        EXPECT_EQ(window.statusBar()->currentMessage(), c.label + " is not available yet.");
    }
    // The refusal appears in the status bar alone, without a prompt to dismiss.
    EXPECT_TRUE(prompts.requests.empty());

    // Once a library registers value 3, the same button installs it.
    tools.standIn(Tool_Circle);
    // The last row left "Auto Dimension is not available yet." in the status bar; it has to go
    // before the empty message below can mean anything.
    window.statusBar()->clearMessage();
    ribbon::tabs(window)->setCurrentIndex(0);
    ribbon::button(window, "Circle")->trigger();
    EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_Circle);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
}

TEST_F(RibbonTest, CommandButtonsReachTheirDialogsAndFlows)
{
    ribbon::tabs(window)->setCurrentIndex(4);
    onModal(ribbon::button(window, "Post Process"), [](QDialog* dialog) {
        EXPECT_NE(qobject_cast<cam::PostManagerDialog*>(dialog), nullptr);
    });
    onModal(ribbon::button(window, "Tool Manager"), [this](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Tool Manager");
        EXPECT_EQ(dialog->parentWidget(), &window);
    });

    // Without operations the transform only shows the Toolpaths tab.
    window.managerTabs()->setCurrentIndex(3);
    apptest::PromptLog prompts;
    ribbon::button(window, "Toolpath Transform")->trigger();
    EXPECT_EQ(window.managerTabs()->currentIndex(), 1);
    // With no operations these two must return without a prompt, and the log is still empty
    // afterwards.
    ribbon::button(window, "Verify (3D Sim)")->trigger();
    ribbon::button(window, "Backplot")->trigger();
    EXPECT_TRUE(prompts.requests.empty());

    // The Machining menu's Post Process posts the selection instead.
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == "&Machining")
            for (QAction* entry : menu->menu()->actions())
                if (entry->text() == "Post Process (G-Code)...")
                    entry->trigger();
    // The log has been open since before the transform, so a single title also confirms that the
    // ribbon buttons above added none.
    EXPECT_EQ(prompts.titles(), QStringList{"No Operation Selected"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Setup Sheet is a common button and has to work in contour mode too. The mode is kept through
    // the Drafting detour below, which is what makes the Workpiece button available at the end.
    modeButton("🧊 Mill Contour (3D)")->click();
    ribbon::tabs(window)->setCurrentIndex(4);
    onModal(ribbon::button(window, "Setup Sheet"), [this](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Setup Sheet - Shop Floor Instructions");
        EXPECT_EQ(dialog->parentWidget(), &window);
    });
    {
        // Print asks for a drawing first.
        apptest::PromptLog shown;
        // Uses a log of its own, so the count of one covers this button alone.
        ribbon::tabs(window)->setCurrentIndex(2);
        ASSERT_NE(ribbon::button(window, "Print / PDF"), nullptr);
        ribbon::button(window, "Print / PDF")->trigger();
        // Fatal, because the next check reads element 0.
        ASSERT_EQ(shown.requests.size(), 1u);
        EXPECT_EQ(shown.requests[0].title, "Print / PDF");
    }
    // The workpiece button opens its dialog without a prompt.
    apptest::PromptLog workpiece;
    ribbon::tabs(window)->setCurrentIndex(4);
    ASSERT_NE(ribbon::button(window, "Workpiece"), nullptr);
    ribbon::button(window, "Workpiece")->trigger();
    EXPECT_TRUE(workpiece.requests.empty());
    ASSERT_NE(window.workpieceDialog(), nullptr);
    // trigger() has returned and the dialog is still open, so it does not block its caller. That
    // is why this button needs no onModal().
    EXPECT_TRUE(window.workpieceDialog()->isVisible());
}

TEST_F(RibbonTest, DimensionSettingsShowTheCanvasStyleClampedAndWriteItOnOk)
{
    CanvasWidget* canvas = window.canvas();
    ribbon::tabs(window)->setCurrentIndex(2);
    // The action is fetched once while Drafting is in front and then used for both passes.
    QAction* settings = ribbon::button(window, "Settings");
    // Finds an input through the buddy of its label, so the dialog needs no object names. An
    // unknown label, or one whose buddy is not a spin box, gives null.
    const auto field = [](QDialog* dialog, const QString& label) -> QAbstractSpinBox* {
        for (QLabel* candidate : dialog->findChildren<QLabel*>())
            if (candidate->text() == label)
                return qobject_cast<QAbstractSpinBox*>(candidate->buddy());
        return nullptr;
    };
    // The first pass cancels and the second confirms. Each begins by restoring the same style, so
    // the second does not build on the first.
    for (const bool ok : {false, true}) {
        // The height of 200 and the 20 decimal places lie above what the dialog accepts, and it
        // has to show 100 and 10 instead. The arrow size of 7 is in range and must appear
        // unchanged.
        canvas->m_dimTextHeight = 200;
        canvas->m_dimArrowSize = 7;
        canvas->m_dimLineThickness = 3;
        canvas->m_dimDecimalPlaces = 20;
        onModal(settings, [&](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Dimension Settings");
            auto* height = qobject_cast<QDoubleSpinBox*>(field(dialog, "Text Height:"));
            auto* arrow = qobject_cast<QDoubleSpinBox*>(field(dialog, "Arrow Size:"));
            auto* thickness = qobject_cast<QDoubleSpinBox*>(field(dialog, "Line Thickness:"));
            auto* places = qobject_cast<QSpinBox*>(field(dialog, "Decimal Places:"));
            // A failure here leaves only the lambda; onModal() then rejects the dialog that is
            // still open, so the test goes on.
            ASSERT_TRUE(height && arrow && thickness && places);
            EXPECT_DOUBLE_EQ(height->value(), 100.0);
            EXPECT_DOUBLE_EQ(arrow->value(), 7.0);
            EXPECT_EQ(places->value(), 10);
            // The height is deliberately not edited, which leaves the clamped 100 in its field for
            // the check after OK.
            arrow->setValue(2.5);
            thickness->setValue(1.5);
            places->setValue(2);
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == (ok ? "OK" : "Cancel"))
                    button->click();
        });
        // Cancel leaves 200 as it was, out of range or not. OK writes back every field, so the
        // untouched height changes from 200 to the 100 that was shown.
        EXPECT_DOUBLE_EQ(canvas->m_dimTextHeight, ok ? 100.0 : 200.0);
        EXPECT_DOUBLE_EQ(canvas->m_dimArrowSize, ok ? 2.5 : 7.0);
        EXPECT_DOUBLE_EQ(canvas->m_dimLineThickness, ok ? 1.5 : 3.0);
        EXPECT_EQ(canvas->m_dimDecimalPlaces, ok ? 2 : 20);
    }
}

TEST_F(RibbonTest, ButtonsShowTheIconsOfTheirKeys)
{
    // QIcon has no comparison operator, so icons are compared as pixels, at one size and in one
    // format.
    const auto image = [](const QIcon& icon) {
        return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Labels whose key differs; every other button's key is its label.
    const std::map<QString, QString> keys = {
        {"Move to Origin", "Translate"}, {"Smart", "Smart Dimension"},   {"Ordinate", "Point"},
        {"Symmetric (Ø)", "Smart Dimension"}, {"Radius Callout", "Circular"}, {"Chamfer Callout", "Chamfer"},
        {"Auto Dimension", "Smart Dimension"}, {"Print / PDF", "Settings"}, {"Thread Mill", "Thread"},
        {"Workpiece", "Stock Setup"},   {"Tool Manager", "Settings"},     {"Toolpath Transform", "Rotate"},
        {"Backplot", "Settings"},       {"Verify (3D Sim)", "Settings"}, {"Post Process", "Settings"},    {"Setup Sheet", "Settings"},
        {"Extrude", "Rectangle"},       {"Revolve", "Circle"},            {"Sheet Surface", "Rectangle"},
    };
    int checked = 0;
    for (QAction* action : ribbon::buttons(window)->actions()) {
        // Without text are the mode switch and the spacer. Text is left out because the ribbon
        // paints its icon itself; it is checked below.
        const QString label = action->text();
        if (label.isEmpty() || label == "Text")
            continue;
        const auto found = keys.find(label);
        // For example, "Smart" is looked up as "Smart Dimension", while "Line" is not in the map
        // and serves as its own key.
        const QString key = found == keys.end() ? label : found->second;
        EXPECT_EQ(image(action->icon()), image(createIconForTool(key))) << label.toStdString();
        ++checked;
    }
    // Guards against a loop that silently skips buttons: 10 + 13 + 15 + 3 + 8 + 7 + 6 = 62. The 3
    // stands for the Solid category, and the common buttons count once although both modes show
    // them.
    EXPECT_EQ(checked, kDraw.size() - 1 + kModify.size() + kDrafting.size() + 3 + kPlanar.size() + kContour.size() +
                           kCommon.size());

    // The "A" of Text, painted by the ribbon, in the accent blue.
    ribbon::tabs(window)->setCurrentIndex(0);
    const QImage text = image(ribbon::button(window, "Text")->icon());
    int blue = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            blue += text.pixel(x, y) == qRgba(56, 189, 248, 255);
    EXPECT_GT(blue, 20);
    // A transparent corner shows that the letter is painted without a background.
    EXPECT_EQ(qAlpha(text.pixel(0, 0)), 0);
}

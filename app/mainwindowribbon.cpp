// The category ribbon: the tabs strip and the one tool bar of large buttons
// whose visible part follows the chosen category.
#include "app/mainwindow.h"

#include <exception>
#include <functional>

#include <QAction>
#include <QButtonGroup>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <Standard_Failure.hxx>

#include "app/dimensionsettingsdialog.h"
#include "app/menutext.h"
#include "app/toolicons.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "canvas/canvaswidget.h"
#include "exchange/setupsheetdialog.h"
#include "services/logger.h"
#include "tools/toolregistry.h"
#include "tools/tooltype.h"
#include "ui/prompter.h"

namespace {

// Index order of the tabs; the names are compared exactly.
const char* const kCategories[] = {"Draw", "Modify", "Drafting", "Solid", "Machining"};
// Must match the number of entries in kCategories. It bounds both the name search in setCategory
// and the tab index check in createToolbars, so a larger value would read past the array and a
// smaller one would leave the last tabs without effect.
constexpr int kCategoryCount = 5;

const char* const kCategoriesSheet =
    "QToolBar {  background-color: #15191e;  border-bottom: 1px solid #2d333f;  padding: 0px 4px;}";

const char* const kTabSheet =
    "QTabBar::tab {  background-color: #1e222b;  color: #8a909d;  border: 1px solid #2d333f;  border-bottom: none;  "
    "border-top-left-radius: 4px;  border-top-right-radius: 4px;  padding: 8px 28px;  font-weight: bold;  "
    "font-size: 12px;  margin-right: 4px;}QTabBar::tab:hover {  background-color: #2f3743;  color: #d8dee9;}"
    "QTabBar::tab:selected {  background-color: #2563eb;  color: white;  border-color: #3b82f6;}";

// Qt ignores text-transform; the labels show as written.
const char* const kMainToolbarSheet =
    "QToolBar {  background-color: #15191e;  border-bottom: 1px solid #2d333f;  spacing: 16px;  padding: 6px 4px;}"
    "QToolButton {  background-color: transparent;  border: 1px solid transparent;  border-radius: 4px;  color: "
    "#e2e8f0;  font-family: 'Segoe UI';  font-size: 8px;  font-weight: bold;  padding: 6px 8px;  text-transform: "
    "uppercase;  min-width: 52px;}QToolButton:hover {  background-color: #1e293b;  color: #f8fafc;}"
    "QToolButton:checked {  background-color: #15191e;  border: 1px solid #38bdf8;  color: #38bdf8;}";

// The hover rule leaves out the checked state, so the chosen mode keeps its blue fill while the
// pointer is over it.
const char* const kModeButtonSheet =
    "QPushButton { background: #0f172a; color: #94a3b8; border: 1px solid #334155; border-radius: 4px; padding: 4px "
    "10px; font-weight: bold; font-size: 11px; }QPushButton:checked { background: #2563eb; color: #ffffff; "
    "border-color: #3b82f6; }QPushButton:hover:!checked { background: #1e293b; color: #f8fafc; }";

// The "Text" button alone has its icon drawn here: a bold "A".
QIcon textIcon()
{
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined contents, so it is cleared before painting; otherwise stray
    // pixels could show around the letter.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font;
    // The size is set in pixels, not points, so the letter keeps its proportion to the 32-pixel
    // square whatever the screen's DPI.
    font.setPixelSize(25);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#38bdf8")));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("A"));
    // The painter lets go of the pixmap before the icon takes its copy of it.
    painter.end();
    return QIcon(pixmap);
}

// Auto Dimension runs an action; every other value installs a tool.
bool toolRegistered(ToolType type)
{
    if (type == Tool_AutoDimension)
        return static_cast<bool>(toolAction(type));
    // The factory is only tested for being set, not called, so the question itself builds no tool.
    return static_cast<bool>(toolFactory(type));
}

} // namespace

// The registration is looked up at each call, not when the button is made, so a tool registered
// after the ribbon was built works without rebuilding it. True means that the canvas was asked to
// install the tool; what the canvas made of the request is not examined here.
bool MainWindow::startTool(ToolType type, const QString& label)
{
    if (!toolRegistered(type)) {
        // Without a tool the canvas would keep the current one silently,
        // which reads as a broken button.
        statusBar()->showMessage(tr("%1 is not available yet.").arg(label), 3000);
        return false;
    }
    m_canvas->setTool(type);
    return true;
}

// Builds both bars, fills the action lists that setCategory shows and hides, and ends by choosing
// the first category. Buttons appear from left to right in the order of the add calls. The lists
// are appended to and never cleared here, so a second call would add a second set of bars and
// buttons. The click handlers read the canvas, the manager tabs and the toolpath manager only when
// clicked, so those need to exist by the first click, not by this call.
void MainWindow::createToolbars()
{
    auto* categories = new QToolBar(tr("Categories"), this);
    categories->setMovable(false);
    categories->setStyleSheet(QString::fromLatin1(kCategoriesSheet));
    addToolBar(Qt::TopToolBarArea, categories);
    m_categoryTabBar = new QTabBar(this);
    // The tabs follow the array order, so a tab's index is also its index in kCategories; the tab
    // handler below and setCategory both rely on that. Only the visible text is translated, while
    // categories are compared by the untranslated name.
    for (const char* name : kCategories)
        m_categoryTabBar->addTab(tr(name));
    m_categoryTabBar->setStyleSheet(QString::fromLatin1(kTabSheet));
    categories->addWidget(m_categoryTabBar);

    // The break starts a new row, which puts the large buttons under the tabs instead of beside
    // them.
    addToolBarBreak(Qt::TopToolBarArea);
    auto* bar = new QToolBar(tr("Main Toolbar"), this);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setStyleSheet(QString::fromLatin1(kMainToolbarSheet));
    addToolBar(Qt::TopToolBarArea, bar);

    // One button: label, icon, tooltip, its category list and its click,
    // which keeps a kernel or library failure inside the handler.
    const auto add = [this, bar](QList<QAction*>& list, const QString& label, const QIcon& icon,
                                 const QString& tooltip, std::function<void()> click) {
        QAction* action = bar->addAction(icon, literalMenuText(label));
        // Without a tooltip of its own, an action shows one that Qt derives from its text.
        if (!tooltip.isEmpty())
            action->setToolTip(tooltip);
        // The list is what ties a button to its category: setCategory reaches buttons through
        // these lists alone, so an action left out of them would stay visible in every category.
        list.append(action);
        // The label and the click are captured by copy, because they are parameters of this helper
        // and are gone when the user clicks. The window as context object ends the connection when
        // it is destroyed.
        connect(action, &QAction::triggered, this, [label, click] {
            // Qt does not support exceptions that leave a slot and pass through its event loop, so
            // they end here as a log entry and the program goes on.
            try {
                click();
            } catch (const Standard_Failure& e) {
                vortak::core::Logger::instance().error(label.toStdString() + " failed: " + e.GetMessageString());
            } catch (const std::exception& e) {
                vortak::core::Logger::instance().error(label.toStdString() + " failed: " + e.what());
            }
        });
        return action;
    };
    // Tool buttons: the label, the icon key, the tool value, the tooltip
    // (may be null). Machining tools then show the Toolpaths tab.
    struct ToolButton {
        // Holds the source text marked with QT_TR_NOOP; addTools translates it when it makes the
        // button. The icon key is separate from the label and may be shared: "Move to Origin" uses
        // the "Translate" icon.
        const char* label;
        const char* key;
        ToolType type;
        const char* tooltip;
    };
    const auto addTools = [&](QList<QAction*>& list, std::initializer_list<ToolButton> buttons, bool machining) {
        for (const ToolButton& button : buttons) {
            const QString label = tr(button.label);
            // The tool value, label and machining flag are copied into the click handler, since
            // the button table is a temporary list that ends with the addTools call.
            QAction* action = add(list, label, createIconForTool(QString::fromUtf8(button.key)),
                                  button.tooltip ? tr(button.tooltip) : QString(),
                                  [this, type = button.type, label, machining] {
                                      // The order of the two operands matters: startTool has to
                                      // run for drawing buttons as well, and the tab changes only
                                      // when a machining tool was really started. An unregistered
                                      // tool therefore leaves the current tab alone.
                                      if (startTool(type, label) && machining)
                                          m_managerTabs->setCurrentIndex(1);
                                  });
            // The action is recognised by its tool value, so a translated label makes no
            // difference.
            if (button.type == Tool_BoundingBox)
                m_boundingBoxAction = action;
        }
    };

    addTools(m_drawActions,
             {{QT_TR_NOOP("Line"), "Line", Tool_Line, nullptr},
              {QT_TR_NOOP("Circle"), "Circle", Tool_Circle, nullptr},
              {QT_TR_NOOP("Rectangle"), "Rectangle", Tool_Rect, nullptr},
              {QT_TR_NOOP("Arc"), "Arc", Tool_Arc, nullptr},
              {QT_TR_NOOP("Polygon"), "Polygon", Tool_Polygon, nullptr},
              {QT_TR_NOOP("Point"), "Point", Tool_Point, nullptr},
              {QT_TR_NOOP("Spline"), "Spline", Tool_Spline, nullptr},
              {QT_TR_NOOP("Ellipse"), "Ellipse", Tool_Ellipse, nullptr},
              {QT_TR_NOOP("Bolt Circle"), "Bolt Circle", Tool_BoltCircle, nullptr},
              {QT_TR_NOOP("Bounding Box"), "Bounding Box", Tool_BoundingBox, nullptr}},
             false);
    // Added singly because its icon is painted here and has no icon key. The result of startTool
    // is not needed, as no tab change follows.
    add(m_drawActions, tr("Text"), textIcon(), tr("Create single-line engraving text"), [this] {
        startTool(Tool_Text, tr("Text"));
    });

    addTools(m_modifyActions,
             {{QT_TR_NOOP("Trim"), "Trim", Tool_Trim, nullptr},
              {QT_TR_NOOP("Extend"), "Extend", Tool_Extend, nullptr},
              {QT_TR_NOOP("Offset"), "Offset", Tool_Offset, nullptr},
              {QT_TR_NOOP("Fillet"), "Fillet", Tool_Fillet, nullptr},
              {QT_TR_NOOP("Chamfer"), "Chamfer", Tool_Chamfer, nullptr},
              {QT_TR_NOOP("Mirror"), "Mirror", Tool_Mirror, nullptr},
              {QT_TR_NOOP("Scale"), "Scale", Tool_Scale, QT_TR_NOOP("Uniformly scale selected drawing entities only")},
              {QT_TR_NOOP("Rotate"), "Rotate", Tool_Rotate, nullptr},
              {QT_TR_NOOP("Translate"), "Translate", Tool_Translate, nullptr},
              {QT_TR_NOOP("Delete"), "Delete", Tool_Delete, nullptr},
              {QT_TR_NOOP("Close Arc"), "Close Arc", Tool_CloseArc, nullptr},
              {QT_TR_NOOP("Curve on Edge"), "Curve on Edge", Tool_CurveOnEdge, nullptr},
              {QT_TR_NOOP("Move to Origin"), "Translate", Tool_MoveToOrigin, nullptr}},
             false);

    // The labels "Point" and "Chamfer Callout" lead to dimension tools, not to the drawing tools
    // that share their icons; the tool value alone decides what starts. The escaped bytes in
    // "Symmetric" are the UTF-8 form of the diameter-like letter, which tr() decodes.
    addTools(m_draftingActions,
             {{QT_TR_NOOP("Smart"), "Smart Dimension", Tool_SmartDimension, nullptr},
              {QT_TR_NOOP("Horizontal"), "Horizontal", Tool_HorizontalDimension, nullptr},
              {QT_TR_NOOP("Vertical"), "Vertical", Tool_VerticalDimension, nullptr},
              {QT_TR_NOOP("Circular"), "Circular", Tool_CircularDimension, nullptr},
              {QT_TR_NOOP("Point"), "Point", Tool_PointDimension, nullptr},
              {QT_TR_NOOP("Angular"), "Angular", Tool_AngularDimension, nullptr},
              {QT_TR_NOOP("Parallel"), "Parallel", Tool_ParallelDimension, nullptr},
              {QT_TR_NOOP("Ordinate"), "Point", Tool_OrdinateDimension, nullptr},
              {QT_TR_NOOP("Symmetric (\xC3\x98)"), "Smart Dimension", Tool_SymmetricDimension, nullptr},
              {QT_TR_NOOP("Radius Callout"), "Circular", Tool_RadiusCallout, nullptr},
              {QT_TR_NOOP("Chamfer Callout"), "Chamfer", Tool_ChamferCallout, nullptr},
              {QT_TR_NOOP("Auto Dimension"), "Smart Dimension", Tool_AutoDimension, nullptr},
              {QT_TR_NOOP("Analyze 3D"), "Analyze 3D", Tool_Measure3D, nullptr}},
             false);
    // This button and the next call a method of the window instead of startTool, so the click
    // itself installs no tool.
    add(m_draftingActions, tr("Settings"), createIconForTool(QStringLiteral("Settings")), QString(),
        [this] { showDimensionSettings(); });
    add(m_draftingActions, tr("Print / PDF"), createIconForTool(QStringLiteral("Settings")), QString(),
        [this] { onDrawingPrintPdf(); });

    // The planar / contour switch; its state survives category changes.
    auto* modes = new QWidget(bar);
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(4, 2, 4, 2);
    modesLayout->setSpacing(2);
    m_millPlanarButton = new QPushButton(tr("\xF0\x9F\x93\x90 Mill Planar (2D)"), modes);
    m_millPlanarButton->setCheckable(true);
    // An exclusive group does not choose a first button by itself, so one is checked here. This
    // happens before the toggled signal is connected and so triggers no update; the setCategory
    // call at the end sets the first visibility.
    m_millPlanarButton->setChecked(true);
    m_millPlanarButton->setStyleSheet(QString::fromLatin1(kModeButtonSheet));
    m_millContourButton = new QPushButton(tr("\xF0\x9F\xA7\x8A Mill Contour (3D)"), modes);
    m_millContourButton->setCheckable(true);
    m_millContourButton->setStyleSheet(m_millPlanarButton->styleSheet());
    auto* modeGroup = new QButtonGroup(modes);
    modeGroup->setExclusive(true);
    modeGroup->addButton(m_millPlanarButton, 0);
    modeGroup->addButton(m_millContourButton, 1);
    for (QPushButton* button : {m_millPlanarButton, m_millContourButton}) {
        // One switch emits toggled twice, for the button that goes off and for the one that goes
        // on. Only the second is acted on, so the lists are updated once per switch.
        connect(button, &QPushButton::toggled, this, [this](bool checked) {
            if (checked)
                updateMachiningRibbonVisibility();
        });
        modesLayout->addWidget(button);
    }
    // A widget in a tool bar is shown and hidden through the action that addWidget returns, not
    // through the widget's own visibility, so that action is what is kept.
    m_machiningModeAction = bar->addWidget(modes);

    // These buttons belong to the planar mode. "3D Chamfer" is among them despite its label, so it
    // disappears when the contour mode is chosen.
    addTools(m_machining2DActions,
             {{QT_TR_NOOP("Facing"), "Facing", Tool_Facing, nullptr},
              {QT_TR_NOOP("Contour"), "Contour", Tool_Contour, nullptr},
              {QT_TR_NOOP("Engraving"), "Engraving", Tool_Engraving,
               QT_TR_NOOP("Fixed-depth engraving on selected strokes; window-select text or curves")},
              {QT_TR_NOOP("Pocket"), "Pocket", Tool_Pocket, nullptr},
              {QT_TR_NOOP("Drill"), "Drill", Tool_Drill, nullptr},
              {QT_TR_NOOP("Taper Contour"), "Taper Contour", Tool_TaperContour, nullptr},
              {QT_TR_NOOP("Thread Mill"), "Thread", Tool_Thread, nullptr},
              {QT_TR_NOOP("3D Chamfer"), "3D Chamfer", Tool_Contour3D, QT_TR_NOOP("3D Wireframe Chamfer")}},
             true);

    // Comes before the tools so that it is the first button of the contour mode. It opens the
    // workpiece dialog directly and, unlike the tools after it, does not switch to the Toolpaths
    // tab.
    add(m_machining3DActions, tr("Workpiece"), createIconForTool(QStringLiteral("Stock Setup")),
        tr("Workpiece Setup: specify the part, blank and check geometry"), [this] { onWorkpieceRequested(); });
    addTools(m_machining3DActions,
             {{QT_TR_NOOP("Cavity Mill"), "Cavity Mill", Tool_CavityMill,
               QT_TR_NOOP("3D Cavity Mill (3D Volume Roughing)")},
              {QT_TR_NOOP("Rest Mill"), "Rest Mill", Tool_RestMill,
               QT_TR_NOOP("3D Rest Milling (Secondary Corner Roughing)")},
              {QT_TR_NOOP("Z-Level"), "Z-Level", Tool_ZLevel,
               QT_TR_NOOP("3D Z-Level Profile (Steep Wall Finishing 45\xC2\xB0-90\xC2\xB0)")},
              {QT_TR_NOOP("Contour Area"), "Contour Area", Tool_ContourArea,
               QT_TR_NOOP("3D Contour Area (Shallow & Floor Finishing 0\xC2\xB0-45\xC2\xB0)")},
              {QT_TR_NOOP("Flowcut"), "Flowcut", Tool_Flowcut,
               QT_TR_NOOP("3D Flowcut / Pencil (Fillet & Valley Cleanup)")},
              {QT_TR_NOOP("Flowline"), "Flowline", Tool_Flowline,
               QT_TR_NOOP("3D Surface Flowline (UV Surface Finish)")}},
             true);

    // Extrude and Revolve start the solid tools once these are registered.
    addTools(m_solidActions,
             {{QT_TR_NOOP("Extrude"), "Rectangle", Tool_Extrude, nullptr},
              {QT_TR_NOOP("Revolve"), "Circle", Tool_Revolve, nullptr},
              {QT_TR_NOOP("Sheet Surface"), "Rectangle", Tool_SheetSurface,
               QT_TR_NOOP("Select a closed sketch chain, then Complete to create a zero-thickness planar surface. "
                          "Original geometry is preserved.")}},
             false);

    // The spacer pushes the buttons of both machining modes to the right end.
    auto* spacer = new QWidget(bar);
    spacer->setObjectName(QStringLiteral("ribbonSpacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The bar shows through: the program's style would paint the gap like a
    // hovered button.
    spacer->setStyleSheet(QStringLiteral("background: transparent;"));
    // The spacer is hidden together with the common buttons, so it takes up no width in the other
    // categories.
    m_machiningCommonActions.append(bar->addWidget(spacer));
    add(m_machiningCommonActions, tr("Tool Manager"), createIconForTool(QStringLiteral("Settings")), QString(),
        [this] { onOpenToolManager(); });
    add(m_machiningCommonActions, tr("Toolpath Transform"), createIconForTool(QStringLiteral("Rotate")),
        tr("Translate, rotate or mirror selected operation toolpaths. Drawing geometry stays in place."), [this] {
            // Checked before the tab change, so without a manager the click has no effect at all.
            if (!m_toolpathManager)
                return;
            m_managerTabs->setCurrentIndex(1);
            m_toolpathManager->createTransformOperation();
        });
    add(m_machiningCommonActions, tr("Backplot"), createIconForTool(QStringLiteral("Settings")),
        tr("Backplot selected operations (2D Simulation)"), [this] {
            if (m_toolpathManager)
                m_toolpathManager->backplotOperation();
        });
    add(m_machiningCommonActions, tr("Verify (3D Sim)"), createIconForTool(QStringLiteral("Settings")),
        tr("3D Solid Simulation & Material Removal Verification"), [this] {
            if (m_toolpathManager)
                m_toolpathManager->simulateOperation();
        });
    add(m_machiningCommonActions, tr("Post Process"), createIconForTool(QStringLiteral("Settings")), QString(),
        [this] { onOpenPostManager(); });
    add(m_machiningCommonActions, tr("Setup Sheet"), createIconForTool(QStringLiteral("Settings")), QString(),
        [this] { onSetupSheet(); });

    // Connected only after the tabs were added: the first tab added to an empty bar becomes
    // current and emits currentChanged, which would run setCategory before the buttons exist. Qt
    // reports index -1 when no tab is current, hence the lower bound.
    connect(m_categoryTabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < kCategoryCount)
            setCategory(QString::fromLatin1(kCategories[index]));
    });
    // New actions are visible, so until this call the buttons of all categories would show
    // together. It has to follow the last add.
    setCategory(QStringLiteral("Draw"));
}

// Sets the button lists first and then brings the tab strip in line, so it serves both a tab click
// and a call from code. "Solid", for example, shows m_solidActions, hides the other lists and
// selects tab 3. A name that matches no category, such as "solid" in lower case, hides every list
// and selects tab 0. Before createToolbars has run, the lists are empty and the pointers null, and
// the call does nothing.
void MainWindow::setCategory(const QString& name)
{
    int index = 0;
    for (int i = 0; i < kCategoryCount; ++i)
        if (name == QLatin1String(kCategories[i]))
            index = i;
    const auto show = [](const QList<QAction*>& actions, bool visible) {
        for (QAction* action : actions)
            action->setVisible(visible);
    };
    show(m_drawActions, name == QLatin1String("Draw"));
    show(m_modifyActions, name == QLatin1String("Modify"));
    show(m_draftingActions, name == QLatin1String("Drafting"));
    show(m_solidActions, name == QLatin1String("Solid"));
    const bool machining = name == QLatin1String("Machining");
    if (m_machiningModeAction)
        m_machiningModeAction->setVisible(machining);
    show(m_machiningCommonActions, machining);
    // Which of the two machining lists shows depends on the mode switch, so that choice is left to
    // updateMachiningRibbonVisibility. In any other category both lists are hidden, whatever the
    // switch says.
    if (machining) {
        updateMachiningRibbonVisibility();
    } else {
        show(m_machining2DActions, false);
        show(m_machining3DActions, false);
    }
    if (m_categoryTabBar) {
        // With signals on, moving the tab would emit currentChanged and run setCategory a second
        // time from within itself. The earlier blocking state is put back, not simply switched
        // off, in case a caller had already blocked the bar.
        const bool blocked = m_categoryTabBar->blockSignals(true);
        m_categoryTabBar->setCurrentIndex(index);
        m_categoryTabBar->blockSignals(blocked);
    }
}

// Shows exactly one of the two machining lists and does not look at the category, so it is meant
// for the time when "Machining" is chosen; called during "Draw", it would add machining buttons to
// the drawing ones. The common buttons are left to setCategory.
void MainWindow::updateMachiningRibbonVisibility()
{
    // Asking the planar button is enough, because the exclusive group keeps exactly one of the two
    // checked.
    const bool planar = m_millPlanarButton && m_millPlanarButton->isChecked();
    for (QAction* action : m_machining2DActions)
        action->setVisible(planar);
    for (QAction* action : m_machining3DActions)
        action->setVisible(!planar);
}

// The dialog is modal and lives on the stack, so this returns only once it is closed. Its result
// is not read here.
void MainWindow::showDimensionSettings()
{
    DimensionSettingsDialog dialog(m_canvas, this);
    dialog.exec();
}

// Handles its own failures with a message box, so those caught here do not reach the ribbon
// handler, which would only log them. The try block also covers the time the dialog is open.
void MainWindow::onSetupSheet()
{
    try {
        // The picture is taken before the dialog is constructed, because the dialog receives it as
        // finished input along with the operations and the stock.
        const QImage view = m_canvas->captureSetupView();
        SetupSheetDialog dialog(m_document, m_canvas->getCamOperations(), m_canvas->getStock(), view, this);
        dialog.exec();
    } catch (const Standard_Failure& failure) {
        // A failure without a message gives an empty text, since fromUtf8 accepts a null pointer.
        ui::Prompter::critical(this, tr("Setup Sheet"), QString::fromUtf8(failure.GetMessageString()));
    } catch (const std::exception& e) {
        ui::Prompter::critical(this, tr("Setup Sheet"), QString::fromUtf8(e.what()));
    }
}

// The category ribbon: the tabs strip and the one tool bar of large buttons
// whose visible part follows the chosen category.
#include "app/mainwindow.h"

#include <exception>
#include <functional>

#include <QAction>
#include <QButtonGroup>
#include <QFont>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <Standard_Failure.hxx>

#include "app/dimensionsettingsdialog.h"
#include "app/toolicons.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "canvas/canvaswidget.h"
#include "services/logger.h"
#include "tools/toolregistry.h"
#include "tools/tooltype.h"

namespace {

// Index order of the tabs; the names are compared exactly.
const char* const kCategories[] = {"Draw", "Modify", "Drafting", "Solid", "Machining"};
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

const char* const kModeButtonSheet =
    "QPushButton { background: #0f172a; color: #94a3b8; border: 1px solid #334155; border-radius: 4px; padding: 4px "
    "10px; font-weight: bold; font-size: 11px; }QPushButton:checked { background: #2563eb; color: #ffffff; "
    "border-color: #3b82f6; }QPushButton:hover:!checked { background: #1e293b; color: #f8fafc; }";

// A literal '&' in an action text would become a mnemonic marker.
QString actionText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

// The "Text" button alone has its icon drawn here: a bold "A".
QIcon textIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font;
    font.setPixelSize(25);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#38bdf8")));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("A"));
    painter.end();
    return QIcon(pixmap);
}

// Auto Dimension runs an action; every other value installs a tool.
bool toolRegistered(ToolType type)
{
    if (type == Tool_AutoDimension)
        return static_cast<bool>(toolAction(type));
    return static_cast<bool>(toolFactory(type));
}

} // namespace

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

void MainWindow::createToolbars()
{
    auto* categories = new QToolBar(tr("Categories"), this);
    categories->setMovable(false);
    categories->setStyleSheet(QString::fromLatin1(kCategoriesSheet));
    addToolBar(Qt::TopToolBarArea, categories);
    m_categoryTabBar = new QTabBar(this);
    for (const char* name : kCategories)
        m_categoryTabBar->addTab(tr(name));
    m_categoryTabBar->setStyleSheet(QString::fromLatin1(kTabSheet));
    categories->addWidget(m_categoryTabBar);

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
        QAction* action = bar->addAction(icon, actionText(label));
        if (!tooltip.isEmpty())
            action->setToolTip(tooltip);
        list.append(action);
        connect(action, &QAction::triggered, this, [label, click] {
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
    const auto tool = [this](ToolType type, const QString& label) {
        return [this, type, label] { startTool(type, label); };
    };
    const auto machiningTool = [this](ToolType type, const QString& label) {
        return [this, type, label] {
            if (startTool(type, label))
                m_managerTabs->setCurrentIndex(1);
        };
    };
    const auto addTool = [&](QList<QAction*>& list, const QString& label, const QString& key, ToolType type,
                             const QString& tooltip = QString()) {
        return add(list, label, createIconForTool(key), tooltip, tool(type, label));
    };
    const auto addMachining = [&](QList<QAction*>& list, const QString& label, const QString& key, ToolType type,
                                  const QString& tooltip = QString()) {
        return add(list, label, createIconForTool(key), tooltip, machiningTool(type, label));
    };

    addTool(m_drawActions, tr("Line"), QStringLiteral("Line"), Tool_Line);
    addTool(m_drawActions, tr("Circle"), QStringLiteral("Circle"), Tool_Circle);
    addTool(m_drawActions, tr("Rectangle"), QStringLiteral("Rectangle"), Tool_Rect);
    addTool(m_drawActions, tr("Arc"), QStringLiteral("Arc"), Tool_Arc);
    addTool(m_drawActions, tr("Polygon"), QStringLiteral("Polygon"), Tool_Polygon);
    addTool(m_drawActions, tr("Point"), QStringLiteral("Point"), Tool_Point);
    addTool(m_drawActions, tr("Spline"), QStringLiteral("Spline"), Tool_Spline);
    addTool(m_drawActions, tr("Ellipse"), QStringLiteral("Ellipse"), Tool_Ellipse);
    addTool(m_drawActions, tr("Bolt Circle"), QStringLiteral("Bolt Circle"), Tool_BoltCircle);
    m_boundingBoxAction = addTool(m_drawActions, tr("Bounding Box"), QStringLiteral("Bounding Box"), Tool_BoundingBox);
    add(m_drawActions, tr("Text"), textIcon(), tr("Create single-line engraving text"), tool(Tool_Text, tr("Text")));

    addTool(m_modifyActions, tr("Trim"), QStringLiteral("Trim"), Tool_Trim);
    addTool(m_modifyActions, tr("Extend"), QStringLiteral("Extend"), Tool_Extend);
    addTool(m_modifyActions, tr("Offset"), QStringLiteral("Offset"), Tool_Offset);
    addTool(m_modifyActions, tr("Fillet"), QStringLiteral("Fillet"), Tool_Fillet);
    addTool(m_modifyActions, tr("Chamfer"), QStringLiteral("Chamfer"), Tool_Chamfer);
    addTool(m_modifyActions, tr("Mirror"), QStringLiteral("Mirror"), Tool_Mirror);
    addTool(m_modifyActions, tr("Scale"), QStringLiteral("Scale"), Tool_Scale,
            tr("Uniformly scale selected drawing entities only"));
    addTool(m_modifyActions, tr("Rotate"), QStringLiteral("Rotate"), Tool_Rotate);
    addTool(m_modifyActions, tr("Translate"), QStringLiteral("Translate"), Tool_Translate);
    addTool(m_modifyActions, tr("Delete"), QStringLiteral("Delete"), Tool_Delete);
    addTool(m_modifyActions, tr("Close Arc"), QStringLiteral("Close Arc"), Tool_CloseArc);
    addTool(m_modifyActions, tr("Curve on Edge"), QStringLiteral("Curve on Edge"), Tool_CurveOnEdge);
    addTool(m_modifyActions, tr("Move to Origin"), QStringLiteral("Translate"), Tool_MoveToOrigin);

    addTool(m_draftingActions, tr("Smart"), QStringLiteral("Smart Dimension"), Tool_SmartDimension);
    addTool(m_draftingActions, tr("Horizontal"), QStringLiteral("Horizontal"), Tool_HorizontalDimension);
    addTool(m_draftingActions, tr("Vertical"), QStringLiteral("Vertical"), Tool_VerticalDimension);
    addTool(m_draftingActions, tr("Circular"), QStringLiteral("Circular"), Tool_CircularDimension);
    addTool(m_draftingActions, tr("Point"), QStringLiteral("Point"), Tool_PointDimension);
    addTool(m_draftingActions, tr("Angular"), QStringLiteral("Angular"), Tool_AngularDimension);
    addTool(m_draftingActions, tr("Parallel"), QStringLiteral("Parallel"), Tool_ParallelDimension);
    addTool(m_draftingActions, tr("Ordinate"), QStringLiteral("Point"), Tool_OrdinateDimension);
    addTool(m_draftingActions, tr("Symmetric (\xC3\x98)"), QStringLiteral("Smart Dimension"), Tool_SymmetricDimension);
    addTool(m_draftingActions, tr("Radius Callout"), QStringLiteral("Circular"), Tool_RadiusCallout);
    addTool(m_draftingActions, tr("Chamfer Callout"), QStringLiteral("Chamfer"), Tool_ChamferCallout);
    addTool(m_draftingActions, tr("Auto Dimension"), QStringLiteral("Smart Dimension"), Tool_AutoDimension);
    addTool(m_draftingActions, tr("Analyze 3D"), QStringLiteral("Analyze 3D"), Tool_Measure3D);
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
        connect(button, &QPushButton::toggled, this, [this](bool checked) {
            if (checked)
                updateMachiningRibbonVisibility();
        });
        modesLayout->addWidget(button);
    }
    m_machiningModeAction = bar->addWidget(modes);

    addMachining(m_machining2DActions, tr("Facing"), QStringLiteral("Facing"), Tool_Facing);
    addMachining(m_machining2DActions, tr("Contour"), QStringLiteral("Contour"), Tool_Contour);
    addMachining(m_machining2DActions, tr("Engraving"), QStringLiteral("Engraving"), Tool_Engraving,
                 tr("Fixed-depth engraving on selected strokes; window-select text or curves"));
    addMachining(m_machining2DActions, tr("Pocket"), QStringLiteral("Pocket"), Tool_Pocket);
    addMachining(m_machining2DActions, tr("Drill"), QStringLiteral("Drill"), Tool_Drill);
    addMachining(m_machining2DActions, tr("Taper Contour"), QStringLiteral("Taper Contour"), Tool_TaperContour);
    addMachining(m_machining2DActions, tr("Thread Mill"), QStringLiteral("Thread"), Tool_Thread);
    addMachining(m_machining2DActions, tr("3D Chamfer"), QStringLiteral("3D Chamfer"), Tool_Contour3D,
                 tr("3D Wireframe Chamfer"));

    add(m_machining3DActions, tr("Workpiece"), createIconForTool(QStringLiteral("Stock Setup")),
        tr("Workpiece Setup: specify the part, blank and check geometry"), [this] { onWorkpieceRequested(); });
    addMachining(m_machining3DActions, tr("Cavity Mill"), QStringLiteral("Cavity Mill"), Tool_CavityMill,
                 tr("3D Cavity Mill (3D Volume Roughing)"));
    addMachining(m_machining3DActions, tr("Rest Mill"), QStringLiteral("Rest Mill"), Tool_RestMill,
                 tr("3D Rest Milling (Secondary Corner Roughing)"));
    addMachining(m_machining3DActions, tr("Z-Level"), QStringLiteral("Z-Level"), Tool_ZLevel,
                 tr("3D Z-Level Profile (Steep Wall Finishing 45\xC2\xB0-90\xC2\xB0)"));
    addMachining(m_machining3DActions, tr("Contour Area"), QStringLiteral("Contour Area"), Tool_ContourArea,
                 tr("3D Contour Area (Shallow & Floor Finishing 0\xC2\xB0-45\xC2\xB0)"));
    addMachining(m_machining3DActions, tr("Flowcut"), QStringLiteral("Flowcut"), Tool_Flowcut,
                 tr("3D Flowcut / Pencil (Fillet & Valley Cleanup)"));
    addMachining(m_machining3DActions, tr("Flowline"), QStringLiteral("Flowline"), Tool_Flowline,
                 tr("3D Surface Flowline (UV Surface Finish)"));

    // Extrude and Revolve start the solid tools once these are registered.
    addTool(m_solidActions, tr("Extrude"), QStringLiteral("Rectangle"), Tool_Extrude);
    addTool(m_solidActions, tr("Revolve"), QStringLiteral("Circle"), Tool_Revolve);
    addTool(m_solidActions, tr("Sheet Surface"), QStringLiteral("Rectangle"), Tool_SheetSurface,
            tr("Select a closed sketch chain, then Complete to create a zero-thickness planar surface. Original "
               "geometry is preserved."));

    // The spacer pushes the buttons of both machining modes to the right end.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_machiningCommonActions.append(bar->addWidget(spacer));
    add(m_machiningCommonActions, tr("Tool Manager"), createIconForTool(QStringLiteral("Settings")), QString(),
        [this] { onOpenToolManager(); });
    add(m_machiningCommonActions, tr("Toolpath Transform"), createIconForTool(QStringLiteral("Rotate")),
        tr("Translate, rotate or mirror selected operation toolpaths. Drawing geometry stays in place."), [this] {
            if (!m_toolpathManager)
                return;
            m_managerTabs->setCurrentIndex(1);
            m_toolpathManager->createTransformOperation();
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

    connect(m_categoryTabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < kCategoryCount)
            setCategory(QString::fromLatin1(kCategories[index]));
    });
    setCategory(QStringLiteral("Draw"));
}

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
    if (machining) {
        updateMachiningRibbonVisibility();
    } else {
        show(m_machining2DActions, false);
        show(m_machining3DActions, false);
    }
    if (m_categoryTabBar) {
        const bool blocked = m_categoryTabBar->blockSignals(true);
        m_categoryTabBar->setCurrentIndex(index);
        m_categoryTabBar->blockSignals(blocked);
    }
}

void MainWindow::updateMachiningRibbonVisibility()
{
    const bool planar = m_millPlanarButton && m_millPlanarButton->isChecked();
    for (QAction* action : m_machining2DActions)
        action->setVisible(planar);
    for (QAction* action : m_machining3DActions)
        action->setVisible(!planar);
}

void MainWindow::showDimensionSettings()
{
    DimensionSettingsDialog dialog(m_canvas, this);
    dialog.exec();
}

void MainWindow::onSetupSheet()
{
    // The setup sheet dialog comes with the drawing output work.
    showStillInDevelopment();
}

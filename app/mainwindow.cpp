/*
 * Assembles the main window around one shared document and one canvas, and links them to the
 * manager tabs, menus, status bar and dialogs. Operations travel from the canvas to the toolpath
 * manager and back through its operationsUpdated signal, while stock changes reach the manager
 * from the document. Opening, saving and importing share three pieces of state: the project path,
 * the document's modified flag and the window title. They have to change together, and the
 * question about unsaved work comes before the model is replaced. Kernel exceptions in file
 * transfers are turned into a plain failure result.
 */
#include "app/mainwindow.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <Graphic3d_DiagnosticInfo.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <Standard_Failure.hxx>

#include "app/aboutdialog.h"
#include "app/backstageopendialog.h"
#include "app/changelevelsdialog.h"
#include "app/customdockwidget.h"
#include "app/entityproperties.h"
#include "app/levelsdockwidget.h"
#include "app/menutext.h"
#include "app/planesdockwidget.h"
#include "app/recentfilesmanager.h"
#include "app/release.h"
#include "app/simulationhandoff.h"
#include "app/toolicons.h"
#include "cam/model/toollibrary.h"
#include "cam/model/toolusage.h"
#include "cam/model/surfaceoperations.h"
#include "cam/panels/toolmanagerdialog.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/panels/workpiecedialog.h"
#include "cam/tools/operationtools.h"
#include "canvas/backplotdialog.h"
#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "exchange/drawingoutputdialog.h"
#include "post/postmanagerdialog.h"
#include "services/logger.h"
#include "simulation/dialog/simulatedialog.h"
#include "tools/tooltype.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

// The %1 marker takes the right padding in pixels: 15 for the coordinate field, 5 for the depth
// caption.
const char* const kFieldSheet = "font-weight: bold; font-family: 'Segoe UI'; color: #38bdf8; padding-right: %1px;";

} // namespace

// The order matters. The document and the canvas come first because the dock setup connects to
// both; the docks come before the menus, which use the manager dock's toggle action and its tabs.
// The first title update runs before the document exists, which updateWindowTitle allows for with
// its null check.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/resources/lumora_app_tile.png")));
    updateWindowTitle();
    resize(1024, 768);

    m_document = std::make_shared<core::CadCamDocument>();
    m_canvas = new CanvasWidget(this);
    m_canvas->setDocument(m_document);
    setCentralWidget(m_canvas);
    // The signal's flag is ignored, because updateWindowTitle asks the document itself whether to
    // show the asterisk.
    connect(m_document.get(), &core::CadCamDocument::documentModified, this, [this](bool) { updateWindowTitle(); });

    m_coordinateLabel = new QLabel(tr("X: 0.0000   Y: 0.0000"), this);
    m_coordinateLabel->setStyleSheet(QString::fromLatin1(kFieldSheet).arg(15));
    statusBar()->addPermanentWidget(m_coordinateLabel, 0);
    auto* depthLabel = new QLabel(tr("DEPTH: "), this);
    depthLabel->setStyleSheet(QString::fromLatin1(kFieldSheet).arg(5));
    statusBar()->addPermanentWidget(depthLabel, 0);
    m_depthSpinBox = new ui::CalculatorDoubleSpinBox(this);
    m_depthSpinBox->setRange(-10000.0, 10000.0);
    m_depthSpinBox->setDecimals(4);
    m_depthSpinBox->setValue(0.0);
    m_depthSpinBox->setSingleStep(1.0);
    m_depthSpinBox->setStyleSheet(QStringLiteral(
        "QDoubleSpinBox {  font-weight: bold;  font-family: 'Segoe UI';  color: #38bdf8;  background-color: #1e293b;  "
        "border: 1px solid #475569;  border-radius: 4px;  padding: 3px 5px;  margin-right: 15px;  min-width: 90px;}"
        "QDoubleSpinBox:hover {  background-color: #334155;}"));
    statusBar()->addPermanentWidget(m_depthSpinBox, 0);
    m_planeLabel = new QLabel(tr("CPLANE: Top"), this);
    m_planeLabel->setStyleSheet(QStringLiteral(
        "QLabel {  font-weight: bold;  font-family: 'Segoe UI';  color: #38bdf8;  background-color: #1e293b;  border: "
        "1px solid #475569;  border-radius: 4px;  padding: 3px 10px;  margin-right: 10px;}"));
    statusBar()->addPermanentWidget(m_planeLabel, 0);

    createDockWindows();
    createMenus();
    createToolbars();

    connect(m_canvas, &CanvasWidget::mouseCoordinateChanged, this, &MainWindow::updateCoordinateDisplay);
    connect(m_depthSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MainWindow::onDepthSpinBoxChanged);
    // Signals are blocked while the canvas's depth is copied into the box; otherwise valueChanged
    // would send it straight back through onDepthSpinBoxChanged. That echo could also alter it,
    // since the box keeps four decimals: a depth of 1.23456 would return as 1.2346. The earlier
    // blocking state is restored rather than simply switched off.
    connect(m_canvas, &CanvasWidget::constructionDepthChanged, this, [this](double depth) {
        const bool blocked = m_depthSpinBox->blockSignals(true);
        m_depthSpinBox->setValue(depth);
        m_depthSpinBox->blockSignals(blocked);
    });
    // The plane field follows the active plane, or it would read "Top" for ever.
    connect(m_canvas, &CanvasWidget::activeDrawingPlaneChanged, this,
            [this](const QString& plane) { m_planeLabel->setText(tr("CPLANE: %1").arg(plane)); });
    connect(m_canvas, &CanvasWidget::undoRedoStateChanged, this, &MainWindow::updateUndoActions);
    connect(m_canvas, &CanvasWidget::statusMessage, this, [this](const QString& text) {
        statusBar()->showMessage(text, 8000);
    });
    // Undo state is reported from two places, the canvas and the document's undo stack, and both
    // lead to the same refresh. The direct call afterwards sets the starting state, now that
    // createMenus has made the actions.
    connect(m_document->getUndoStack(), &QUndoStack::indexChanged, this, &MainWindow::updateUndoActions);
    updateUndoActions();

    cam::ToolLibrary::instance().load(QStringLiteral("tools.json"));
}

// The prompter's project folder is set through a static call and would outlive this window, so it
// is cleared here.
MainWindow::~MainWindow()
{
    ui::Prompter::setProjectFolder(QString());
}

// Returns a widget without a parent. Adding it to the properties layout gives it one, and it is
// replaced from then on like any other page.
QWidget* MainWindow::makePlaceholder() const
{
    auto* placeholder = new QWidget;
    auto* layout = new QVBoxLayout(placeholder);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new QLabel(tr("No entity selected"), placeholder));
    return placeholder;
}

// The order of the addTab calls is fixed by other code: Properties is index 0 and Toolpaths index
// 1 wherever a handler switches tabs, and the Managers submenu counts on Solids at 2 and Levels at
// 3. Insert a new tab after these, or change those indexes as well.
void MainWindow::createDockWindows()
{
    m_managerDock = new CustomDockWidget(tr("Manager"), this);
    m_managerDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    m_managerTabs = new QTabWidget(this);
    m_managerTabs->setTabPosition(QTabWidget::South);
    m_managerTabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane {  border: 1px solid #2d333f;  background-color: #0f1117;}QTabBar::tab {  background: "
        "#1e293b;  color: #94a3b8;  padding: 6px 14px;  font-weight: bold;  border: 1px solid #2d333f;  "
        "margin-right: 2px;}QTabBar::tab:selected {  background: #0f1117;  color: #f8fafc;  border-top: 2px solid "
        "#2563eb;}QTabBar::tab:hover {  background: #2d3748;  color: #f8fafc;}"));

    // Holds one page at a time. onPropertiesPanelRequested and showSelectionProperties empty its
    // layout before they add the next page.
    m_propertiesContainer = new QWidget;
    m_propertiesContainer->setMinimumWidth(100);
    auto* propertiesLayout = new QVBoxLayout(m_propertiesContainer);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    propertiesLayout->addWidget(makePlaceholder());
    m_managerTabs->addTab(m_propertiesContainer, tr("Properties"));

    m_toolpathManager = new cam::ToolpathManagerWidget(this);
    m_toolpathManager->setCanvasWidget(m_canvas);
    m_managerTabs->addTab(m_toolpathManager, tr("Toolpaths"));

    connect(m_canvas, &CanvasWidget::camOperationAdded, m_toolpathManager, &cam::ToolpathManagerWidget::addOperation);
    connect(m_canvas, &CanvasWidget::camOperationsLoaded, m_toolpathManager,
            &cam::ToolpathManagerWidget::setOperations);
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::editOperationRequested, this,
            &MainWindow::onEditOperationRequested);
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::rechainOperationRequested, this,
            &MainWindow::onRechainOperationRequested);
    // The manager's list is handed on to the canvas after each update. Together with
    // camOperationAdded and camOperationsLoaded above, which run the other way, this keeps the two
    // lists in step.
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::operationsUpdated, this,
            [this](const std::vector<std::shared_ptr<cam::Operation>>& operations) {
                showOperations(operations);
            });
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::backplotOperationsRequested, this,
            &MainWindow::onBackplotOperationsRequested);
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, 5000); });
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::simulateOperationsRequested, this,
            &MainWindow::onSimulateOperationsRequested);
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::stockSetupRequested, this,
            &MainWindow::onStockSetupRequested);
    // Changes the flag on a copy of the stock and sets the whole stock again, so the change takes
    // the same route as any other stock change. An open workpiece dialog then receives the stock
    // as the canvas now holds it, so it does not go on showing the old flag.
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::stockVisibilityToggled, this, [this](bool visible) {
        cam::Stock stock = m_canvas->getStock();
        stock.isVisible = visible;
        showStock(stock);
        if (m_workpieceDialog)
            m_workpieceDialog->setWorkpieceStock(m_canvas->getStock());
    });
    // The stock line follows the document's stock through every change:
    // dialogs, moves, undo, open and new.
    connect(m_document.get(), &core::CadCamDocument::stockChanged, m_toolpathManager,
            &cam::ToolpathManagerWidget::updateStockStatus);
    connect(m_document.get(), &core::CadCamDocument::documentLoaded, m_toolpathManager,
            [this] { m_toolpathManager->updateStockStatus(m_document->getStock()); });
    connect(m_document.get(), &core::CadCamDocument::documentCleared, m_toolpathManager,
            [this] { m_toolpathManager->updateStockStatus(m_document->getStock()); });
    // The signals above report later changes only, so the state the document has now is passed on
    // by hand.
    m_toolpathManager->updateStockStatus(m_document->getStock());
    // An open backplot follows the operations it plays.
    connect(m_document.get(), &core::CadCamDocument::operationsChanged, this, &MainWindow::followBackplotOperations);
    // The tool type arrives as a plain integer and is cast back to the enum; the sender must pass
    // a valid ToolType value.
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::requestNewOperation, this, [this](int toolType) {
        setCategory(QStringLiteral("Machining"));
        m_canvas->setTool(static_cast<ToolType>(toolType));
        m_managerTabs->setCurrentIndex(1);
    });

    auto* solids = new QWidget;
    auto* solidsLayout = new QVBoxLayout(solids);
    solidsLayout->setAlignment(Qt::AlignCenter);
    auto* solidsLabel = new QLabel(tr("Solids Manager\n(Future 3D Solid Feature)"), solids);
    solidsLabel->setAlignment(Qt::AlignCenter);
    solidsLabel->setStyleSheet(QStringLiteral("color: #64748b; font-size: 13px; font-weight: bold;"));
    solidsLayout->addWidget(solidsLabel);
    m_managerTabs->addTab(solids, tr("Solids"));

    m_levelsPanel = new LevelsDockWidget(m_canvas, this);
    m_managerTabs->addTab(m_levelsPanel, tr("Levels"));
    m_planesPanel = new PlanesDockWidget(m_canvas, this);
    m_managerTabs->addTab(m_planesPanel, tr("Planes"));
    // The canvas's "Change Level..." asks through this dialog.
    m_canvas->setChangeLevelPrompt([this](int startLevel, int& level, bool& move) {
        ChangeLevelsDialog dialog(startLevel, m_canvas);
        // On cancel the function returns before level and move are written, so the caller's
        // variables keep their values.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        level = dialog.getLevelNumber();
        move = dialog.isMoveOperation();
        return true;
    });

    m_managerDock->setWidget(m_managerTabs);
    addDockWidget(Qt::LeftDockWidgetArea, m_managerDock);
    resizeDocks({m_managerDock}, {320}, Qt::Horizontal);

    auto* selectionBar = new QToolBar(tr("Selection Options"), this);
    selectionBar->setIconSize(QSize(24, 24));
    addToolBar(Qt::RightToolBarArea, selectionBar);
    auto* modeButton = new QToolButton(selectionBar);
    modeButton->setText(QString::fromUtf8("\xF0\x9F\x96\xB1\xEF\xB8\x8F"));
    modeButton->setToolTip(tr("Selection Mode"));
    modeButton->setPopupMode(QToolButton::InstantPopup);
    auto* modeMenu = new QMenu(modeButton);
    auto* group = new QActionGroup(modeMenu);
    group->setExclusive(true);
    QAction* single = modeMenu->addAction(tr("Single Entity Selection"));
    single->setCheckable(true);
    // This sets the tick alone. The handlers below listen to triggered, which setChecked does not
    // emit, so the canvas is not called here.
    single->setChecked(true);
    group->addAction(single);
    QAction* chain = modeMenu->addAction(tr("Chain Selection (Connected Loop)"));
    chain->setCheckable(true);
    group->addAction(chain);
    modeButton->setMenu(modeMenu);
    selectionBar->addWidget(modeButton);
    // Leaving chain mode also switches the chaining arrows off; the origin only fills the four
    // point arguments that the call requires.
    connect(single, &QAction::triggered, this, [this] {
        m_canvas->setChainSelectionMode(false);
        const geom::Point origin(0.0, 0.0, 0.0);
        m_canvas->updateChainingArrows(false, origin, origin, origin, origin);
        m_canvas->triggerUpdate();
    });
    connect(chain, &QAction::triggered, this, [this] {
        m_canvas->setChainSelectionMode(true);
        m_canvas->triggerUpdate();
    });

    connect(m_canvas, &CanvasWidget::propertiesPanelRequested, this, &MainWindow::onPropertiesPanelRequested);
    // While a tool's own panel is showing, a selection change must not rebuild the page, because
    // showSelectionProperties would delete the panel the tool is still using.
    connect(m_canvas, &CanvasWidget::selectionChanged, this, [this] {
        if (!m_toolPanelShown)
            showSelectionProperties();
    });
}

// Needs the docks to exist already. The undo and redo actions are members because
// updateUndoActions enables and disables them later, and the same two objects are placed both in
// the Edit menu and on the bar, so one call updates both places.
void MainWindow::createMenus()
{
    menuBar()->setStyleSheet(QStringLiteral(
        "QMenuBar {  background-color: #15191e;  color: #8a909d;  border-bottom: 1px solid #2d333f;  padding: "
        "4px;}QMenuBar::item {  background-color: transparent;  padding: 6px 18px;  border-radius: 4px;  "
        "font-weight: bold;  font-size: 12px;}QMenuBar::item:hover {  background-color: #2f3743;  color: "
        "#d8dee9;}QMenuBar::item:selected {  background-color: #2f3743;  color: #d8dee9;}"));

    m_undoAction = new QAction(createIconForTool(QStringLiteral("Undo")), tr("&Undo"), this);
    // setShortcuts with a standard key installs each binding the platform defines for it, where
    // setShortcut would install one.
    m_undoAction->setShortcuts(QKeySequence::Undo);
    m_undoAction->setEnabled(false);
    connect(m_undoAction, &QAction::triggered, m_canvas, &CanvasWidget::undo);
    m_redoAction = new QAction(createIconForTool(QStringLiteral("Redo")), tr("&Redo"), this);
    m_redoAction->setShortcuts(QKeySequence::Redo);
    m_redoAction->setEnabled(false);
    connect(m_redoAction, &QAction::triggered, m_canvas, &CanvasWidget::redo);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), this, &MainWindow::onNewProject)->setShortcut(QKeySequence::New);
    file->addAction(tr("&Open Project..."), this, &MainWindow::onOpenProject)->setShortcut(QKeySequence::Open);
    m_recentFilesMenu = file->addMenu(tr("Recent Projects"));
    updateRecentFilesMenu();
    file->addAction(tr("&Save Project"), this, [this] { onSaveProject(); })->setShortcut(QKeySequence::Save);
    file->addAction(tr("Save Project &As..."), this, [this] { onSaveProjectAs(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    file->addSeparator();
    file->addAction(tr("Import STEP/IGES..."), this, &MainWindow::onImportStepIges);
    file->addAction(tr("Import DXF drawing..."), this, &MainWindow::onImportDxf);
    file->addAction(tr("Export STEP..."), this, &MainWindow::onExportStep);
    file->addAction(tr("Export IGES..."), this, &MainWindow::onExportIges);
    file->addAction(tr("Print / PDF Current 2D Drawing..."), this, &MainWindow::onDrawingPrintPdf)
        ->setShortcut(QKeySequence::Print);
    file->addSeparator();
    // Goes through close rather than quitting the application directly, so closeEvent can still
    // ask about unsaved changes.
    file->addAction(tr("E&xit"), this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(m_undoAction);
    edit->addAction(m_redoAction);
    edit->addSeparator();
    edit->addAction(tr("Translate to Plane..."), m_canvas, &CanvasWidget::translateToPlane);

    // The same two actions stand on the bar itself, one click away.
    menuBar()->addAction(m_undoAction);
    menuBar()->addAction(m_redoAction);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(tr("Zoom to Fit"), m_canvas, &CanvasWidget::zoomToFit);
    view->addSeparator();
    QAction* managerToggle = m_managerDock->toggleViewAction();
    managerToggle->setText(tr("Manager Panel"));
    view->addAction(managerToggle);
    QMenu* managers = view->addMenu(tr("Managers"));
    // The position in this array is the tab index passed to setCurrentIndex, so the names must
    // stay in the order of the addTab calls. QT_TR_NOOP marks the texts for translation, and tr
    // looks them up when the menu is built.
    const char* const tabNames[] = {QT_TR_NOOP("Properties"), QT_TR_NOOP("Toolpaths"), QT_TR_NOOP("Solids"),
                                    QT_TR_NOOP("Levels")};
    for (int tab = 0; tab < 4; ++tab)
        managers->addAction(tr(tabNames[tab]), this, [this, tab] {
            m_managerDock->show();
            m_managerTabs->setCurrentIndex(tab);
        });
    view->addSeparator();

    // Views set here go straight to the view and do not announce a view change.
    const auto orientAndFit = [this](const std::function<void(const opencascade::handle<V3d_View>&)>& orient) {
        const opencascade::handle<V3d_View> view3d = m_canvas->getAISView();
        if (view3d.IsNull())
            return;
        try {
            orient(view3d);
            m_canvas->zoomToFit();
        } catch (const Standard_Failure& e) {
            vortak::core::Logger::instance().error(std::string("Camera view failed: ") + e.GetMessageString());
        }
        m_canvas->update();
    };
    // Makes a menu handler for one fixed orientation. The handlers capture orientAndFit by value
    // because they run long after createMenus has returned and its local variables are gone.
    const auto projection = [orientAndFit](V3d_TypeOfOrientation orientation) {
        return [orientAndFit, orientation] {
            orientAndFit([orientation](const opencascade::handle<V3d_View>& v) { v->SetProj(orientation, false); });
        };
    };
    QMenu* cameras = view->addMenu(tr("Camera Views"));
    cameras->addAction(tr("Trimetric"), this, [orientAndFit] {
        orientAndFit([](const opencascade::handle<V3d_View>& v) {
            // The direction (1, -2, 1.5) looks from the front right and above. Scaled to unit
            // length it is about (0.37, -0.74, 0.56); the three sizes differ, so each axis is
            // foreshortened by a different amount, which is what makes the view trimetric. The up
            // vector is set afterwards to keep Z upright on the screen.
            v->SetProj(1.0, -2.0, 1.5);
            v->SetUp(0.0, 0.0, 1.0);
        });
    })->setShortcut(QKeySequence(Qt::Key_Home));
    // Isometric, Top and Front use the canvas's own view numbers 2, 0 and 1 and so bypass
    // orientAndFit.
    cameras->addAction(tr("Isometric"), this, [this] { m_canvas->setCameraView(2); })
        ->setShortcut(QKeySequence(Qt::Key_End));
    cameras->addAction(tr("Top"), this, [this] { m_canvas->setCameraView(0); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    cameras->addAction(tr("Front"), this, [this] { m_canvas->setCameraView(1); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+F")));
    cameras->addAction(tr("Right"), this, projection(V3d_Xpos))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    cameras->addAction(tr("Left"), this, projection(V3d_Xneg))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+L")));
    cameras->addAction(tr("Back"), this, projection(V3d_Ypos));
    cameras->addAction(tr("Bottom"), this, projection(V3d_Zneg));

    QMenu* shading = view->addMenu(tr("Shading Mode"));
    // The position in the array is the mode number given to setShadingMode: 0 wireframe, 1 shaded,
    // 2 shaded with edges.
    const char* const shadingNames[] = {QT_TR_NOOP("Wireframe"), QT_TR_NOOP("Shaded"),
                                        QT_TR_NOOP("Shaded with Edges")};
    for (int mode = 0; mode < 3; ++mode)
        shading->addAction(tr(shadingNames[mode]), this, [this, mode] { m_canvas->setShadingMode(mode); });

    QMenu* machining = menuBar()->addMenu(tr("&Machining"));
    // Qt reads an ampersand in a menu text as a shortcut mark, and labels such as "Fillet & Valley
    // Cleanup" contain a real one. The label therefore goes through literalMenuText, while
    // startTool receives the text as written. The Toolpaths tab comes forward only if the tool did
    // start.
    const auto addTool = [this](QMenu* menu, const QString& text, ToolType type) {
        menu->addAction(literalMenuText(text), this, [this, text, type] {
            setCategory(QStringLiteral("Machining"));
            if (startTool(type, text))
                m_managerTabs->setCurrentIndex(1);
        });
    };
    QMenu* planar = machining->addMenu(tr("Mill &Planar (2D)"));
    addTool(planar, tr("Facing"), Tool_Facing);
    addTool(planar, tr("Contour"), Tool_Contour);
    addTool(planar, tr("Pocket"), Tool_Pocket);
    addTool(planar, tr("Drill"), Tool_Drill);
    addTool(planar, tr("Taper Contour"), Tool_TaperContour);
    addTool(planar, tr("Thread Milling"), Tool_Thread);
    addTool(planar, tr("3D Chamfer"), Tool_Contour3D);
    QMenu* contour3d = machining->addMenu(tr("Mill &Contour (3D)"));
    contour3d->addAction(tr("Workpiece Setup (Specify Part / Blank / Check)..."), this,
                         &MainWindow::onWorkpieceRequested);
    contour3d->addSeparator();
    addTool(contour3d, tr("Cavity Mill (3D Volume Roughing)"), Tool_CavityMill);
    addTool(contour3d, tr("Rest Milling (Secondary Roughing)"), Tool_RestMill);
    addTool(contour3d, tr("Z-Level Profile (Steep Wall Finishing)"), Tool_ZLevel);
    addTool(contour3d, tr("Contour Area (Shallow Surface Finishing)"), Tool_ContourArea);
    addTool(contour3d, tr("Flowcut / Pencil (Fillet & Valley Cleanup)"), Tool_Flowcut);
    addTool(contour3d, tr("Flowline (UV Surface Finish)"), Tool_Flowline);
    machining->addSeparator();
    machining->addAction(tr("Stock Setup..."), this, &MainWindow::onStockSetupRequested);
    machining->addAction(tr("Post Process (G-Code)..."), this, [this] {
        if (m_toolpathManager)
            m_toolpathManager->postProcessOperation();
    });
    machining->addAction(tr("Setup Sheet (PDF)..."), this, &MainWindow::onSetupSheet);
    machining->addSeparator();
    machining->addAction(tr("Backplot (2D Simulation)..."), this, [this] {
        if (m_toolpathManager)
            m_toolpathManager->backplotOperation();
    });
    machining->addAction(tr("Verify (3D Solid Simulation)..."), this, [this] {
        if (m_toolpathManager)
            m_toolpathManager->simulateOperation();
    });
    machining->addSeparator();
    machining->addAction(tr("Tool Manager..."), this, &MainWindow::onOpenToolManager);
    machining->addSeparator();

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About Lumora..."), this, &MainWindow::onAbout);
}

// The canvas is the single source for both states. The null checks let this run before the menus
// have made the actions.
void MainWindow::updateUndoActions()
{
    const bool canUndo = m_canvas && m_canvas->canUndo();
    const bool canRedo = m_canvas && m_canvas->canRedo();
    if (m_undoAction)
        m_undoAction->setEnabled(canUndo);
    if (m_redoAction)
        m_redoAction->setEnabled(canRedo);
}

// Shows a tool's panel on the Properties page, or returns the page to the selection when the panel
// is null. The layout takes over the new panel as its child, so the tool must not expect it to
// survive the next different request.
void MainWindow::onPropertiesPanelRequested(QWidget* panel)
{
    if (!m_propertiesContainer || !m_propertiesContainer->layout())
        return;
    QLayout* layout = m_propertiesContainer->layout();
    // A tool announcing the panel already shown must keep it alive.
    if (panel && layout->count() == 1 && layout->itemAt(0)->widget() == panel)
        return;
    // Set before showSelectionProperties runs and kept until the next request, because the
    // selectionChanged handler reads it to decide whether it may rebuild the page.
    m_toolPanelShown = panel != nullptr;
    if (!panel) {
        showSelectionProperties();
        return;
    }
    // takeAt hands over the layout item, and deleting that item does not delete its widget, so the
    // two are released separately. The widget goes through deleteLater because the request may
    // come from a signal that one of its own controls is still sending.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    layout->addWidget(panel);
    // The selection tool's panel does not bring the Properties tab forward, so returning to
    // selection leaves the user on the tab they were using.
    if (panel->objectName() != QLatin1String("SelectToolPanel"))
        m_managerTabs->setCurrentIndex(0);
}

// Clears the page and builds a new one from a copy of the current selection. An empty selection,
// or no canvas, gives the placeholder. Both kinds of page arrive without a parent and are owned by
// the container once added.
void MainWindow::showSelectionProperties()
{
    if (!m_propertiesContainer || !m_propertiesContainer->layout())
        return;
    QLayout* layout = m_propertiesContainer->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const std::vector<geom::Entity> selected = m_canvas ? m_canvas->getSelectedEntities() : std::vector<geom::Entity>{};
    layout->addWidget(selected.empty() ? makePlaceholder() : makeEntityPropertiesPanel(selected));
}

// The two numbers are coordinates in the active plane, so their axis names depend on it: Y and Z
// for Right and Left, X and Z for Front and Back, X and Y for any other plane. On Front, 12.5 and
// -3 read "X: 12.5000   Z: -3.0000".
void MainWindow::updateCoordinateDisplay(double a, double b)
{
    if (!m_coordinateLabel)
        return;
    const QString plane = m_canvas->coordinatePlane();
    QString first = QStringLiteral("X");
    QString second = QStringLiteral("Y");
    if (plane == QLatin1String("Right") || plane == QLatin1String("Left")) {
        first = QStringLiteral("Y");
        second = QStringLiteral("Z");
    } else if (plane == QLatin1String("Front") || plane == QLatin1String("Back")) {
        second = QStringLiteral("Z");
    }
    m_coordinateLabel->setText(QStringLiteral("%1: %3   %2: %4")
                                   .arg(first, second, QString::number(a, 'f', 4), QString::number(b, 'f', 4)));
}

void MainWindow::onDepthSpinBoxChanged(double depth)
{
    m_canvas->setConstructionDepth(depth);
}

// Besides the title, this passes the project's folder to the prompter. It therefore has to be
// called after each change to m_currentProjectPath, not just when the text should look different.
// A changed project saved as part.zorpa ends in "[part.zorpa]*".
void MainWindow::updateWindowTitle()
{
    QString title = QStringLiteral("Lumora - ") + release::displayVersion() + QStringLiteral(" (Powered by VORTAK)");
    if (m_currentProjectPath.isEmpty())
        title += QStringLiteral(" [Untitled]");
    else
        title += QStringLiteral(" [%1]").arg(QFileInfo(m_currentProjectPath).fileName());
    if (m_document && m_document->isModified())
        title += QLatin1Char('*');
    setWindowTitle(title);
    // Choosers start beside the project, or in Documents while it is unsaved.
    ui::Prompter::setProjectFolder(m_currentProjectPath.isEmpty() ? QString()
                                                                  : QFileInfo(m_currentProjectPath).absolutePath());
}

// A project with a file relies on the document's flag alone. One that was never saved also counts
// as modified when it holds any entity, solid or operation, even if the flag is clear, since that
// content exists nowhere else.
bool MainWindow::isProjectModified() const
{
    if (m_document && m_document->isModified())
        return true;
    if (!m_currentProjectPath.isEmpty())
        return false;
    return m_canvas
        && (!m_canvas->getEntities().empty() || !m_canvas->getImportedSolids().empty()
            || !m_canvas->getCamOperations().empty());
}

// Returns true when the caller may go on and replace or close the project: nothing needed saving,
// the save succeeded, or the user chose not to save. Cancelling the question, cancelling the file
// chooser behind Save and a failed save each return false, so the caller must stop without
// touching the model.
bool MainWindow::maybeSave()
{
    if (!isProjectModified())
        return true;
    const QString name =
        m_currentProjectPath.isEmpty() ? tr("Untitled") : QFileInfo(m_currentProjectPath).fileName();
    ui::Prompter::Request request;
    request.kind = ui::Prompter::Kind::Question;
    request.title = tr("Save Project - Lumora");
    request.text = tr("Do you want to save changes to '%1'?").arg(name);
    request.informativeText = tr("If you continue without saving, your changes will be lost permanently.");
    request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    request.buttonTexts = {{QMessageBox::Save, tr("Save")},
                           {QMessageBox::Discard, tr("Don't Save")},
                           {QMessageBox::Cancel, tr("Cancel")}};
    const QMessageBox::StandardButton answer = ui::Prompter::message(this, request);
    if (answer == QMessageBox::Save)
        return m_currentProjectPath.isEmpty() ? onSaveProjectAs() : onSaveProject();
    return answer == QMessageBox::Discard;
}

// Ignoring the event keeps the window open when the question was cancelled or the save failed.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

namespace {

// A kernel or library failure inside a hand-over counts as the hand-over
// failing, so the slot shows its box instead of ending the program.
template <class Call>
bool handOver(Call call)
{
    try {
        return call();
    } catch (const Standard_Failure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// The endings the STEP and IGES readers are given files of.
bool isSolidFileSuffix(const QString& suffix)
{
    // The comparison is case-sensitive, so callers pass the suffix in lower case.
    return suffix == QLatin1String("step") || suffix == QLatin1String("stp") || suffix == QLatin1String("iges")
        || suffix == QLatin1String("igs");
}

void warnUnsupportedFormat(QWidget* parent, const QString& suffix)
{
    ui::Prompter::warning(parent, MainWindow::tr("Unsupported Format"),
                          MainWindow::tr("Unsupported file format: .%1").arg(suffix));
}

} // namespace

// The modified flag is cleared only after the canvas reports success, so after a failed save the
// project still counts as unsaved. The project path and title are left to the callers.
bool MainWindow::saveProjectFile(const QString& path)
{
    if (!handOver([&] { return m_canvas->saveProject(path); })) {
        ui::Prompter::critical(this, tr("Save Error"), tr("Failed to save project."));
        return false;
    }
    m_document->setModified(false);
    rememberRecentFile(path);
    return true;
}

// On success the flag is cleared last, so edits recorded while the model was being filled do not
// count as user changes. Binding the window to the path is the caller's job.
bool MainWindow::loadProjectFile(const QString& path)
{
    if (!handOver([&] { return m_canvas->loadProject(path); })) {
        // The load cleared the canvas: unbind the window, or a later Save
        // would write the empty model over the project that was open.
        m_currentProjectPath.clear();
        m_document->setModified(false);
        updateWindowTitle();
        ui::Prompter::critical(this, tr("Open Error"), tr("Failed to open project file:\n%1").arg(path));
        return false;
    }
    m_document->setModified(false);
    return true;
}

void MainWindow::showOperations(const std::vector<std::shared_ptr<cam::Operation>>& operations)
{
    m_canvas->setCamOperations(operations);
}

void MainWindow::showStock(const cam::Stock& stock)
{
    m_canvas->setStock(stock);
}

// False covers both a refused import and a kernel exception. Callers then check lastImportAnswered
// and show their error box only if it is false, so that the user does not get a second message.
bool MainWindow::importSolidFile(const QString& path, bool replaceModel)
{
    return handOver([&] { return m_canvas->importStepOrIges(path, replaceModel); });
}

// The dialogs close first because they work on the operations about to be removed. The toolpath
// manager is emptied separately, as it keeps its own list and stock line. The modified flag is
// cleared after the model, or the clearing itself could leave the new project marked as changed.
void MainWindow::onNewProject()
{
    if (!maybeSave())
        return;
    closeDisplayDialogs();
    m_canvas->clearAll();
    if (m_toolpathManager) {
        m_toolpathManager->setOperations({});
        m_toolpathManager->updateStockStatus(cam::Stock());
    }
    m_currentProjectPath.clear();
    m_document->clearAll();
    m_document->setModified(false);
    updateWindowTitle();
}

// The start page can end in three ways: a file chosen through its browse button, a file picked on
// the page, or a folder, which opens a chooser starting there. Each of them ends in
// openFileByPath, where the question about unsaved work is asked.
void MainWindow::onOpenProject()
{
    const QString filter =
        tr("All Supported Files (*.zorpa *.krex *.step *.stp *.iges *.igs *.dxf);;Lumora Project Files (*.zorpa "
           "*.krex);;DXF Drawings (*.dxf);;STEP Files (*.step *.stp);;IGES Files (*.iges *.igs);;All Files (*)");
    BackstageOpenDialog page(this);
    bool browsed = false;
    QString browsedPath;
    // The file chooser comes up while the page is still on screen.
    connect(&page, &BackstageOpenDialog::browseRequested, this, [&] {
        browsed = true;
        browsedPath = ui::Prompter::getOpenFileName(&page, tr("Open Project / Model"), QString(), filter);
    });
    if (page.exec() != QDialog::Accepted)
        return;
    // An empty path here means the chooser was cancelled. Returning in either case keeps a
    // cancelled browse from falling through to the choices below.
    if (browsed) {
        if (!browsedPath.isEmpty())
            openFileByPath(browsedPath);
        return;
    }
    if (!page.getSelectedFilePath().isEmpty()) {
        openFileByPath(page.getSelectedFilePath());
        return;
    }
    const QString folder = page.getSelectedFolderPath();
    if (folder.isEmpty())
        return;
    const QString path = ui::Prompter::getOpenFileName(this, tr("Open File from Folder"), folder, filter);
    if (!path.isEmpty())
        openFileByPath(path);
}

// Used after an import has replaced the model. With the path cleared the result is untitled, so
// the next Save asks for a name instead of writing the import over the project that was open
// before.
void MainWindow::unbindProject()
{
    if (m_toolpathManager)
        m_toolpathManager->setOperations({});
    m_currentProjectPath.clear();
    updateWindowTitle();
}

// Common entry for the start page, the recent files menu and the command line; it returns true
// only if the file was opened. The existence check comes before the question about saving, so a
// missing file costs the user nothing but the message, and its entry leaves the recent list.
bool MainWindow::openFileByPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFileInfo info(path);
    if (!info.exists()) {
        ui::Prompter::critical(this, tr("File Not Found"), tr("The selected file does not exist:\n%1").arg(path));
        RecentFilesManager::removeRecentFile(path);
        updateRecentFilesMenu();
        return false;
    }
    // Asked before the file type is looked at: the open replaces the project.
    if (!maybeSave())
        return false;
    closeDisplayDialogs();
    // QFileInfo's suffix is the part after the last dot, so "plate.v2.STEP" is handled as "step".
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("zorpa") || suffix == QLatin1String("krex")) {
        QString error;
        // Checked before loading because a failed load has already cleared the canvas. A file
        // rejected at this point leaves the current model in place.
        if (!core::CadCamDocument::validateProjectFile(path, &error)) {
            ui::Prompter::critical(this, tr("Open Error"), error);
            return false;
        }
        if (!loadProjectFile(path))
            return false;
        // The absolute form is stored so that a relative path from the command line still names
        // the same file if the working folder changes.
        m_currentProjectPath = info.absoluteFilePath();
        rememberRecentFile(m_currentProjectPath);
        updateWindowTitle();
        // Damaged entities do not fail the open; the user is told how many are missing, and the
        // result is still true.
        if (const int damaged = m_document->damagedEntityCount(); damaged > 0)
            ui::Prompter::warning(
                this, tr("Damaged entities skipped"),
                tr("%1 drawing entities in this project were damaged and were not loaded.").arg(damaged));
        return true;
    }
    if (suffix == QLatin1String("dxf")) {
        // The import clears the model itself, only once its review was
        // accepted; a refused or cancelled import leaves the project as it was.
        if (!handOver([&] { return m_canvas->importDxf(path, true); }))
            return false;
        unbindProject();
        return true;
    }
    if (isSolidFileSuffix(suffix)) {
        // Read and built aside first: a file that fails leaves the open
        // project, its path and its history as they were.
        if (!importSolidFile(path, true)) {
            if (!m_canvas->lastImportAnswered())
                ui::Prompter::critical(this, tr("Import Error"),
                                       tr("Failed to import STEP/IGES file:\n%1").arg(path));
            return false;
        }
        // The path is cleared before the title is rebuilt, and the document is marked as modified
        // because the imported model is not yet in any project file.
        unbindProject();
        rememberRecentFile(path);
        m_document->setModified(true);
        updateWindowTitle();
        return true;
    }
    warnUnsupportedFormat(this, suffix);
    return false;
}

bool MainWindow::onSaveProject()
{
    if (m_currentProjectPath.isEmpty())
        return onSaveProjectAs();
    if (!saveProjectFile(m_currentProjectPath))
        return false;
    updateWindowTitle();
    return true;
}

// The new path is bound only after the file was written, so a failed Save As leaves the window on
// its earlier project. The title is rebuilt afterwards because saveProjectFile clears the modified
// flag while the old path is still set.
bool MainWindow::onSaveProjectAs()
{
    QString path = ui::Prompter::getSaveFileName(this, tr("Save Project As"), QString(),
                                                 tr("Lumora Project Files (*.zorpa *.krex);;All Files (*)"));
    if (path.isEmpty())
        return false;
    // Adds the default ending unless one of the two project endings is there in any case: "plate"
    // becomes "plate.zorpa", "plate.KREX" stays, and "plate.txt" becomes "plate.txt.zorpa".
    if (!path.endsWith(QLatin1String(".zorpa"), Qt::CaseInsensitive)
        && !path.endsWith(QLatin1String(".krex"), Qt::CaseInsensitive))
        path += QStringLiteral(".zorpa");
    if (!saveProjectFile(path))
        return false;
    m_currentProjectPath = path;
    updateWindowTitle();
    return true;
}

// Unlike openFileByPath, this does not ask about saving and keeps the project path, because the
// solids go into the open project, which is then marked as modified.
void MainWindow::onImportStepIges()
{
    const QString path = ui::Prompter::getOpenFileName(
        this, tr("Import STEP/IGES"), QString(),
        tr("STEP Files (*.step *.stp);;IGES Files (*.iges *.igs);;All Files (*)"));
    if (path.isEmpty())
        return;
    // "All Files" lets any file through; one of another kind would be read
    // as IGES and fail as if it were a damaged one.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!isSolidFileSuffix(suffix)) {
        warnUnsupportedFormat(this, suffix);
        return;
    }
    if (!importSolidFile(path)) {
        if (!m_canvas->lastImportAnswered())
            ui::Prompter::critical(this, tr("Import Error"), tr("Failed to import STEP/IGES file."));
        return;
    }
    rememberRecentFile(path);
    m_document->setModified(true);
    updateWindowTitle();
}

void MainWindow::onImportDxf()
{
    const QString path = ui::Prompter::getOpenFileName(this, tr("Import DXF drawing"), QString(),
                                                       tr("ASCII DXF drawings (*.dxf);;All Files (*)"));
    if (!path.isEmpty())
        handOver([&] { return m_canvas->importDxf(path); });
}

void MainWindow::onExportStep()
{
    exportSolids(SolidFormat::Step);
}

void MainWindow::onExportIges()
{
    exportSolids(SolidFormat::Iges);
}

// One routine for both formats; they differ in the texts, the file endings and the writer. It
// stops before asking for a name if there are no solids, so the writers start with at least one
// body in the list.
void MainWindow::exportSolids(SolidFormat format)
{
    const bool step = format == SolidFormat::Step;
    const std::vector<ImportedSolidBody>& bodies = m_canvas->getImportedSolids();
    if (bodies.empty()) {
        ui::Prompter::warning(this, tr("Export Warning"), tr("No 3D solids available to export."));
        return;
    }
    QString path = step ? ui::Prompter::getSaveFileName(this, tr("Export STEP File"), QString(),
                                                        tr("STEP Files (*.step *.stp);;All Files (*)"))
                        : ui::Prompter::getSaveFileName(this, tr("Export IGES File"), QString(),
                                                        tr("IGES Files (*.iges *.igs);;All Files (*)"));
    if (path.isEmpty())
        return;
    // The first ending is the one added when neither is present. For STEP, "block" becomes
    // "block.step", while "block.STP" is kept.
    const QStringList endings = step ? QStringList{QStringLiteral(".step"), QStringLiteral(".stp")}
                                     : QStringList{QStringLiteral(".iges"), QStringLiteral(".igs")};
    if (!path.endsWith(endings[0], Qt::CaseInsensitive) && !path.endsWith(endings[1], Qt::CaseInsensitive))
        path += endings[0];

    // A kernel failure in the transfer or the write is a failed export, not
    // the end of the program.
    const QByteArray target = path.toUtf8();
    const bool written = handOver([&] {
        if (step) {
            // Bodies without a shape are skipped. STEPControl_AsIs leaves the choice of STEP
            // representation to the translator, according to the kind of shape, and any status
            // other than IFSelect_RetDone counts as a failed export.
            STEPControl_Writer writer;
            for (const ImportedSolidBody& body : bodies)
                if (!body.shape.IsNull())
                    writer.Transfer(body.shape, STEPControl_AsIs, true);
            return writer.Write(target.constData()) == IFSelect_RetDone;
        }
        // The IGES writer collects the shapes first, and ComputeModel completes its model before
        // the write. Its Write answers with a boolean instead of a status, and false as the second
        // argument selects the ordinary text form rather than FNES.
        IGESControl_Writer writer;
        for (const ImportedSolidBody& body : bodies)
            if (!body.shape.IsNull())
                writer.AddShape(body.shape);
        writer.ComputeModel();
        return static_cast<bool>(writer.Write(target.constData(), false));
    });
    if (written)
        ui::Prompter::information(this, tr("Export Succeeded"),
                                  step ? tr("Successfully exported 3D solids to STEP file.")
                                       : tr("Successfully exported 3D solids to IGES file."));
    else
        ui::Prompter::critical(this, tr("Export Error"),
                               step ? tr("Failed to export STEP file.") : tr("Failed to export IGES file."));
}

// Needs at least one drawing entity; imported solids alone do not count. The dialog is built
// inside the try block so that a failure in its constructor is reported as well.
void MainWindow::onDrawingPrintPdf()
{
    if (!m_document || m_canvas->getEntities().empty()) {
        ui::Prompter::information(this, tr("Print / PDF"), tr("Open or draw a 2D drawing before printing."));
        return;
    }
    try {
        DrawingOutputDialog dialog(m_canvas, this);
        dialog.exec();
    } catch (const Standard_Failure& failure) {
        ui::Prompter::critical(this, tr("Print / PDF"), QString::fromUtf8(failure.GetMessageString()));
    } catch (const std::exception& e) {
        ui::Prompter::critical(this, tr("Print / PDF"), QString::fromUtf8(e.what()));
    }
}

// The dialog reports which library tools were changed, and the operations that use them are marked
// once it has closed. The list is refreshed in any case, but the document counts as modified only
// if something was marked, so just looking at the tools does not lead to a save question.
void MainWindow::onOpenToolManager()
{
    try {
        cam::ToolManagerDialog dialog(false, this);
        dialog.exec();
        // Operations cut with a cutter that changed need regenerating.
        const int marked =
            cam::markOperationsUsingLibraryTools(m_canvas->getCamOperations(), dialog.changedLibraryToolIds());
        if (m_toolpathManager)
            m_toolpathManager->updateList();
        if (marked > 0)
            m_document->setModified(true);
    } catch (const Standard_Failure& failure) {
        ui::Prompter::critical(this, tr("Tool Library"), QString::fromUtf8(failure.GetMessageString()));
    }
}

void MainWindow::onOpenPostManager()
{
    try {
        cam::PostManagerDialog dialog(this);
        dialog.exec();
    } catch (const std::exception& e) {
        ui::Prompter::critical(this, tr("Post Manager"), QString::fromUtf8(e.what()));
    }
}

// Opens an existing operation for editing. A transform operation is edited by the toolpath
// manager; other types look up a factory by operation type, and a type without one is silently
// ignored. The factory's tool is installed on the canvas and works on the same shared operation.
void MainWindow::onEditOperationRequested(std::shared_ptr<cam::Operation> operation)
{
    if (!operation || !m_canvas)
        return;
    if (auto transform = std::dynamic_pointer_cast<cam::TransformOperation>(operation)) {
        if (m_toolpathManager)
            m_toolpathManager->editTransformOperation(transform);
        return;
    }
    // The entry is a local copy holding the factory, and it may be empty for types that have no
    // tool.
    const cam::OperationToolEntry entry = cam::operationTool(operation->type);
    if (!entry.make)
        return;
    std::unique_ptr<ToolBase> tool = entry.make(m_canvas, operation);
    if (!tool)
        return;
    // Queued, so the tool has returned from its own signal before it is
    // replaced by the selection tool.
    connect(
        tool.get(), &ToolBase::toolFinished, this,
        [this, operation] {
            if (m_toolpathManager)
                m_toolpathManager->sourceOperationEdited(operation);
            m_canvas->updateToolpathAIS();
            m_canvas->setTool(Tool_Select);
            if (m_document)
                m_document->setModified(true);
        },
        Qt::QueuedConnection);
    // The finish handler is connected before this point, so it is in place when the tool starts.
    // release gives the pointer up, and from here the canvas holds the tool.
    m_canvas->setActiveTool(tool.release());
}

// Follows the same path as editing but also needs a re-chain step in the entry. Transform
// operations are refused. When the tool finishes, the list is refreshed, the selection tool
// returns and the document is marked as modified.
void MainWindow::onRechainOperationRequested(std::shared_ptr<cam::Operation> operation)
{
    if (!operation || !m_canvas || std::dynamic_pointer_cast<cam::TransformOperation>(operation))
        return;
    const cam::OperationToolEntry entry = cam::operationTool(operation->type);
    if (!entry.make || !entry.rechain)
        return;
    std::unique_ptr<ToolBase> tool = entry.make(m_canvas, operation);
    if (!tool)
        return;
    connect(
        tool.get(), &ToolBase::toolFinished, this,
        [this] {
            if (m_toolpathManager)
                m_toolpathManager->updateList();
            m_canvas->setTool(Tool_Select);
            if (m_document)
                m_document->setModified(true);
        },
        Qt::QueuedConnection);
    // The raw pointer is kept because the unique_ptr is empty after release, and the timer below
    // needs the tool both as its context and as the argument of the re-chain call.
    ToolBase* installed = tool.release();
    m_canvas->setActiveTool(installed);
    // The tool is the timer's context: a tool replaced within the delay
    // (Escape, a ribbon click) takes its pending re-chain start with it.
    const std::function<void(ToolBase&)> rechain = entry.rechain;
    QTimer::singleShot(50, installed, [installed, rechain] {
        // This runs from the event loop, where no caller could catch an exception, so failures are
        // written to the log.
        try {
            rechain(*installed);
        } catch (const Standard_Failure& failure) {
            vortak::core::Logger::instance().error(std::string("Re-chain failed: ") + failure.GetMessageString());
        } catch (const std::exception& e) {
            vortak::core::Logger::instance().error(std::string("Re-chain failed: ") + e.what());
        }
    });
}

// Opens the simulation for the requested operations. The whole program goes along with them,
// because the list builder may need more than was picked or may refuse with a text for the user.
// The exception handlers cover everything from building the list to showing the window.
void MainWindow::onSimulateOperationsRequested(std::vector<std::shared_ptr<cam::Operation>> ops)
{
    if (ops.empty())
        return;
    try {
        const std::vector<std::shared_ptr<cam::Operation>> program =
            m_canvas ? m_canvas->getCamOperations() : std::vector<std::shared_ptr<cam::Operation>>{};
        const simulationhandoff::SimulationList list = simulationhandoff::buildSimulationList(ops, program);
        if (!list.refusal.isEmpty()) {
            ui::Prompter::warning(this, tr("Verification"), list.refusal);
            return;
        }
        // The blank is chosen from three candidates: the workpiece's blank, the stock shape
        // already built on the canvas and the document's stock. Without a canvas or document,
        // empty shapes and a null pointer stand in, so chooseBlank has to cope with these.
        const TopoDS_Shape blank = simulationhandoff::chooseBlank(
            m_canvas ? m_canvas->getWorkpiece().getBlankShape() : TopoDS_Shape(),
            m_canvas ? m_canvas->getBuiltStockShape() : TopoDS_Shape(), m_document ? &m_document->getStock() : nullptr,
            list.operations);
        const std::vector<TopoDS_Shape> checks =
            m_canvas ? m_canvas->getWorkpiece().getCheckShapes() : std::vector<TopoDS_Shape>{};

        auto* dialog = new cam::SimulateDialog(list.operations, blank, checks, this);
        if (m_document)
            dialog->setDocumentTools(m_document->getDocumentTools());
        // The dialog simulates list.operations but is told which ones were asked for, as the two
        // lists can differ.
        dialog->setVisibleOperations(ops);
        if (m_canvas && !m_canvas->getAISView().IsNull()) {
            // The view's device details are copied into plain string pairs, so the hand-over code
            // that formats them does not depend on the kernel's map type.
            TColStd_IndexedDataMapOfStringString dict;
            m_canvas->getAISView()->DiagnosticInformation(dict, Graphic3d_DiagnosticInfo_Device);
            std::vector<std::pair<QString, QString>> entries;
            for (TColStd_IndexedDataMapOfStringString::Iterator it(dict); it.More(); it.Next())
                entries.emplace_back(QString::fromUtf8(it.Key().ToCString()), QString::fromUtf8(it.Value().ToCString()));
            dialog->setRendererInfo(simulationhandoff::rendererText(entries));
        }
        if (m_canvas) {
            dialog->setTargetShape(m_canvas->getWorkpiece().getPartShape());
            simulationhandoff::connectSimulationDisplay(dialog, m_canvas);
            simulationhandoff::closeOnCanvasEscape(dialog, m_canvas);
        }
        // Remembered so that closeDisplayDialogs can close it when another project is opened or
        // started.
        m_displayDialogs.append(dialog);
        simulationhandoff::showDisplayWindow(dialog);
        if (m_canvas)
            m_canvas->onSimulationStarted(ops);
    } catch (const Standard_Failure& failure) {
        // A kernel failure may carry no message, so a fixed text takes its place when the pointer
        // is null.
        ui::Prompter::warning(this, tr("Verification"),
                              QString::fromUtf8(failure.GetMessageString() ? failure.GetMessageString()
                                                                           : "CAD geometry construction failed"));
    } catch (const std::exception& e) {
        ui::Prompter::warning(this, tr("Verification"), QString::fromUtf8(e.what()));
    }
}

// The member list is swapped for an empty one before the loop, so code that runs while a dialog
// closes can change it without disturbing the iteration. The QPointers turn null for dialogs that
// were already deleted, and those are skipped.
void MainWindow::closeDisplayDialogs()
{
    // Their close paths stop the canvas displays before the project goes.
    const QList<QPointer<QDialog>> dialogs = std::exchange(m_displayDialogs, {});
    for (const QPointer<QDialog>& dialog : dialogs)
        if (dialog)
            dialog->close();
}

void MainWindow::onAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::rememberRecentFile(const QString& path)
{
    RecentFilesManager::addRecentFile(path);
    updateRecentFilesMenu();
}

// Rebuilds the submenu from the stored list, so it has to be called after each change to that
// list. An empty list gives one disabled line in place of the entries and the clear command.
void MainWindow::updateRecentFilesMenu()
{
    if (!m_recentFilesMenu)
        return;
    m_recentFilesMenu->clear();
    const std::vector<RecentFileInfo> records = RecentFilesManager::getRecentFileInfoList();
    if (records.empty()) {
        m_recentFilesMenu->addAction(tr("No Recent Projects"))->setEnabled(false);
        return;
    }
    // Queued: both rebuild this menu, which must not delete the entry while
    // it is still being triggered.
    const int shown = std::min<int>(10, static_cast<int>(records.size()));
    for (int i = 0; i < shown; ++i) {
        const RecentFileInfo& record = records[static_cast<std::size_t>(i)];
        // Copied out of the record because the handler runs later, when the local list no longer
        // exists.
        const QString path = record.filePath;
        QAction* entry = m_recentFilesMenu->addAction(
            QStringLiteral("&%1  %2  (%3)")
                .arg(i + 1)
                .arg(literalMenuText(record.fileName), literalMenuText(record.directory)));
        connect(entry, &QAction::triggered, this, [this, path] { openFileByPath(path); }, Qt::QueuedConnection);
    }
    m_recentFilesMenu->addSeparator();
    QAction* clear = m_recentFilesMenu->addAction(tr("Clear Recent Projects"));
    connect(clear, &QAction::triggered, this, [this] {
        RecentFilesManager::clearRecentFiles();
        updateRecentFilesMenu();
    }, Qt::QueuedConnection);
}

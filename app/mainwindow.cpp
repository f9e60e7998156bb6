#include "app/mainwindow.h"

#include <exception>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>

#include "app/customdockwidget.h"
#include "app/release.h"
#include "cam/model/toollibrary.h"
#include "cam/model/toolusage.h"
#include "cam/panels/toolmanagerdialog.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "post/postmanagerdialog.h"
#include "tools/tooltype.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

const char* const kFieldSheet = "font-weight: bold; font-family: 'Segoe UI'; color: #38bdf8; padding-right: %1px;";

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/resources/lumora_app_tile.png")));
    updateWindowTitle();
    resize(1024, 768);

    m_document = std::make_shared<core::CadCamDocument>();
    m_canvas = new CanvasWidget(this);
    m_canvas->setDocument(m_document);
    setCentralWidget(m_canvas);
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
    connect(m_canvas, &CanvasWidget::constructionDepthChanged, this, [this](double depth) {
        const bool blocked = m_depthSpinBox->blockSignals(true);
        m_depthSpinBox->setValue(depth);
        m_depthSpinBox->blockSignals(blocked);
    });
    // The plane field follows the active plane, or it would read "Top" for ever.
    connect(m_canvas, &CanvasWidget::activeDrawingPlaneChanged, this,
            [this](const QString& plane) { m_planeLabel->setText(tr("CPLANE: %1").arg(plane)); });
    connect(m_canvas, &CanvasWidget::undoRedoStateChanged, this, &MainWindow::updateUndoActions);
    connect(m_document->getUndoStack(), &QUndoStack::indexChanged, this, &MainWindow::updateUndoActions);
    updateUndoActions();

    cam::ToolLibrary::instance().load(QStringLiteral("tools.json"));
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::makePlaceholder() const
{
    auto* placeholder = new QWidget;
    auto* layout = new QVBoxLayout(placeholder);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new QLabel(tr("No entity selected"), placeholder));
    return placeholder;
}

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
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::operationsUpdated, this,
            [this](const std::vector<std::shared_ptr<cam::Operation>>& operations) {
                showOperations(operations);
            });
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::backplotOperationsRequested, this,
            &MainWindow::onBackplotOperationsRequested);
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::simulateOperationsRequested, this,
            &MainWindow::onSimulateOperationsRequested);
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::stockSetupRequested, this,
            &MainWindow::onStockSetupRequested);
    connect(m_toolpathManager, &cam::ToolpathManagerWidget::stockVisibilityToggled, this, [this](bool visible) {
        cam::Stock stock = m_canvas->getStock();
        stock.isVisible = visible;
        showStock(stock);
    });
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

    // The levels and planes pages come with their own panels; until then
    // they hold an empty page so the tab indexes stay fixed.
    m_managerTabs->addTab(new QWidget, tr("Levels"));
    m_managerTabs->addTab(new QWidget, tr("Planes"));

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
    single->setChecked(true);
    group->addAction(single);
    QAction* chain = modeMenu->addAction(tr("Chain Selection (Connected Loop)"));
    chain->setCheckable(true);
    group->addAction(chain);
    modeButton->setMenu(modeMenu);
    selectionBar->addWidget(modeButton);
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
}

void MainWindow::createMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* newAction = file->addAction(tr("&New Project"), this, &MainWindow::onNewProject);
    newAction->setShortcut(QKeySequence::New);
    QAction* openAction = file->addAction(tr("&Open..."), this, &MainWindow::onOpenProject);
    openAction->setShortcut(QKeySequence::Open);
    m_recentFilesMenu = file->addMenu(tr("Recent Projects"));
    file->addSeparator();
    QAction* saveAction = file->addAction(tr("&Save Project"), this, [this] { onSaveProject(); });
    saveAction->setShortcut(QKeySequence::Save);
    QAction* saveAsAction = file->addAction(tr("Save Project &As..."), this, [this] { onSaveProjectAs(); });
    saveAsAction->setShortcut(QKeySequence::SaveAs);
    file->addSeparator();
    file->addAction(tr("Import STEP/IGES..."), this, &MainWindow::onImportStepIges);
    file->addAction(tr("Export STEP..."), this, &MainWindow::onExportStep);
    file->addAction(tr("Export IGES..."), this, &MainWindow::onExportIges);
    file->addAction(tr("Drawing Output (Print/PDF)..."), this, &MainWindow::onDrawingPrintPdf);
    file->addAction(tr("Setup Sheet (PDF)..."), this, &MainWindow::showStillInDevelopment);
    file->addSeparator();
    QAction* exitAction = file->addAction(tr("E&xit"), this, &QWidget::close);
    exitAction->setShortcut(QKeySequence::Quit);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    m_undoAction = edit->addAction(tr("&Undo"), m_canvas, &CanvasWidget::undo);
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = edit->addAction(tr("&Redo"), m_canvas, &CanvasWidget::redo);
    m_redoAction->setShortcut(QKeySequence::Redo);

    // Undo and Redo also sit on the menu bar itself, one click away.
    m_undoBarAction = menuBar()->addAction(tr("&Undo"), m_canvas, &CanvasWidget::undo);
    m_redoBarAction = menuBar()->addAction(tr("&Redo"), m_canvas, &CanvasWidget::redo);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    QMenu* cameras = view->addMenu(tr("Camera Views"));
    const char* const names[] = {"Top", "Bottom", "Front", "Back", "Left", "Right", "Isometric"};
    for (int i = 0; i < 7; ++i)
        cameras->addAction(tr(names[i]), this, [this, i] { m_canvas->setCameraView(i); });
    view->addAction(tr("Zoom to Fit"), m_canvas, &CanvasWidget::zoomToFit);
    view->addAction(tr("Manager"), this, [this] { m_managerDock->show(); });

    QMenu* machining = menuBar()->addMenu(tr("&Machining"));
    QMenu* planar = machining->addMenu(tr("Mill &Planar (2D)"));
    planar->addAction(tr("Facing"), this, [this] {
        setCategory(QStringLiteral("Machining"));
        m_canvas->setTool(Tool_Facing);
        m_managerTabs->setCurrentIndex(1);
    });
    planar->addAction(tr("Contour"), this, [this] {
        setCategory(QStringLiteral("Machining"));
        m_canvas->setTool(Tool_Contour);
        m_managerTabs->setCurrentIndex(1);
    });
    machining->addSeparator();
    machining->addAction(tr("Stock Setup..."), this, &MainWindow::onStockSetupRequested);
    machining->addAction(tr("Workpiece..."), this, &MainWindow::onWorkpieceRequested);
    machining->addAction(tr("Tool Library..."), this, &MainWindow::onOpenToolManager);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About Lumora"), this, &MainWindow::onAbout);
}

void MainWindow::updateUndoActions()
{
    const bool canUndo = m_canvas && m_canvas->canUndo();
    const bool canRedo = m_canvas && m_canvas->canRedo();
    for (QAction* action : {m_undoAction, m_undoBarAction})
        if (action)
            action->setEnabled(canUndo);
    for (QAction* action : {m_redoAction, m_redoBarAction})
        if (action)
            action->setEnabled(canRedo);
}

void MainWindow::onPropertiesPanelRequested(QWidget* panel)
{
    if (!m_propertiesContainer || !m_propertiesContainer->layout())
        return;
    QLayout* layout = m_propertiesContainer->layout();
    // A tool announcing the panel already shown must keep it alive.
    if (panel && layout->count() == 1 && layout->itemAt(0)->widget() == panel)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (!panel) {
        layout->addWidget(makePlaceholder());
        return;
    }
    layout->addWidget(panel);
    if (panel->objectName() != QLatin1String("SelectToolPanel"))
        m_managerTabs->setCurrentIndex(0);
}

void MainWindow::updateCoordinateDisplay(double a, double b)
{
    if (!m_coordinateLabel)
        return;
    const QString plane = m_canvas->currentDrawingPlane();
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
}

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

bool MainWindow::maybeSave()
{
    if (!isProjectModified())
        return true;
    const QString name =
        m_currentProjectPath.isEmpty() ? tr("Untitled") : QFileInfo(m_currentProjectPath).fileName();
    const QMessageBox::StandardButton answer = ui::Prompter::question(
        this, tr("Save Project - Lumora"),
        tr("Do you want to save changes to '%1'?").arg(name) + QStringLiteral("\n\n")
            + tr("If you continue without saving, your changes will be lost permanently."),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return m_currentProjectPath.isEmpty() ? onSaveProjectAs() : onSaveProject();
    return answer == QMessageBox::Discard;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

void MainWindow::showStillInDevelopment()
{
    ui::Prompter::information(this, tr("Still in development"), tr("This feature is still in development."));
}

void MainWindow::showNotAvailableYet(const QString& command)
{
    ui::Prompter::warning(this, command, tr("%1 is not available yet.").arg(command));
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

} // namespace

bool MainWindow::saveProjectFile(const QString& path)
{
    if (!handOver([&] { return m_canvas->saveProject(path); })) {
        ui::Prompter::critical(this, tr("Save Error"), tr("Failed to save project."));
        return false;
    }
    m_document->setModified(false);
    return true;
}

bool MainWindow::loadProjectFile(const QString& path)
{
    if (!handOver([&] { return m_canvas->loadProject(path); })) {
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

bool MainWindow::importSolidFile(const QString&)
{
    showNotAvailableYet(tr("STEP/IGES import"));
    return false;
}

void MainWindow::onNewProject()
{
    if (!maybeSave())
        return;
    m_document->clearAll();
    m_currentProjectPath.clear();
    m_canvas->triggerUpdate();
    m_document->setModified(false);
    updateWindowTitle();
}

void MainWindow::onOpenProject()
{
    if (!maybeSave())
        return;
    const QString path = ui::Prompter::getOpenFileName(
        this, tr("Open File"), QString(),
        tr("All Supported Files (*.zorpa *.dxf *.step *.stp *.iges *.igs);;Lumora Projects (*.zorpa)"));
    if (!path.isEmpty())
        openFileByPath(path);
}

void MainWindow::openFileByPath(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists()) {
        ui::Prompter::warning(this, tr("File Not Found"), tr("The file could not be found:\n%1").arg(path));
        return;
    }
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("zorpa")) {
        QString error;
        if (!core::CadCamDocument::validateProjectFile(path, &error)) {
            ui::Prompter::critical(this, tr("Open Error"), error);
            return;
        }
        if (loadProjectFile(path)) {
            m_currentProjectPath = info.absoluteFilePath();
            updateWindowTitle();
        }
    } else if (suffix == QLatin1String("dxf")) {
        showStillInDevelopment();
    } else if (suffix == QLatin1String("step") || suffix == QLatin1String("stp") || suffix == QLatin1String("iges")
               || suffix == QLatin1String("igs")) {
        importSolidFile(path);
    } else {
        ui::Prompter::warning(this, tr("Unsupported Format"), tr("Unsupported file format: .%1").arg(suffix));
    }
}

bool MainWindow::onSaveProject()
{
    if (m_currentProjectPath.isEmpty())
        return onSaveProjectAs();
    return saveProjectFile(m_currentProjectPath);
}

bool MainWindow::onSaveProjectAs()
{
    QString path = ui::Prompter::getSaveFileName(this, tr("Save Project As"), QString(),
                                                 tr("Lumora Projects (*.zorpa)"));
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QLatin1String(".zorpa"), Qt::CaseInsensitive))
        path += QStringLiteral(".zorpa");
    if (!saveProjectFile(path))
        return false;
    m_currentProjectPath = path;
    updateWindowTitle();
    return true;
}

void MainWindow::onImportStepIges()
{
    const QString path = ui::Prompter::getOpenFileName(this, tr("Import STEP/IGES"), QString(),
                                                       tr("STEP/IGES Files (*.step *.stp *.iges *.igs)"));
    if (!path.isEmpty())
        importSolidFile(path);
}

void MainWindow::onExportStep()
{
    showStillInDevelopment();
}

void MainWindow::onExportIges()
{
    showStillInDevelopment();
}

void MainWindow::onDrawingPrintPdf()
{
    showStillInDevelopment();
}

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

void MainWindow::onEditOperationRequested(std::shared_ptr<cam::Operation>)
{
    showStillInDevelopment();
}

void MainWindow::onRechainOperationRequested(std::shared_ptr<cam::Operation>)
{
    showStillInDevelopment();
}

void MainWindow::onStockSetupRequested()
{
    showStillInDevelopment();
}

void MainWindow::onWorkpieceRequested()
{
    showStillInDevelopment();
}

void MainWindow::onBackplotOperationsRequested(std::vector<std::shared_ptr<cam::Operation>>)
{
    showStillInDevelopment();
}

void MainWindow::onSimulateOperationsRequested(std::vector<std::shared_ptr<cam::Operation>>)
{
    showStillInDevelopment();
}

void MainWindow::onAbout()
{
    const QString platform = QStringLiteral("%1-bit %2")
                                 .arg(QSysInfo::WordSize)
                                 .arg(QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("Linux")
                                                                                        : QSysInfo::prettyProductName());
    const QString line = release::displayVersion() + QString::fromUtf8("  \u2022  ") + tr("Version %1").arg(release::version())
        + QString::fromUtf8("  \u2022  ") + platform;
    ui::Prompter::information(this, tr("About Lumora"), QStringLiteral("Lumora\n") + line);
}

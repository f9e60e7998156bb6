#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class CanvasWidget;
class CustomDockWidget;
class LevelsDockWidget;
class PlanesDockWidget;
class QAction;
class QCloseEvent;
class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QTabBar;
class QDialog;
class QTabWidget;
class ToolBase;
enum ToolType : int;

namespace core {
class CadCamDocument;
}
namespace cam {
class BackplotDialog;
class Operation;
struct Stock;
class StockSetupDialog;
class ToolpathManagerWidget;
class WorkpieceDialog;
class WorkpieceManager;
} // namespace cam
namespace ui {
class CalculatorDoubleSpinBox;
}

// The program's one top-level window: the canvas in the middle, the Manager
// dock, the status bar fields, the menus and the category ribbon.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool maybeSave();
    bool isProjectModified() const;
    void updateWindowTitle();
    void createDockWindows();
    void createMenus();
    void createToolbars();
    // Shows the buttons of "Draw", "Modify", "Drafting", "Solid" or
    // "Machining" (exact names) and moves the tabs there without a tab change.
    void setCategory(const QString& name);
    void updateMachiningRibbonVisibility();
    bool openFileByPath(const QString& path);
    void updateRecentFilesMenu();

    CanvasWidget* canvas() const { return m_canvas; }
    QTabWidget* managerTabs() const { return m_managerTabs; }
    QString currentProjectPath() const { return m_currentProjectPath; }
    // Null until first requested.
    cam::StockSetupDialog* stockDialog() const { return m_stockDialog; }
    cam::WorkpieceDialog* workpieceDialog() const { return m_workpieceDialog; }
    cam::ToolpathManagerWidget* toolpathManager() const { return m_toolpathManager; }

public slots:
    void onPropertiesPanelRequested(QWidget* panel);
    void updateCoordinateDisplay(double a, double b);
    void onDepthSpinBoxChanged(double depth);
    void onNewProject();
    void onOpenProject();
    bool onSaveProject();
    bool onSaveProjectAs();
    void onImportStepIges();
    void onExportStep();
    void onExportIges();
    void onImportDxf();
    void onDrawingPrintPdf();
    void onOpenToolManager();
    void onOpenPostManager();
    void onEditOperationRequested(std::shared_ptr<cam::Operation> operation);
    void onRechainOperationRequested(std::shared_ptr<cam::Operation> operation);
    void onStockSetupRequested();
    void onStockManualRectangleRequested();
    void onStockAutoRectangleRequested();
    void onStockDrawingRectangleRequested();
    void onStockAutoCylinderRequested();
    void onStockSolidRequested();
    void onStockOriginRequested();
    void onWorkpieceRequested();
    void onWorkpieceSpecifyPartRequested();
    void onWorkpieceSpecifyBlankRequested();
    void onWorkpieceSpecifyCheckRequested();
    void onSetupSheet();
    void onBackplotOperationsRequested(std::vector<std::shared_ptr<cam::Operation>> operations);
    void onSimulateOperationsRequested(std::vector<std::shared_ptr<cam::Operation>> operations);
    void onAbout();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Hand-overs to the canvas; each reports its own failure.
    bool saveProjectFile(const QString& path);
    bool loadProjectFile(const QString& path);
    enum class SolidFormat { Step, Iges };
    // Hand-over to the canvas's STEP/IGES reader; shows nothing. With
    // replaceModel the file replaces the model, only when it was read.
    bool importSolidFile(const QString& path, bool replaceModel = false);
    void exportSolids(SolidFormat format);
    // After a DXF, STEP or IGES open: untitled, no operations listed.
    void unbindProject();
    void showOperations(const std::vector<std::shared_ptr<cam::Operation>>& operations);
    void showStock(const cam::Stock& stock);
    // Puts a path first among the recent files and rebuilds the submenu.
    void rememberRecentFile(const QString& path);
    QWidget* makePlaceholder() const;
    // While the active tool has no panel: the selected entities'
    // properties, or the placeholder when none is selected.
    void showSelectionProperties();
    void updateUndoActions();
    // Installs the tool of a ribbon button or menu entry; a value no tool
    // library has registered yet says so on the status bar and keeps the
    // current tool. False when nothing was started.
    bool startTool(ToolType type, const QString& label);
    void showDimensionSettings();
    // Stock and workpiece flows.
    void onStockDialogAccepted();
    void onWorkpieceDialogAccepted();
    void onWorkpieceDialogRejected();
    // Installs a pick tool over the selection tool; when it finishes, the
    // selection tool comes back and so does the dialog.
    void installPickTool(ToolBase* tool, QDialog* dialog);
    // Stores a workpiece (and its stock) as one undo step named `text`.
    void pushWorkpieceChange(const cam::WorkpieceManager& before, const cam::WorkpieceManager& after,
                             const QString& text);

    CanvasWidget* m_canvas = nullptr;
    CustomDockWidget* m_managerDock = nullptr;
    QTabWidget* m_managerTabs = nullptr;
    QWidget* m_propertiesContainer = nullptr;
    bool m_toolPanelShown = false;
    cam::ToolpathManagerWidget* m_toolpathManager = nullptr;
    // Backplot and simulation windows still open: closed before the project
    // they show is replaced.
    QList<QPointer<QDialog>> m_displayDialogs;
    void closeDisplayDialogs();
    // The one backplot player of the window, while it is open.
    QPointer<cam::BackplotDialog> m_backplotDialog;
    void startBackplotDisplay();
    void followBackplotOperations();
    LevelsDockWidget* m_levelsPanel = nullptr;
    PlanesDockWidget* m_planesPanel = nullptr;
    QMenu* m_recentFilesMenu = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QTabBar* m_categoryTabBar = nullptr;
    QList<QAction*> m_drawActions;
    QList<QAction*> m_modifyActions;
    QList<QAction*> m_draftingActions;
    QList<QAction*> m_solidActions;
    QList<QAction*> m_machining2DActions;
    QList<QAction*> m_machining3DActions;
    // The spacer's entry first, then the buttons of both machining modes.
    QList<QAction*> m_machiningCommonActions;
    QPushButton* m_millPlanarButton = nullptr;
    QPushButton* m_millContourButton = nullptr;
    QAction* m_machiningModeAction = nullptr;
    QAction* m_boundingBoxAction = nullptr;
    QLabel* m_coordinateLabel = nullptr;
    QLabel* m_planeLabel = nullptr;
    ui::CalculatorDoubleSpinBox* m_depthSpinBox = nullptr;
    QString m_currentProjectPath;
    std::shared_ptr<core::CadCamDocument> m_document;
    cam::StockSetupDialog* m_stockDialog = nullptr;
    cam::WorkpieceDialog* m_workpieceDialog = nullptr;
    // The document's workpiece when the workpiece dialog opened: what Cancel
    // restores and what its OK (or a stock OK meanwhile) undoes to. Null
    // while the dialog is closed.
    std::shared_ptr<cam::WorkpieceManager> m_workpieceBaseline;
};

#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QDialog>
#include <QString>

#include "ui/calculatorspinbox.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPoint;
class QPushButton;
class QShowEvent;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace core {
class CadCamDocument;
}

namespace cam {

class Operation;
class OperationDialogCanvas;
class Tool;

// A machining height field: value() is always the absolute Z, while the text
// shows and takes the number relative to reference() (0, the geometry's Z or
// the top of stock). Switching the reference moves only the shown number.
class ZReferenceSpinBox : public ui::CalculatorDoubleSpinBox {
public:
    explicit ZReferenceSpinBox(QWidget* parent = nullptr);
    ~ZReferenceSpinBox() override;

    QString textFromValue(double value) const override;
    double inputToStored(double value) const override;

    // Redraws the text after reference() changed while the value did not.
    void refreshReference();

    std::function<double()> reference = [] { return 0.0; };
    // 0 absolute, 1 relative to the geometry, 2 relative to the top of stock.
    int referenceMode = 0;
};

// The modeless parameter editor of one machining operation. It edits the
// operation it shares with its canvas tool; picks on the canvas are asked
// for through the request signals, and "Generate Toolpath" writes the pages
// back, accepts and then asks the tool to generate.
class CamOperationDialog : public QDialog {
    Q_OBJECT

public:
    CamOperationDialog(std::shared_ptr<cam::Operation> operation, QWidget* parent);
    ~CamOperationDialog() override;

    // Reloads the widgets that can change after the pages were built.
    void updateFromOperation();

    // Turns legacy geometry into chains where needed and rebuilds the table.
    void refreshChainsTable();
    // The chain the canvas tool shows with direction arrows; -1 when none.
    int getSelectedChainIndex() const;
    void setSelectedChainIndex(int index);

    // Shows whether the operation holds a closed machining boundary.
    void refreshMachiningBoundarySelection();
    // Empties the machining boundary at once (not undone by Cancel).
    void clearMachiningBoundarySelection();

    // Rebuilds the Tool page's table from the project's tools.
    void refreshLocalToolList();
    // Project tools first, then the dialog's own list, then the library.
    std::shared_ptr<cam::Tool> getActiveOrLibraryTool(const QString& id) const;

    // What "Generate Toolpath" does: the pages are written back, the dialog
    // accepts, and the tool is asked to generate.
    void onGenerate();

signals:
    void reselectGeometryRequested();
    void addChainRequested();
    void pickEntryPointRequested();
    void pickMachiningBoundaryRequested();
    void generateToolpathRequested();
    void chainModified();
    void displayGeometryRequested();
    void manageHolesRequested();

public slots:
    void onCategoryChanged(int row);
    void showToolManagerContext(const QPoint& pos);
    void openToolLibrary();
    void loadToolToLocalList(const QString& toolId);
    void updateToolSettingsArea(int row);
    void onDeleteSelectedChain();
    void onReverseSelectedChain();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void setupGeometryPage();
    void setupToolPage();
    void setupDynamicToolWidgets(QGroupBox* settingsGroup);
    void connectToolSettings();
    void setupDepthParametersPage();
    void setupCutParametersPage();
    void setupContourSection(QFormLayout* form);
    void setupFacingSection(QFormLayout* form);
    void setupAdjustmentsPage();
    void setupPocketSection(QFormLayout* form);
    void updatePocketStyleRows();
    void setupEngravingSection(QVBoxLayout* layout);
    void setupDrillSection(QFormLayout* form);
    void updateDrillCycleRows();
    void setupThreadSection(QFormLayout* form);
    void applyThreadTaperRule(int index);
    void applyThreadDirectionRule(bool fromAxialDirection);
    void setupLeadInOutPage();
    void setupMultiPassesPage();

    // Depth Parameters page.
    std::array<ZReferenceSpinBox*, 5> heightFields() const;
    void addHeightRow(QFormLayout* form, const QString& label, ZReferenceSpinBox* field, const QString& name);
    void onReferenceModeChanged(int index, QComboBox* combo);
    void followStockTop(int index);
    void pickHeight(int index, const QString& name);
    void loadHeights();
    void updateDepthCutsForContourMethod();

    // Contour family section.
    void refreshChamferSummary();
    void updateContourTypeRows(int index);
    void update3DModeRows(int index);
    void setRowShown(QWidget* field, bool shown);
    // Compensation side against cut direction: the note under the rows and
    // the question before generating.
    void setupCutSideConflict(QFormLayout* form);
    void refreshCutSideConflict();
    bool confirmCutSide();
    void applyContourSettings(Operation& target) const;
    void applyFacingSettings(Operation& target) const;
    void applyEngravingSettings(Operation& target) const;
    void applyPocketSettings(Operation& target) const;
    void applyDrillSettings(Operation& target) const;
    void applyThreadSettings(Operation& target) const;
    void setupZLevelSection(QFormLayout* form);
    void setupCavityMillSection(QFormLayout* form);
    // An empty legacyLabel puts the legacy check box on a row of its own.
    void addMachiningBoundaryRows(QFormLayout* form, const QString& legacyLabel);
    void showLegacyRectangle(bool on);
    void reloadCavityMillRows();
    void applyCavityMillSettings(Operation& target) const;
    void setupRestMillSection(QFormLayout* form);
    void loadRestMillRows();
    void reloadRestMillRows();
    void applyRestMillSettings(Operation& target) const;
    void setupFlowlineSection(QFormLayout* form);
    void loadFlowlineRows();
    void applyFlowlineSettings(Operation& target) const;
    void addFlowlineDepthRows(QFormLayout* form, QWidget* content);
    // Depth and Top of Stock are fitted, not typed, while the automatic tip
    // depth is on and there are faces to fit.
    void applyFlowlineDepthRule();
    void fitFlowlineTipLimits();
    void setupSurfaceFlowPage();
    void updateSurfaceFlowLabels();
    void setupPocketEntryPage();
    void loadEntryFields();
    // Shows the picked entry point, which the canvas tool stores while the
    // dialog is hidden.
    void refreshEntryPointLabel();
    void updateHelixRadiusLabel();
    void applyEntrySettings(Operation& target) const;
    void applyZLevelSettings(Operation& target) const;
    // Contour Area: its controls are found by object name, not kept.
    void setupContourAreaSection(QVBoxLayout* pageLayout);
    void addContourAreaLinkRows(QFormLayout* form);
    void addContourAreaHolderGroup(QVBoxLayout* layout);
    void showContourAreaCutter(const cam::Tool& tool);
    void addContourAreaGeometryRows(QVBoxLayout* layout, QHBoxLayout* buttons);
    void refreshContourAreaSurfaces();
    void deleteContourAreaSurface();
    void reverseContourAreaSurfaces();
    void loadContourAreaFields();
    // Refuses before storing anything the operation cannot be generated with.
    void applyContourAreaSettings(Operation& target) const;
    // Turns the selected faces of a Flowline or Cavity Mill without chains
    // into chains, adding their lines to the geometry.
    void chainSelectedFaces();
    // Puts the operation's thread diameter and heights into their fields when
    // they changed since the fields last took them from the operation.
    void refreshStoredValueFields();
    void applyHeights(Operation& target) const;

    void applySettingsToOperation();

    // Runs a chain edit; a failure puts the chains back and is shown.
    void runChainEdit(const QString& title, void (CamOperationDialog::*edit)());
    void deleteSelectedChain();
    void reverseSelectedChain();
    void rebuildGeometryFromChains();

    core::CadCamDocument* document() const;
    std::vector<std::shared_ptr<cam::Tool>>& toolSource();
    bool isProjectTool(const QString& id);
    void addProjectTool(const std::shared_ptr<cam::Tool>& tool);
    void replaceProjectTool(const std::shared_ptr<cam::Tool>& copy, bool committed);
    int nextToolNumber();
    void setOperationToolId(const QString& id);
    QString currentRowToolId() const;
    // The cutter of the table's current row, else the operation's.
    std::shared_ptr<Tool> chosenTool() const;
    void clearToolSettingsArea();
    void storeToolSettings(bool cutterGeometry);
    void followOffsets(int number);
    void markToolUsersDirty(const QString& toolId);
    void deleteToolFromActiveList(int row);
    void openToolManager();

    std::shared_ptr<cam::Operation> operation;
    cam::OperationDialogCanvas* canvas = nullptr;
    std::vector<std::shared_ptr<cam::Tool>> ownTools;

    QListWidget* pageList = nullptr;
    QStackedWidget* pageStack = nullptr;
    QWidget* geometryPage = nullptr;
    QWidget* toolPage = nullptr;
    QWidget* cutParametersPage = nullptr;
    QWidget* depthParametersPage = nullptr;
    QPushButton* generateButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Toolpath Type page.
    QTableWidget* chainsTable = nullptr;
    QPushButton* addChainButton = nullptr;
    QPushButton* deleteChainButton = nullptr;
    QPushButton* reverseChainButton = nullptr;
    QPushButton* reselectButton = nullptr;
    QPushButton* manageHolesButton = nullptr;

    // Tool page.
    QLineEdit* operationNameEdit = nullptr;
    QCheckBox* forceToolChangeCheck = nullptr;
    QCheckBox* programStopCheck = nullptr;
    QPushButton* toolLibraryButton = nullptr;
    QTableWidget* toolTable = nullptr;

    // Tool settings.
    QGroupBox* toolSettingsGroup = nullptr;
    QLineEdit* toolNameEdit = nullptr;
    ui::CalculatorDoubleSpinBox* toolDiameterSpin = nullptr;
    ui::CalculatorSpinBox* toolNumberSpin = nullptr;
    ui::CalculatorSpinBox* lengthOffsetSpin = nullptr;
    ui::CalculatorSpinBox* diameterOffsetSpin = nullptr;
    ui::CalculatorDoubleSpinBox* feedRateSpin = nullptr;
    ui::CalculatorDoubleSpinBox* plungeRateSpin = nullptr;
    ui::CalculatorDoubleSpinBox* spindleSpeedSpin = nullptr;
    QGroupBox* toolTypeGroup = nullptr;
    QStackedWidget* toolTypeStack = nullptr;
    ui::CalculatorDoubleSpinBox* threadMillPitchSpin = nullptr;
    ui::CalculatorSpinBox* threadMillTeethSpin = nullptr;
    QComboBox* profileAngleCombo = nullptr;
    QLineEdit* threadMillSizeEdit = nullptr;
    ui::CalculatorDoubleSpinBox* tapPitchSpin = nullptr;
    QLineEdit* tapSizeEdit = nullptr;
    ui::CalculatorDoubleSpinBox* cornerRadiusSpin = nullptr;
    ui::CalculatorDoubleSpinBox* chamferAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* chamferTipSpin = nullptr;
    ui::CalculatorDoubleSpinBox* drillTipAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* engravingAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* engravingTipSpin = nullptr;
    ui::CalculatorDoubleSpinBox* faceMillLeadSpin = nullptr;
    ui::CalculatorDoubleSpinBox* faceMillBodySpin = nullptr;
    ui::CalculatorDoubleSpinBox* slotWidthSpin = nullptr;
    ui::CalculatorDoubleSpinBox* slotNeckSpin = nullptr;

    // Pitch fields of the Thread Milling and Drill cut parameters; built
    // with those sections.
    ui::CalculatorDoubleSpinBox* threadPitchSpin = nullptr;
    ui::CalculatorDoubleSpinBox* tappingPitchSpin = nullptr;

    // Cut Parameters page.
    QFormLayout* cutForm = nullptr;
    QComboBox* cutDirectionCombo = nullptr;

    // Depth Parameters page.
    QFormLayout* depthForm = nullptr;
    ZReferenceSpinBox* clearanceSpin = nullptr;
    ZReferenceSpinBox* retractSpin = nullptr;
    ZReferenceSpinBox* feedPlaneSpin = nullptr;
    ZReferenceSpinBox* topOfStockSpin = nullptr;
    ZReferenceSpinBox* depthSpin = nullptr;
    QCheckBox* depthCutsCheck = nullptr;
    ui::CalculatorDoubleSpinBox* maxRoughStepSpin = nullptr;
    ui::CalculatorSpinBox* finishPassesSpin = nullptr;
    ui::CalculatorDoubleSpinBox* finishStepSpin = nullptr;
    // Set while the reload sets the heights, so that a loaded Top of Stock
    // does not move the stock-relative heights loaded beside it.
    bool stockFollowSuspended = false;

    // Contour family section.
    ui::CalculatorDoubleSpinBox* taperAngleSpin = nullptr;
    QComboBox* wallOrientationCombo = nullptr;
    QComboBox* compensationCombo = nullptr;
    QComboBox* compensationTypeCombo = nullptr;
    QComboBox* contourTypeCombo = nullptr;
    QComboBox* mode3DCombo = nullptr;
    ui::CalculatorDoubleSpinBox* chamferWidthSpin = nullptr;
    ui::CalculatorDoubleSpinBox* chamferOffsetSpin = nullptr;
    QLabel* chamferSummaryLabel = nullptr;
    QLabel* cutSideConflictLabel = nullptr;
    QComboBox* cuttingMethodCombo = nullptr;
    QCheckBox* keepToolDownCheck = nullptr;
    ui::CalculatorDoubleSpinBox* stockWallsSpin = nullptr;
    ui::CalculatorDoubleSpinBox* stockFloorsSpin = nullptr;
    ui::CalculatorDoubleSpinBox* stepoverSpin = nullptr;
    QComboBox* styleCombo = nullptr;

    // Facing section and Adjustments page.
    QComboBox* facingMethodCombo = nullptr;
    ui::CalculatorDoubleSpinBox* roughingAngleSpin = nullptr;
    QWidget* adjustmentsPage = nullptr;
    ui::CalculatorDoubleSpinBox* acrossOverlapSpin = nullptr;
    ui::CalculatorDoubleSpinBox* alongOverlapSpin = nullptr;
    ui::CalculatorDoubleSpinBox* approachDistanceSpin = nullptr;
    ui::CalculatorDoubleSpinBox* exitDistanceSpin = nullptr;

    // Pocket section.
    ui::CalculatorDoubleSpinBox* passAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* trochoidalStepSpin = nullptr;
    ui::CalculatorDoubleSpinBox* trochoidalWidthSpin = nullptr;
    QCheckBox* wallFinishCheck = nullptr;
    ui::CalculatorDoubleSpinBox* wallFinishAllowanceSpin = nullptr;
    ui::CalculatorSpinBox* wallFinishPassesSpin = nullptr;
    QCheckBox* wallFinishFinalDepthCheck = nullptr;
    QCheckBox* wallFinishLeadsCheck = nullptr;
    ui::CalculatorDoubleSpinBox* wallFinishLeadRadiusSpin = nullptr;
    QComboBox* wallFinishCompCombo = nullptr;

    // Drill section.
    QComboBox* cycleTypeCombo = nullptr;
    ui::CalculatorDoubleSpinBox* peckDepthSpin = nullptr;
    ui::CalculatorDoubleSpinBox* dwellTimeSpin = nullptr;
    QComboBox* tapFeedModeCombo = nullptr;
    QComboBox* retractReferenceCombo = nullptr;
    QComboBox* holeSortingCombo = nullptr;
    QLabel* tipHeadingLabel = nullptr;
    QCheckBox* tipCompCheck = nullptr;
    ui::CalculatorDoubleSpinBox* tipAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* breakthroughSpin = nullptr;

    // Thread milling section.
    QComboBox* threadTypeCombo = nullptr;
    QComboBox* threadStyleCombo = nullptr;
    ui::CalculatorDoubleSpinBox* threadTaperSpin = nullptr;
    QComboBox* threadHandCombo = nullptr;
    QComboBox* threadMethodCombo = nullptr;
    QComboBox* axialDirectionCombo = nullptr;
    QComboBox* threadCompTypeCombo = nullptr;
    QComboBox* threadCompDirectionCombo = nullptr;
    ui::CalculatorDoubleSpinBox* threadDiameterSpin = nullptr;
    ui::CalculatorSpinBox* radialPassesSpin = nullptr;
    ui::CalculatorDoubleSpinBox* radialStockSpin = nullptr;
    ui::CalculatorSpinBox* springPassesSpin = nullptr;

    // Z-Level Profile section.
    ui::CalculatorDoubleSpinBox* zStepdownSpin = nullptr;
    ui::CalculatorDoubleSpinBox* steepAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* zLeadInSpin = nullptr;
    ui::CalculatorDoubleSpinBox* zLeadOutSpin = nullptr;

    // Cavity Mill section and the machining-boundary widgets.
    ui::CalculatorDoubleSpinBox* stockMarginSpin = nullptr;
    QComboBox* strictAreaCombo = nullptr;
    QCheckBox* boundaryCheck = nullptr;
    QPushButton* selectBoundaryButton = nullptr;
    QLabel* boundaryStatusLabel = nullptr;
    QPushButton* clearBoundaryButton = nullptr;
    QCheckBox* legacyRectangleCheck = nullptr;
    std::array<ui::CalculatorDoubleSpinBox*, 4> windowSpins{};
    // Rest Mill section: the read-only reference values and the clearance.
    std::array<ui::CalculatorDoubleSpinBox*, 4> referenceSpins{};
    ui::CalculatorDoubleSpinBox* fixtureClearanceSpin = nullptr;

    // Flowline section and Surface Flow page.
    QLabel* flowInclineLabel = nullptr;
    ui::CalculatorDoubleSpinBox* flowStepoverSpin = nullptr;
    ui::CalculatorDoubleSpinBox* flowChordSpin = nullptr;
    QComboBox* flowStyleCombo = nullptr;
    ui::CalculatorDoubleSpinBox* flowStartOverrunSpin = nullptr;
    ui::CalculatorDoubleSpinBox* flowEndOverrunSpin = nullptr;
    ui::CalculatorDoubleSpinBox* flowSeamSpin = nullptr;
    ui::CalculatorDoubleSpinBox* flowStockSpin = nullptr;
    QCheckBox* flowAutoDepthCheck = nullptr;
    QWidget* surfaceFlowPage = nullptr;
    QLabel* surfaceTypeLabel = nullptr;
    QLabel* surfaceDetailLabel = nullptr;
    QLabel* flowOffsetLabel = nullptr;
    QPushButton* flowOffsetButton = nullptr;
    QLabel* flowCutDirLabel = nullptr;
    QPushButton* flowCutDirButton = nullptr;
    QLabel* flowStepDirLabel = nullptr;
    QPushButton* flowStepDirButton = nullptr;
    QLabel* flowStartLabel = nullptr;
    QPushButton* flowStartButton = nullptr;

    // Entry (Helix) page.
    QWidget* pocketEntryPage = nullptr;
    QCheckBox* helixEntryCheck = nullptr;
    ui::CalculatorDoubleSpinBox* helixRadiusSpin = nullptr;
    ui::CalculatorDoubleSpinBox* helixPitchSpin = nullptr;
    ui::CalculatorDoubleSpinBox* helixRampAngleSpin = nullptr;
    QCheckBox* rampFallbackCheck = nullptr;
    ui::CalculatorDoubleSpinBox* linearRampAngleSpin = nullptr;
    QLabel* helixRadiusLabel = nullptr;
    QLabel* entryPointLabel = nullptr;
    QPushButton* pickEntryButton = nullptr;

    // The operation's values the stored-value fields last took, so that a
    // table refresh brings only values the operation changed since.
    double loadedThreadDiameter = 0.0;
    double loadedTopOfStock = 0.0;
    double loadedDepth = 0.0;

    // Lead In/Out and Multi Passes pages.
    QWidget* leadInOutPage = nullptr;
    QCheckBox* useLeadInOutCheck = nullptr;
    ui::CalculatorDoubleSpinBox* leadInLineSpin = nullptr;
    ui::CalculatorDoubleSpinBox* leadInRadiusSpin = nullptr;
    ui::CalculatorDoubleSpinBox* leadInSweepSpin = nullptr;
    ui::CalculatorDoubleSpinBox* leadOutLineSpin = nullptr;
    ui::CalculatorDoubleSpinBox* leadOutRadiusSpin = nullptr;
    ui::CalculatorDoubleSpinBox* leadOutSweepSpin = nullptr;
    QWidget* multiPassesPage = nullptr;
    QCheckBox* useMultiPassesCheck = nullptr;
    ui::CalculatorSpinBox* roughPassesSpin = nullptr;
    ui::CalculatorDoubleSpinBox* roughSpacingSpin = nullptr;
    ui::CalculatorSpinBox* contourFinishPassesSpin = nullptr;
    ui::CalculatorDoubleSpinBox* contourFinishSpacingSpin = nullptr;
};

} // namespace cam

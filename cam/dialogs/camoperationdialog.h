#pragma once

#include <memory>
#include <vector>

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPoint;
class QPushButton;
class QShowEvent;
class QStackedWidget;
class QTableWidget;
class QWidget;

namespace core {
class CadCamDocument;
}

namespace ui {
class CalculatorDoubleSpinBox;
class CalculatorSpinBox;
} // namespace ui

namespace cam {

class Operation;
class OperationDialogCanvas;
class Tool;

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

    // Rebuilds the Tool page's table from the project's tools.
    void refreshLocalToolList();
    // Project tools first, then the dialog's own list, then the library.
    std::shared_ptr<cam::Tool> getActiveOrLibraryTool(const QString& id) const;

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
    QWidget* addPlaceholderPage();

    void onGenerate();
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
};

} // namespace cam

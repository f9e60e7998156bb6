#pragma once

#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "cam/model/tool.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {
class CalculatorDoubleSpinBox;
class CalculatorSpinBox;
} // namespace ui

namespace cam {

class ToolPreviewWidget;

// The tool library manager: lists the library's cutters by type, edits one
// at a time, creates, removes, restores the catalogue, imports CSV files and
// writes the CSV template. In select mode "Select Tool" hands back one
// cutter's id. Every change goes into the library and tools.json at once;
// a stored cutter is never changed in place but replaced by an edited copy.
class ToolManagerDialog : public QDialog {
    Q_OBJECT

public:
    ToolManagerDialog(bool selectMode, QWidget* parent);
    ~ToolManagerDialog() override;

    // The id taken when "Select Tool" was pressed; empty otherwise.
    QString getSelectedToolId() const;

    // Library ids, once each, whose cutting geometry this dialog changed or
    // which it removed: operations cutting with them need regenerating.
    QStringList changedLibraryToolIds() const;

    // Asks first when the form holds edits that are not saved.
    void reject() override;

private:
    void setupUi();
    void populateList();
    void loadToolDetails(std::shared_ptr<Tool> tool);
    void applyMachiningDefaults(ToolType type);

    void onToolSelected(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onAddTool();
    void onAddLibrary();
    void onRestoreDefault();
    void onDownloadTemplate();
    void onRemoveTool();
    void onSaveTool();
    void onSelectTool();
    void onTypeChanged(int index);

    ToolType formType() const;
    // Writes the form into `tool`, members of its own class only.
    void writeForm(Tool& tool, bool withIdentity) const;
    void refreshPreview();
    // The form as a stored cutter, without its id: what an edit changes.
    QJsonObject formRecord() const;
    void noteFormClean();
    bool formEdited() const;
    // Asks whether to save or discard edits the library does not hold yet;
    // false when the user goes back to them.
    bool settleEdits();
    QTreeWidgetItem* rowOf(const QString& id) const;
    void showEmpty();
    void setRowShown(QWidget* field, bool shown);
    void noteChanged(const QString& id);
    // Saves tools.json; warns when it could not be written.
    bool saveLibrary();
    void warnSaveFailed();

    bool selectMode;
    bool isNewTool = false;
    QString currentToolId;
    QString selectedToolId;
    QStringList changedIds;
    // formRecord() as the form was filled or last saved.
    QJsonObject loadedForm;

    QTreeWidget* tree = nullptr;
    QStackedWidget* stack = nullptr;
    ToolPreviewWidget* preview = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* selectButton = nullptr;

    QLineEdit* nameEdit = nullptr;
    QComboBox* typeCombo = nullptr;
    ui::CalculatorSpinBox* numberSpin = nullptr;
    ui::CalculatorSpinBox* lengthOffsetSpin = nullptr;
    ui::CalculatorSpinBox* diameterOffsetSpin = nullptr;
    ui::CalculatorDoubleSpinBox* diameterSpin = nullptr;
    ui::CalculatorDoubleSpinBox* shankSpin = nullptr;
    QComboBox* materialCombo = nullptr;
    ui::CalculatorDoubleSpinBox* fluteLengthSpin = nullptr;
    ui::CalculatorDoubleSpinBox* overallLengthSpin = nullptr;
    ui::CalculatorSpinBox* flutesSpin = nullptr;
    ui::CalculatorDoubleSpinBox* spindleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* feedSpin = nullptr;
    ui::CalculatorDoubleSpinBox* plungeSpin = nullptr;
    ui::CalculatorDoubleSpinBox* cornerRadiusSpin = nullptr;
    ui::CalculatorDoubleSpinBox* tipAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* includedAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* tipDiameterSpin = nullptr;
    ui::CalculatorDoubleSpinBox* pitchSpin = nullptr;
    QLineEdit* threadSizeEdit = nullptr;
    ui::CalculatorSpinBox* teethSpin = nullptr;
    QComboBox* profileAngleCombo = nullptr;
    QCheckBox* taperedCheck = nullptr;
    ui::CalculatorDoubleSpinBox* taperAngleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* cutterWidthSpin = nullptr;
    ui::CalculatorDoubleSpinBox* neckDiameterSpin = nullptr;
    ui::CalculatorDoubleSpinBox* neckLengthSpin = nullptr;
    ui::CalculatorDoubleSpinBox* bodyDiameterSpin = nullptr;
    ui::CalculatorDoubleSpinBox* maxCutDepthSpin = nullptr;
    ui::CalculatorDoubleSpinBox* arborHoleSpin = nullptr;
    ui::CalculatorDoubleSpinBox* leadAngleSpin = nullptr;
    // The label of each row that shows and hides with the type.
    QHash<QWidget*, QLabel*> rowLabels;
};

} // namespace cam

#pragma once

#include <QDialog>
#include <QString>

#include "post/custompost.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace ui {
class CalculatorSpinBox;
class CalculatorDoubleSpinBox;
} // namespace ui

namespace cam {

// The modal editor of the custom post library: lists the built-in and user
// posts, shows the selected one (read-only for a built-in), saves and
// deletes user posts, writes the blank template and imports a post from a
// file. Every change is stored by the library at once. The main window
// builds it on its stack with itself as parent and runs exec(); the result
// is not used.
class PostManagerDialog : public QDialog {
    Q_OBJECT

public:
    explicit PostManagerDialog(QWidget* parent = nullptr);
    ~PostManagerDialog() override;

private slots:
    void onPostSelected();
    void onExportTemplate();
    void onImportPost();
    void onSaveChanges();
    void onDeletePost();

private:
    void setupUI();
    void refreshTable();
    void loadPostDetails(const CustomPost& post);

    QTableWidget* postTable = nullptr;
    QLabel* banner = nullptr;
    QLineEdit* nameEdit = nullptr;
    QComboBox* dialectCombo = nullptr;
    QLineEdit* extensionEdit = nullptr;
    QLineEdit* descriptionEdit = nullptr;
    QCheckBox* lineNumbersCheck = nullptr;
    ui::CalculatorSpinBox* lineStartSpin = nullptr;
    ui::CalculatorSpinBox* lineStepSpin = nullptr;
    QComboBox* arcFormatCombo = nullptr;
    QCheckBox* coolantCheck = nullptr;
    QCheckBox* toolChangeCheck = nullptr;
    QCheckBox* dwellCheck = nullptr;
    ui::CalculatorDoubleSpinBox* dwellSpin = nullptr;
    ui::CalculatorDoubleSpinBox* safeZSpin = nullptr;
    QLineEdit* workCoordinateEdit = nullptr;
    QPlainTextEdit* headerEdit = nullptr;
    QPlainTextEdit* footerEdit = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* importButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QString selectedPostId;
    bool readOnly = true;
    // The form has no field for it; a save keeps what the shown post held.
    double shownMaxFeedRate = 10000.0;
};

} // namespace cam

#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "post/postsettings.h"
#include "services/machine.h"
#include "services/verification_summary.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace core {
class CadCamDocument;
}

namespace ui {
class CalculatorSpinBox;
class CalculatorDoubleSpinBox;
} // namespace ui

namespace cam {

// The modal dialog that turns the chosen operations into a G-code file: it
// collects the post settings and the output path, checks the cutter
// compensation the controller must carry, runs the safety verification
// against a machine of the chosen controller family, writes the file and
// records the program in the project's setup-sheet details.
//
// The opener passes the operations in program order, dirty ones refused and
// transforms replaced by their generated copies; when a project is open it
// calls setDocumentTools and setDocument; then exec(). The operations are
// never changed.
class PostProcessorDialog : public QDialog {
    Q_OBJECT

public:
    explicit PostProcessorDialog(const std::vector<std::shared_ptr<Operation>>& operations,
                                 QWidget* parent = nullptr);
    ~PostProcessorDialog() override;

    void setDocument(std::shared_ptr<core::CadCamDocument> document);
    void setDocumentTools(const std::vector<std::shared_ptr<Tool>>& tools);

    PostConfig getConfig() const;
    QString getOutputFilePath() const;
    // The program name becomes the path's file name without its suffix.
    void syncProgramNameFromOutputPath();

public slots:
    void onDialectChanged(int index);
    void onBrowseClicked();
    void onPostClicked();

private slots:
    void onSetDefaultFolder();
    void onProgramNameChanged(const QString& text);

private:
    void setupUI();
    MachineDialect selectedDialect() const;
    // The file extension of the chosen post without its dot; empty when it
    // has none usable.
    QString postExtension() const;
    // The first of the stored folder, the documents folder and the home
    // folder that exists.
    static QString defaultOutputFolder();
    // Refusals of the compensation the operations need; false after a box.
    bool checkCompensation(MachineDialect dialect);
    void post();
    // The checks before writing, against the part where the model has one,
    // behind a progress box with Cancel when they take a while; none when
    // cancelled or failed (after its box).
    std::optional<vortak::simulation::VerificationResult> verifyProgram(const PostConfig& config,
                                                                        const vortak::model::MachineDefinition& machine);

    std::vector<std::shared_ptr<Operation>> operations;
    QList<std::shared_ptr<Tool>> documentTools;
    std::shared_ptr<core::CadCamDocument> document;
    // The part the last verification checked; null when the model had none.
    TopoDS_Shape partShape;

    QComboBox* controllerCombo = nullptr;
    QLineEdit* programNameEdit = nullptr;
    ui::CalculatorSpinBox* programNumberSpin = nullptr;
    QCheckBox* lineNumbersCheck = nullptr;
    QCheckBox* toolListCheck = nullptr;
    QCheckBox* optionalStopCheck = nullptr;
    ui::CalculatorSpinBox* lineStartSpin = nullptr;
    ui::CalculatorSpinBox* lineIncrementSpin = nullptr;
    QComboBox* arcFormatCombo = nullptr;
    QCheckBox* arcFilterCheck = nullptr;
    ui::CalculatorDoubleSpinBox* arcToleranceSpin = nullptr;
    QComboBox* workOffsetCombo = nullptr;
    QCheckBox* coolantCheck = nullptr;
    QCheckBox* dwellCheck = nullptr;
    QLineEdit* outputPathEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QPushButton* defaultFolderButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* postButton = nullptr;
};

} // namespace cam

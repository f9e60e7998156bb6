/*
 * Collects the settings for a G-code program, checks the program against stock, part and machine,
 * and has it written to a file. The widgets are the working state: getConfig reads them into a
 * PostConfig, and the program name and output path update each other. A click on the post button
 * runs post(), which stores the preferences, checks cutter compensation, creates the post,
 * verifies in the background, asks before overriding a failed verification, writes the file and
 * shows a summary. The document and its tools arrive through setters after construction and have
 * to be there before the click; without a document there is no stock or part to check against.
 */
#include "post/postprocessordialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>

#include <atomic>
#include <cmath>
#include <exception>

#include "cam/model/chainoperations.h"
#include "cam/model/partsolids.h"
#include "document/document.h"
#include "post/custompost.h"
#include "post/partmesh.h"
#include "post/postfactory.h"
#include "post/postverification.h"
#include "services/verification_summary.h"
#include "ui/backgroundwork.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace cam {

namespace {

// These keys tie what post() stores to what a later dialog reads; renaming one drops the user's
// stored choice. The folder key is also written by the browse and default-folder buttons.
const char* const kOutputDirKey = "postprocessor/outputDir";
const char* const kToolListKey = "postprocessor/outputToolList";
const char* const kOptionalStopKey = "postprocessor/optionalStop";
// Item data of the controller list: the post's file extension, with its dot.
constexpr int kExtensionRole = Qt::UserRole + 1;

// Reading and writing both go through here, so they reach the same store. QSettings cannot be
// copied; returning it by value works because C++17 builds the object directly in the caller.
QSettings postSettings()
{
    return QSettings(QStringLiteral("VORTAK"), QStringLiteral("LumoraStudio"));
}

// The #primaryBtn rules match by object name, so they apply to the post button as long as setupUI
// gives it that name.
const char* const kStyleSheet =
    "QDialog { background-color: #0f172a; color: #f8fafc; font-family: 'Segoe UI'; }"
    "QGroupBox { font-weight: bold; border: 1px solid #334155; border-radius: 6px; margin-top: 10px; "
    "padding-top: 14px; color: #38bdf8; font-size: 12px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }"
    "QLabel { color: #e2e8f0; font-size: 12px; }"
    "QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox { background-color: #1e293b; color: #f8fafc; "
    "border: 1px solid #475569; border-radius: 4px; padding: 4px 8px; font-size: 12px; min-height: 24px; }"
    "QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid #38bdf8; }"
    "QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled { "
    "background-color: #182234; color: #94a3b8; }"
    "QCheckBox { color: #e2e8f0; font-size: 12px; spacing: 8px; }"
    "QCheckBox:disabled { color: #64748b; }"
    "QPushButton { background-color: #1e293b; color: #f8fafc; border: 1px solid #475569; border-radius: 5px; "
    "padding: 6px 14px; font-weight: 600; font-size: 12px; min-height: 24px; }"
    "QPushButton:hover { background-color: #334155; border-color: #64748b; }"
    "QPushButton#primaryBtn { background-color: #2563eb; border-color: #3b82f6; color: white; }"
    "QPushButton#primaryBtn:hover { background-color: #1d4ed8; }"
    "QPushButton:disabled { background-color: #1e293b; color: #64748b; border-color: #334155; }";

QFormLayout* groupForm(QGroupBox* group)
{
    auto* form = new QFormLayout(group);
    form->setContentsMargins(12, 16, 12, 12);
    form->setSpacing(8);
    return form;
}

bool isContourFamily(OperationType type)
{
    return type == OperationType::Contour || type == OperationType::TaperContour ||
           type == OperationType::Contour3D || type == OperationType::Engraving;
}

// Wear compensation: the controller applies the cutter radius, so the
// program must carry G41/G42 and G40.
bool usesWearCompensation(const Operation& op)
{
    // The type is a plain tag, so the cast confirms the class behind it. An operation whose tag
    // and class disagree gives a null pointer and counts as not using wear compensation.
    if (isContourFamily(op.type)) {
        const auto* contour = dynamic_cast<const ContourOperation*>(&op);
        return contour && contour->compMethod == 1;
    }
    if (op.type == OperationType::Thread) {
        const auto* thread = dynamic_cast<const ThreadOperation*>(&op);
        return thread && thread->compMethod == 1;
    }
    return false;
}

// The member pointer selects the flag to look for, so one loop serves both compStart and compEnd.
// A flagged arc does not count: a path whose only compStart move is an arc gives false, as does an
// empty path.
bool hasStraightMove(const Operation& op, bool ToolpathMove::*flag)
{
    for (const ToolpathMove& move : op.toolpath) {
        if (move.*flag && !move.isArc)
            return true;
    }
    return false;
}

// Unlike hasStraightMove this accepts a flagged arc too, because the question here is whether
// compensation is started at all, not whether the lead-in is valid.
bool hasCompStart(const Operation& op)
{
    for (const ToolpathMove& move : op.toolpath) {
        if (move.compStart)
            return true;
    }
    return false;
}

// Fractions are cut, not rounded, so 83.9 gives "83". Infinity and NaN pass through trunc
// unchanged and are shown as "0". Staying in double avoids an integer conversion that could
// overflow for a huge time.
QString wholeSeconds(double seconds)
{
    const double whole = std::trunc(seconds);
    if (!std::isfinite(whole))
        return QStringLiteral("0");
    return QString::number(whole, 'f', 0);
}

// generate() reports a bare false and the exception handlers pass no detail on, so the text lists
// the likely causes instead of naming one.
void showExportFailed(QWidget* parent, const QString& path)
{
    ui::Prompter::critical(parent, QObject::tr("Export Failed"),
                           QObject::tr("Could not export G-code. Check that every operation has a numbered part "
                                       "tool, that different tools have unique T numbers, and that the "
                                       "destination is writable:\n%1")
                               .arg(path));
}

// For text placed in a rich-text message: a name such as "<b>" becomes "&lt;b&gt;" and is shown
// literally instead of changing the layout.
QString escaped(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

// A warning whose default answer is Cancel, so that Enter never writes an
// unverified program.
QMessageBox::StandardButton cautiousWarning(QWidget* parent, const QString& title, const QString& text)
{
    return ui::Prompter::warning(parent, title, text, QMessageBox::Yes | QMessageBox::Cancel, Qt::RichText,
                                 QMessageBox::Cancel);
}

} // namespace

PostProcessorDialog::PostProcessorDialog(const std::vector<std::shared_ptr<Operation>>& operationList,
                                         QWidget* parent)
    : QDialog(parent)
    , operations(operationList)
{
    // Runs before setDocument and setDocumentTools can be called, so nothing in setupUI may depend
    // on the document or its tools.
    setupUI();
}

PostProcessorDialog::~PostProcessorDialog() = default;

void PostProcessorDialog::setDocument(std::shared_ptr<core::CadCamDocument> doc)
{
    // Null is allowed: verification then runs without stock or part, and no setup sheet is
    // updated.
    document = std::move(doc);
}

void PostProcessorDialog::setDocumentTools(const std::vector<std::shared_ptr<Tool>>& tools)
{
    // An empty list has a meaning of its own: the post then looks its tools up in the tool library
    // instead of the project.
    documentTools = QList<std::shared_ptr<Tool>>(tools.begin(), tools.end());
}

QString PostProcessorDialog::defaultOutputFolder()
{
    // A stored folder that no longer exists is passed over but not erased, so it is used again
    // once it is back, for example on a reconnected drive. The order is stored folder, documents
    // folder, home folder.
    const QString stored = postSettings().value(QLatin1String(kOutputDirKey)).toString();
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    // A fresh account may have no documents folder yet.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

// Builds the groups from top to bottom with their initial values and connects the signals last, so
// that filling the widgets does not run handlers that touch fields not yet created.
void PostProcessorDialog::setupUI()
{
    setWindowTitle(tr("Post Process - G-Code Generator"));
    setMinimumWidth(520);
    setStyleSheet(QLatin1String(kStyleSheet));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    // Machine controller.
    auto* machineGroup = new QGroupBox(tr("Machine Controller / Dialect"), this);
    QFormLayout* machineForm = groupForm(machineGroup);
    controllerCombo = new QComboBox(machineGroup);
    controllerCombo->setObjectName(QStringLiteral("controllerCombo"));
    const QList<CustomPost> posts = CustomPostManager::instance().getAllPosts();
    for (MachineDialect dialect : PostProcessorFactory::getAvailableDialects()) {
        // The dialect travels as the item's data, which selectedDialect casts back, so the visible
        // text can change freely.
        controllerCombo->addItem(PostProcessorFactory::dialectToString(dialect), static_cast<int>(dialect));
        for (const CustomPost& builtIn : posts)
            if (builtIn.isBuiltIn && PostProcessorFactory::stringToDialect(builtIn.dialect) == dialect) {
                // The item just added is the last one, hence count() - 1. The first built-in post
                // of the same dialect supplies the extension; without a match the item has none
                // and the output path keeps its suffix.
                controllerCombo->setItemData(controllerCombo->count() - 1, builtIn.extension, kExtensionRole);
                break;
            }
    }
    // Of a user post only its dialect (and its file extension) reaches the post.
    for (const CustomPost& custom : posts) {
        // Built-in posts are already represented by the dialect entries above; listing them here
        // would show them twice.
        if (custom.isBuiltIn)
            continue;
        controllerCombo->addItem(QStringLiteral("⭐ %1 (%2)").arg(custom.name, custom.extension),
                                 static_cast<int>(PostProcessorFactory::stringToDialect(custom.dialect)));
        controllerCombo->setItemData(controllerCombo->count() - 1, custom.extension, kExtensionRole);
    }
    controllerCombo->setCurrentIndex(0);
    machineForm->addRow(tr("Controller:"), controllerCombo);

    programNameEdit = new QLineEdit(QStringLiteral("VORTAK_PART"), machineGroup);
    programNameEdit->setObjectName(QStringLiteral("programNameEdit"));
    programNameEdit->setToolTip(tr("Name written in the G-code header and used for the output file."));
    machineForm->addRow(tr("Program / File Name:"), programNameEdit);

    programNumberSpin = new ui::CalculatorSpinBox(machineGroup);
    programNumberSpin->setObjectName(QStringLiteral("programNumberSpin"));
    programNumberSpin->setRange(1, 99999);
    programNumberSpin->setValue(1000);
    machineForm->addRow(tr("Program Number (O):"), programNumberSpin);
    layout->addWidget(machineGroup);

    // Formatting.
    QSettings settings = postSettings();
    // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
    auto* formatGroup = new QGroupBox(tr("Formatting && Capabilities"), this);
    QFormLayout* formatForm = groupForm(formatGroup);
    lineNumbersCheck = new QCheckBox(tr("Output Line Numbers (N10, N20...)"), formatGroup);
    lineNumbersCheck->setObjectName(QStringLiteral("lineNumbersCheck"));
    lineNumbersCheck->setChecked(true);
    formatForm->addRow(lineNumbersCheck);

    toolListCheck = new QCheckBox(tr("Output Tool List in Header"), formatGroup);
    toolListCheck->setObjectName(QStringLiteral("toolListCheck"));
    toolListCheck->setToolTip(tr("Inserts a complete summary table of all tools, diameters, offsets, cutter comp "
                                 "methods, and stock allowances at the top of the G-code program."));
    toolListCheck->setChecked(true);
    // The fallback true applies until post() has stored a choice.
    toolListCheck->setChecked(settings.value(QLatin1String(kToolListKey), true).toBool());
    formatForm->addRow(toolListCheck);

    // Kept and stored, never shown.
    optionalStopCheck = new QCheckBox(tr("Optional Stop (M01) before each subsequent tool section"), formatGroup);
    optionalStopCheck->setObjectName(QStringLiteral("optionalStopCheck"));
    optionalStopCheck->setChecked(true);
    optionalStopCheck->setChecked(settings.value(QLatin1String(kOptionalStopKey), true).toBool());
    optionalStopCheck->hide();

    auto* numbering = new QHBoxLayout();
    lineStartSpin = new ui::CalculatorSpinBox(formatGroup);
    lineStartSpin->setObjectName(QStringLiteral("lineStartSpin"));
    // The minimum of 1 here and for the increment matters: with an increment of 0 all blocks would
    // carry the same number.
    lineStartSpin->setRange(1, 1000);
    lineStartSpin->setValue(10);
    lineIncrementSpin = new ui::CalculatorSpinBox(formatGroup);
    lineIncrementSpin->setObjectName(QStringLiteral("lineIncrementSpin"));
    lineIncrementSpin->setRange(1, 100);
    lineIncrementSpin->setValue(10);
    numbering->addWidget(new QLabel(tr("Start:"), formatGroup));
    numbering->addWidget(lineStartSpin);
    numbering->addWidget(new QLabel(tr("Increment:"), formatGroup));
    numbering->addWidget(lineIncrementSpin);
    formatForm->addRow(tr("Line Numbering:"), numbering);

    arcFormatCombo = new QComboBox(formatGroup);
    arcFormatCombo->setObjectName(QStringLiteral("arcFormatCombo"));
    // The item data, not the position, becomes PostConfig::arcFormat, so items may be reordered
    // but their values must stay. The value 2 is also tested below to relabel the filter check
    // box.
    arcFormatCombo->addItem(tr("Center Vectors (I, J Incremental)"), 0);
    arcFormatCombo->addItem(tr("Radius Format (R)"), 1);
    arcFormatCombo->addItem(tr("Linearized Segments (G01 Only)"), 2);
    arcFormatCombo->setCurrentIndex(0);
    formatForm->addRow(tr("Circular Arcs:"), arcFormatCombo);

    auto* arcFilterRow = new QHBoxLayout();
    arcFilterCheck = new QCheckBox(tr("Enable Arc Filter (Chord to Arc)"), formatGroup);
    arcFilterCheck->setObjectName(QStringLiteral("arcFilterCheck"));
    arcFilterCheck->setChecked(true);
    arcFilterCheck->setToolTip(
        tr("Filters and converts chordal line moves into true G02/G03 circular arcs across all operations."));
    arcToleranceSpin = new ui::CalculatorDoubleSpinBox(formatGroup);
    arcToleranceSpin->setObjectName(QStringLiteral("arcToleranceSpin"));
    arcToleranceSpin->setRange(0.001, 0.5);
    // The precision has to be set before the value: at two decimals 0.008 would be rounded to
    // 0.01.
    arcToleranceSpin->setDecimals(3);
    arcToleranceSpin->setSingleStep(0.001);
    arcToleranceSpin->setValue(0.008);
    arcToleranceSpin->setSuffix(QStringLiteral(" mm"));
    arcToleranceSpin->setToolTip(tr("Chordal deviation tolerance for arc fitting / linearization."));
    arcFilterRow->addWidget(arcFilterCheck);
    arcFilterRow->addWidget(new QLabel(tr("Tolerance:"), formatGroup));
    arcFilterRow->addWidget(arcToleranceSpin);
    formatForm->addRow(tr("Arc Filtering:"), arcFilterRow);

    workOffsetCombo = new QComboBox(formatGroup);
    workOffsetCombo->setObjectName(QStringLiteral("workOffsetCombo"));
    // The list is a set of suggestions; another offset such as "G54.1 P3" can be typed. getConfig
    // trims and upper-cases whatever is entered.
    workOffsetCombo->setEditable(true);
    workOffsetCombo->addItems({QStringLiteral("G54"), QStringLiteral("G55"), QStringLiteral("G56"),
                               QStringLiteral("G57"), QStringLiteral("G58"), QStringLiteral("G59"),
                               QStringLiteral("G54.1 P1"), QStringLiteral("G54.1 P2")});
    workOffsetCombo->setCurrentIndex(0);
    formatForm->addRow(tr("Work Coordinate (WCS):"), workOffsetCombo);

    auto* switches = new QHBoxLayout();
    coolantCheck = new QCheckBox(tr("Enable Coolant (M8/M9)"), formatGroup);
    coolantCheck->setObjectName(QStringLiteral("coolantCheck"));
    coolantCheck->setChecked(true);
    dwellCheck = new QCheckBox(tr("Spindle Dwell (G4 P1.0)"), formatGroup);
    dwellCheck->setObjectName(QStringLiteral("dwellCheck"));
    dwellCheck->setChecked(false);
    switches->addWidget(coolantCheck);
    switches->addWidget(dwellCheck);
    switches->addStretch();
    formatForm->addRow(switches);
    layout->addWidget(formatGroup);

    // Output file.
    auto* outputGroup = new QGroupBox(tr("Output File"), this);
    QFormLayout* outputForm = groupForm(outputGroup);
    auto* pathRow = new QHBoxLayout();
    QString name = programNameEdit->text().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("program");
    // The ".nc" suffix is provisional: the onDialectChanged call at the end of setupUI replaces it
    // when the first controller has an extension of its own.
    outputPathEdit = new QLineEdit(QDir(defaultOutputFolder()).filePath(name + QStringLiteral(".nc")), outputGroup);
    outputPathEdit->setObjectName(QStringLiteral("outputPathEdit"));
    outputPathEdit->setToolTip(tr("Full output path. Changing its file name also updates Program / File Name."));
    browseButton = new QPushButton(tr("Browse..."), outputGroup);
    browseButton->setToolTip(
        tr("Choose the folder and file name. The G-code is written when you click Post Process."));
    pathRow->addWidget(outputPathEdit, 1);
    pathRow->addWidget(browseButton);
    outputForm->addRow(pathRow);
    defaultFolderButton = new QPushButton(tr("Set Current as Default Folder"), outputGroup);
    defaultFolderButton->setToolTip(tr("Remember current folder as default for all exports"));
    outputForm->addRow(defaultFolderButton);
    layout->addWidget(outputGroup);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancelButton = new QPushButton(tr("Cancel"), this);
    postButton = new QPushButton(tr("Post Process"), this);
    postButton->setObjectName(QStringLiteral("primaryBtn"));
    buttons->addWidget(cancelButton);
    buttons->addWidget(postButton);
    layout->addLayout(buttons);

    // Enter finishes a field; it never opens a chooser, cancels or posts.
    for (QPushButton* button : {browseButton, defaultFolderButton, cancelButton, postButton})
        button->setAutoDefault(false);

    // Start and increment mean nothing without line numbers. The fields begin enabled and the box
    // checked, so the two agree before the first toggle.
    connect(lineNumbersCheck, &QCheckBox::toggled, this, [this](bool on) {
        lineStartSpin->setEnabled(on);
        lineIncrementSpin->setEnabled(on);
    });
    connect(arcFilterCheck, &QCheckBox::toggled, arcToleranceSpin, &QWidget::setEnabled);
    // Only the label changes. The same check box and tolerance serve both uses, and getConfig
    // passes them on as enableArcFilter and arcTolerance together with the arc format.
    connect(arcFormatCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
        arcFilterCheck->setText(arcFormatCombo->currentData().toInt() == 2 ? tr("Linearize Arcs to G01 Lines")
                                                                           : tr("Enable Arc Filter (Chord to Arc)"));
    });
    // The name updates the path on each keystroke, while the path updates the name only when its
    // editing is finished, so a half-typed path does not disturb the name.
    connect(programNameEdit, &QLineEdit::textChanged, this, &PostProcessorDialog::onProgramNameChanged);
    connect(outputPathEdit, &QLineEdit::editingFinished, this, &PostProcessorDialog::syncProgramNameFromOutputPath);
    connect(controllerCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PostProcessorDialog::onDialectChanged);
    connect(browseButton, &QPushButton::clicked, this, &PostProcessorDialog::onBrowseClicked);
    connect(defaultFolderButton, &QPushButton::clicked, this, &PostProcessorDialog::onSetDefaultFolder);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(postButton, &QPushButton::clicked, this, &PostProcessorDialog::onPostClicked);

    // The first controller was selected before the signal was connected, so its extension and
    // defaults are applied by hand.
    onDialectChanged(controllerCombo->currentIndex());
}

MachineDialect PostProcessorDialog::selectedDialect() const
{
    // User posts store their dialect in the same role as the built-in entries, so a user post
    // yields the dialect it is based on.
    return static_cast<MachineDialect>(controllerCombo->currentData().toInt());
}

QString PostProcessorDialog::postExtension() const
{
    // A user post's extension comes from a file: letters, digits and
    // underscores only, or none.
    QString extension = controllerCombo->currentData(kExtensionRole).toString().trimmed();
    // Both ".nc" and "nc" are accepted and give "nc".
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,16}$"));
    // A dot, slash or space inside the extension fails the match, so "tar.gz" gives an empty
    // string. Callers take empty as "no extension of its own" and leave the path or filter as it
    // is.
    return plain.match(extension).hasMatch() ? extension : QString();
}

// Runs on each change of controller and once from setupUI. It puts the post's extension on the
// output path and resets the options that depend on the dialect.
void PostProcessorDialog::onDialectChanged(int)
{
    const MachineDialect dialect = selectedDialect();
    // The output file takes the post's own extension.
    const QString extension = postExtension();
    const QString path = outputPathEdit ? outputPathEdit->text().trimmed() : QString();
    if (!extension.isEmpty() && !path.isEmpty()) {
        const QFileInfo current(path);
        const QSignalBlocker block(outputPathEdit);
        // completeBaseName drops just the last suffix: "part.v2.nc" with the extension "mpf"
        // becomes "part.v2.mpf". A relative path comes out absolute.
        outputPathEdit->setText(QDir(current.absolutePath())
                                    .filePath(current.completeBaseName() + QLatin1Char('.') + extension));
    }
    optionalStopCheck->setEnabled(dialect == MachineDialect::Fanuc || dialect == MachineDialect::Haas);
    // Line numbers are set anew with each change, off for GRBL and Siemens and on otherwise,
    // replacing the user's own choice. When that changes the check box, its toggled signal also
    // enables or disables the start and increment fields.
    if (dialect == MachineDialect::Grbl) {
        lineNumbersCheck->setChecked(false);
        dwellCheck->setChecked(true);
    } else if (dialect == MachineDialect::Siemens) {
        lineNumbersCheck->setChecked(false);
    } else {
        lineNumbersCheck->setChecked(true);
    }
}

// Folder and suffix of the current path are kept and just the base name is replaced: typing
// BRACKET turns "/out/VORTAK_PART.mpf" into "/out/BRACKET.mpf".
void PostProcessorDialog::onProgramNameChanged(const QString& text)
{
    const QFileInfo current(outputPathEdit->text().trimmed());
    QString name = text.trimmed();
    // The substitute goes into the path alone; the name field stays empty, and getConfig would
    // pass on an empty program name.
    if (name.isEmpty())
        name = QStringLiteral("program");
    QString suffix = current.suffix();
    if (suffix.isEmpty())
        suffix = QStringLiteral("nc");
    const QSignalBlocker block(outputPathEdit);
    outputPathEdit->setText(QDir(current.absolutePath()).filePath(name + QLatin1Char('.') + suffix));
}

void PostProcessorDialog::syncProgramNameFromOutputPath()
{
    const QString name = QFileInfo(getOutputFilePath()).completeBaseName().trimmed();
    if (name.isEmpty())
        return;
    // Without the blocker textChanged would run onProgramNameChanged, which rewrites the path the
    // user has just entered: "/out/part" would turn into "/out/part.nc".
    const QSignalBlocker block(programNameEdit);
    programNameEdit->setText(name);
}

QString PostProcessorDialog::getOutputFilePath() const
{
    return outputPathEdit->text().trimmed();
}

void PostProcessorDialog::onBrowseClicked()
{
    QString filter;
    switch (selectedDialect()) {
    case MachineDialect::Siemens: filter = tr("Siemens NC Files (*.mpf *.nc);;All Files (*)"); break;
    case MachineDialect::Heidenhain: filter = tr("Heidenhain Files (*.h *.nc);;All Files (*)"); break;
    default: filter = tr("G-Code Files (*.nc *.gcode *.tap);;All Files (*)"); break;
    }
    // The post's own extension leads the filter, so the chooser proposes it.
    const QString extension = postExtension();
    if (!extension.isEmpty()) {
        const QString pattern = QStringLiteral("*.") + extension;
        // The first pair of parentheses holds the patterns of the leading filter. If a translation
        // has none, the filter is left unchanged.
        const qsizetype open = filter.indexOf(QLatin1Char('('));
        const qsizetype close = filter.indexOf(QLatin1Char(')'), open);
        if (open >= 0 && close > open) {
            QStringList patterns = filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Removing the pattern before putting it in front avoids listing it twice. With "tap"
            // the default patterns "*.nc *.gcode *.tap" become "*.tap *.nc *.gcode".
            patterns.removeAll(pattern);
            patterns.prepend(pattern);
            filter = filter.left(open + 1) + patterns.join(QLatin1Char(' ')) + filter.mid(close);
        }
    }
    // A path into a folder that is gone would start the chooser anywhere.
    QString start = getOutputFilePath();
    const QFileInfo current(start);
    // The file name survives; just the folder is exchanged for the default one.
    if (start.isEmpty() || !QFileInfo(current.absolutePath()).isDir())
        start = QDir(defaultOutputFolder()).filePath(current.fileName());
    const QString chosen = ui::Prompter::getSaveFileName(this, tr("Choose G-Code Output File"), start, filter);
    // An empty result means the chooser was cancelled; path, name and stored folder stay as they
    // were.
    if (chosen.isEmpty())
        return;
    outputPathEdit->setText(chosen);
    // setText does not emit editingFinished, so the name has to be updated by a direct call.
    syncProgramNameFromOutputPath();
    // Stored at once, so the folder is remembered even if the dialog is cancelled afterwards.
    postSettings().setValue(QLatin1String(kOutputDirKey), QFileInfo(chosen).absolutePath());
}

void PostProcessorDialog::onSetDefaultFolder()
{
    const QString folder = QFileInfo(getOutputFilePath()).absolutePath();
    // Without a path or with a missing folder nothing is stored and no message appears.
    // defaultOutputFolder would pass over a missing folder anyway.
    if (getOutputFilePath().isEmpty() || !QFileInfo(folder).isDir())
        return;
    postSettings().setValue(QLatin1String(kOutputDirKey), folder);
    ui::Prompter::information(this, tr("Default Folder Saved"),
                              tr("Default export directory set to:\n%1").arg(folder));
}

// A snapshot of the widgets. It leaves documentTools empty, which post() fills in, and
// fixtureSafeZ at the default of PostConfig.
PostConfig PostProcessorDialog::getConfig() const
{
    PostConfig config;
    config.dialect = selectedDialect();
    config.programName = programNameEdit->text().trimmed();
    config.programNumber = programNumberSpin->value();
    config.outputLineNumbers = lineNumbersCheck->isChecked();
    config.outputToolList = toolListCheck->isChecked();
    config.optionalStop = optionalStopCheck->isChecked();
    config.lineNumberStart = lineStartSpin->value();
    config.lineNumberIncrement = lineIncrementSpin->value();
    config.arcFormat = arcFormatCombo->currentData().toInt();
    config.enableArcFilter = arcFilterCheck->isChecked();
    config.arcTolerance = arcToleranceSpin->value();
    config.enableCoolant = coolantCheck->isChecked();
    config.enableSpindleDwell = dwellCheck->isChecked();
    // The normalized offset goes to the verification and the post and is also what the setup sheet
    // records: " g55 " becomes "G55", a blank field "G54".
    const QString offset = workOffsetCombo->currentText().trimmed().toUpper();
    config.workCoordinate = offset.isEmpty() ? QStringLiteral("G54") : offset;
    return config;
}

// Stops at the first operation that cannot be posted, after telling the user why. It runs before
// the verification, so these cases are settled without waiting for the background work.
bool PostProcessorDialog::checkCompensation(MachineDialect dialect)
{
    for (const std::shared_ptr<Operation>& op : operations) {
        if (!op)
            continue;
        // Names come from project files: shown as plain text.
        const bool wear = usesWearCompensation(*op);
        // Tested before the leads, because an empty or outdated toolpath would otherwise be
        // reported as lacking straight lead moves when it needs regenerating.
        if (wear && (op->isDirty || op->toolpath.empty())) {
            ui::Prompter::warning(this, tr("Regenerate Toolpath"),
                                  tr("%1 uses Wear cutter compensation, but its saved toolpath is incomplete or "
                                     "outdated. Regenerate this operation before posting so G41/G42 and G40 "
                                     "are retained.")
                                      .arg(op->name));
            return false;
        }
        // Both ends are required: a path that starts compensation on a line but ends it on an arc
        // is refused.
        if (wear && (!hasStraightMove(*op, &ToolpathMove::compStart) ||
                     !hasStraightMove(*op, &ToolpathMove::compEnd))) {
            ui::Prompter::warning(this, tr("Missing Cutter Compensation Moves"),
                                  tr("%1 uses Wear compensation, but the generated path has no valid straight "
                                     "lead-in/lead-out for G41/G42 and G40. Enable or lengthen the straight "
                                     "leads, regenerate the toolpath, and post again.")
                                      .arg(op->name));
            return false;
        }
        // This looks at the moves rather than at the compensation setting, so it also catches
        // operations that usesWearCompensation does not cover. An outdated operation is not judged
        // by its old moves; one with wear compensation was already refused above.
        if (dialect == MachineDialect::Grbl && !op->isDirty && hasCompStart(*op)) {
            ui::Prompter::warning(this, tr("Controller Does Not Support Wear Compensation"),
                                  tr("%1 requires G41/G42 cutter compensation. The GRBL post cannot output those "
                                     "commands. Select a compatible controller or regenerate the operation with "
                                     "Computer compensation.")
                                      .arg(op->name));
            return false;
        }
    }
    return true;
}

void PostProcessorDialog::onPostClicked()
{
    // Nothing may escape the click, whatever the geometry kernel or the
    // allocator throws; the file is then not written.
    try {
        // Qt does not support exceptions passing from a slot back through its event loop, so both
        // kinds end here as a message.
        post();
    } catch (const Standard_Failure&) {
        showExportFailed(this, getOutputFilePath());
    } catch (const std::exception&) {
        showExportFailed(this, getOutputFilePath());
    }
}

// Prepares the input on the calling thread, then runs the check in the background. An empty result
// means cancelled or failed, and post() then stops without writing.
std::optional<vortak::simulation::VerificationResult>
PostProcessorDialog::verifyProgram(const PostConfig& config, const vortak::model::MachineDefinition& machine)
{
    // Operations are named by their number in the project's list, also when
    // posted alone.
    std::vector<vortak::toolpath::Toolpath> toolpaths = verificationToolpaths(
        operations, documentTools, config, &machine, document ? &document->getOperations() : nullptr);
    const std::optional<vortak::model::Stock> stock =
        document ? verificationStock(document->getWorkpiece()) : std::nullopt;
    // Has to come before the work is built, because the lambda moves the toolpaths away.
    const vortak::model::Setup setup = verificationSetup(toolpaths, config.fixtureSafeZ, stock, &machine);

    // The part is meshed on the work's thread, from a copy: the view meshes
    // the model's own faces on this one.
    partShape = TopoDS_Shape();
    // partShape was reset so that a second click does not describe the part of an earlier one;
    // post() reads it for the wording of the summary. The copy stays null when there is no
    // document.
    TopoDS_Shape copy;
    if (document) {
        partShape = modelPartSolids(document->getWorkpiece(), document->getSolids()).shape;
        try {
            copy = meshableCopy(partShape);
        } catch (const Standard_Failure&) {
            // Just the copy is dropped. partShape keeps the solid, so the summary can say "not
            // checked" rather than "no solid part".
            copy.Nullify();
        }
    }
    // Shared between this function and the work, so the flag stays valid for whichever of them
    // holds it last, even if the work is still winding down after a cancel.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Captures by value and does not capture the dialog, so the work on its own thread touches no
    // widget or member.
    std::function<vortak::simulation::VerificationResult()> work = [toolpaths = std::move(toolpaths), setup, machine,
                                                                     copy, stop] {
        vortak::toolpath::Mesh3D mesh;
        try {
            mesh = triangulatedFaces(copy, kPartMeshDeflection);
        } catch (const Standard_Failure&) {
            // Not meshed: the gouges and the holder go unchecked.
            mesh.clear();
        }
        mesh.buildIndex();
        vortak::simulation::PartCheckOptions part;
        // Must be the deflection the mesh was made with, since it tells the check how far the
        // triangles may deviate from the true faces.
        part.chordError = kPartMeshDeflection;
        part.keepGoing = [stop] { return !stop->load(); };
        return vortak::simulation::VerificationSummaryEngine::verify(toolpaths, setup, machine, &mesh, part);
    };
    ui::BackgroundWork spec;
    spec.parent = this;
    spec.title = tr("Post Process");
    spec.label = tr("Checking the program against the part...");
    ui::BackgroundWorkResult outcome;
    std::optional<vortak::simulation::VerificationResult> result =
        ui::runInBackground<vortak::simulation::VerificationResult>(spec, std::move(work), &outcome);
    if (!result) {
        // Set on failure as well as on cancel; the work sees it through keepGoing. A message
        // follows just for a failure, as a cancel was the user's own act.
        stop->store(true);
        if (!outcome.cancelled())
            ui::Prompter::critical(this, tr("Post Error"),
                                   tr("The safety verification could not be completed:\n%1").arg(outcome.message));
    }
    return result;
}

// Each early return leaves the dialog open with its settings, so the user can correct something
// and click again.
void PostProcessorDialog::post()
{
    const QString path = getOutputFilePath();
    if (path.isEmpty()) {
        ui::Prompter::warning(this, tr("Invalid Destination"), tr("Please specify a valid output file path."));
        return;
    }

    // The folder of an attempt is remembered even when the attempt fails.
    {
        // The block ends the life of the settings object, and QSettings writes pending changes at
        // its destruction at the latest, before any later step can fail.
        QSettings settings = postSettings();
        settings.setValue(QLatin1String(kOutputDirKey), QFileInfo(path).absolutePath());
        settings.setValue(QLatin1String(kToolListKey), toolListCheck->isChecked());
        settings.setValue(QLatin1String(kOptionalStopKey), optionalStopCheck->isChecked());
    }

    PostConfig config = getConfig();
    // Has to happen before the post is created, because the post keeps its own copy of the config.
    config.documentTools = documentTools;

    if (!checkCompensation(config.dialect))
        return;

    const std::unique_ptr<PostProcessorBase> processor = PostProcessorFactory::create(config.dialect, config);
    if (!processor) {
        ui::Prompter::critical(this, tr("Post Error"), tr("Failed to instantiate post processor for selected controller."));
        return;
    }

    // One definition serves the check and the summary, so the model shown with the travel result
    // is the one that was checked.
    const vortak::model::MachineDefinition machine = verificationMachine(config.dialect);
    const std::optional<vortak::simulation::VerificationResult> verified = verifyProgram(config, machine);
    if (!verified)
        return;
    const vortak::simulation::VerificationResult& result = *verified;

    // Error texts quote names from tool and project files: escaped.
    if (!result.passed) {
        QString text = tr("<h3>⚠️ Safety Verification Warning</h3><p>The safety verification engine detected "
                          "potential safety warnings:</p><ul>");
        for (const std::string& error : result.blockingErrors)
            text += QStringLiteral("<li><b>") + escaped(error) + QStringLiteral("</b></li>");
        text += tr("</ul><p><b>Do you want to ignore these warnings and generate G-Code anyway?</b><br><i>(Ensure "
                   "machine work coordinate origin and clearances are verified before running on the physical "
                   "machine)</i></p>");
        // Any answer other than Yes ends the attempt with no file written.
        if (cautiousWarning(this, tr("Safety Verification Warning"), text) != QMessageBox::Yes)
            return;
    }

    // The post was created before the verification, from the same config that was verified.
    if (!processor->generate(operations, path)) {
        showExportFailed(this, path);
        return;
    }

    const QString controller = PostProcessorFactory::dialectToString(config.dialect);
    if (document) {
        // Existing details are read first and four entries replaced, so the others are kept. This
        // follows a successful write, so a failed post leaves the setup sheet as it was.
        QJsonObject details = document->setupSheetDetails();
        details.insert(QStringLiteral("program"), config.programName);
        details.insert(QStringLiteral("controller"), controller);
        details.insert(QStringLiteral("wcs"), config.workCoordinate);
        details.insert(QStringLiteral("ncFile"), QFileInfo(path).fileName());
        document->setSetupSheetDetails(details);
    }

    // The summary tells what the verification found, an override included.
    const QString gouges = result.gougesChecked ? QString::number(result.gougeCount)
        : partShape.IsNull()                    ? tr("not checked (no solid part)")
                                                : tr("not checked");
    // The position in the argument list decides which marker a value fills, not the order in the
    // text: collisions are the sixth argument and fill %6, which appears before %5. One call fills
    // all nine, so a path containing "%3" is not expanded.
    QString text =
        tr("<h3>✓ G-Code Generated Successfully</h3><p><b>Controller:</b> %1<br><b>File:</b> %2</p><hr><p><b>Pre-Post "
           "Verification Summary:</b><br>• Collisions: %6<br>• Gouges: %7<br>• Safe Heights: %8 (Safe-Z %3 mm)<br>• "
           "Machine Travel Limits: %9 (%4)<br>• Estimated Cycle Time: %5 seconds</p>")
            .arg(controller.toHtmlEscaped(), path.toHtmlEscaped(), QString::number(config.fixtureSafeZ, 'f', 1),
                 escaped(machine.model), wholeSeconds(result.estimatedCycleTime),
                 QString::number(result.collisionCount), gouges,
                 result.safeHeightsValid ? tr("Valid") : tr("Invalid"),
                 result.machineTravelOk ? tr("In Bounds") : tr("Exceeded"));
    // Warnings do not block the post, so they are listed here even when the verification passed.
    for (const std::string& warning : result.warnings)
        text += QStringLiteral("<p>") + escaped(warning) + QStringLiteral("</p>");
    // Reached with a failed verification just when the user chose Yes above; the errors are
    // repeated so that the final message does not read as a plain success.
    if (!result.passed) {
        text += tr("<p><b>Verification FAILED — written on user override:</b></p><ul>");
        for (const std::string& error : result.blockingErrors)
            text += QStringLiteral("<li>") + escaped(error) + QStringLiteral("</li>");
        text += QStringLiteral("</ul>");
    }
    text += tr("<p><i>Note: Always perform an air cut/simulation on the machine before real machining.</i></p>");
    ui::Prompter::information(this, tr("Post Processing Complete"), text, QMessageBox::Ok, Qt::RichText);
    // Closes the dialog as accepted, which within post() happens solely after the file has been
    // written.
    accept();
}

} // namespace cam

/*
 * Shows the library of machine posts in a table beside a form, and lets the user edit, delete,
 * import and export them. Selecting a row fetches that post from CustomPostManager by its id and
 * fills the form, which is enabled only for custom posts. Saving or deleting acts on the post
 * remembered from that load, not on the table's current row. After each successful change the
 * table is rebuilt from the manager, which selects a row and so loads the form again. The signals
 * must be connected before the first rebuild, or the form would start out empty.
 */
#include "post/postmanagerdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace cam {

namespace {

// The two banner looks, swapped by loadPostDetails(): this one for read-only posts, the next for
// editable ones. They are set on the label itself, so they take precedence over the QLabel rule of
// the dialog's sheet.
const char* const kBuiltInBannerStyle =
    "background-color: #1e293b; color: #38bdf8; border: 1px solid #334155; border-radius: 4px; padding: 6px 10px; "
    "font-weight: bold; font-size: 11px;";
const char* const kUserBannerStyle =
    "background-color: #1e3a8a; color: #93c5fd; border: 1px solid #3b82f6; border-radius: 4px; padding: 6px 10px; "
    "font-weight: bold; font-size: 11px;";

// Set on the dialog and inherited by its children. The rules with #primaryBtn and #dangerBtn match
// object names given in setupUI(), so renaming those buttons silently drops their colours. Two
// buttons share primaryBtn, which makes that name unfit for looking up a single one.
const char* const kStyleSheet =
    "QDialog { background-color: #0f172a; color: #f8fafc; font-family: 'Segoe UI'; }"
    "QGroupBox { font-weight: bold; border: 1px solid #334155; border-radius: 6px; margin-top: 10px; padding-top: "
    "14px; color: #38bdf8; font-size: 12px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }"
    "QLabel { color: #e2e8f0; font-size: 12px; }"
    "QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox { background-color: #1e293b; color: #f8fafc; border: 1px solid "
    "#475569; border-radius: 4px; padding: 4px 8px; font-size: 12px; min-height: 24px; }"
    "QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid #38bdf8; }"
    "QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled { background-color: "
    "#182234; color: #94a3b8; }"
    "QPlainTextEdit { background-color: #1e293b; color: #a5f3fc; border: 1px solid #475569; border-radius: 4px; "
    "font-family: 'Consolas', 'Courier New', monospace; font-size: 12px; }"
    "QPlainTextEdit:disabled { background-color: #182234; color: #64748b; }"
    "QCheckBox { color: #e2e8f0; font-size: 12px; spacing: 8px; }"
    "QCheckBox:disabled { color: #64748b; }"
    "QTableWidget { background-color: #1e293b; color: #f8fafc; border: 1px solid #334155; gridline-color: #334155; "
    "selection-background-color: #2563eb; selection-color: white; border-radius: 6px; }"
    "QHeaderView::section { background-color: #0f172a; color: #94a3b8; border: 1px solid #334155; padding: 6px; "
    "font-weight: bold; font-size: 11px; }"
    "QPushButton { background-color: #1e293b; color: #f8fafc; border: 1px solid #475569; border-radius: 5px; "
    "padding: 6px 14px; font-weight: 600; font-size: 12px; min-height: 24px; }"
    "QPushButton:hover { background-color: #334155; border-color: #64748b; }"
    "QPushButton#primaryBtn { background-color: #2563eb; border-color: #3b82f6; color: white; }"
    "QPushButton#primaryBtn:hover { background-color: #1d4ed8; }"
    "QPushButton#dangerBtn { background-color: #7f1d1d; border-color: #991b1b; color: #fecaca; }"
    "QPushButton#dangerBtn:hover { background-color: #991b1b; }"
    "QPushButton:disabled { background-color: #1e293b; color: #64748b; border-color: #334155; }";

const char* const kJsonFilter = "JSON Post Configuration (*.json)";

// Constructing the form with the group as parent installs it as the group's layout. A widget takes
// only one layout, so call this once per group.
QFormLayout* groupForm(QGroupBox* group)
{
    auto* form = new QFormLayout(group);
    form->setContentsMargins(10, 14, 10, 10);
    form->setSpacing(6);
    return form;
}

// The entry whose value is exactly the text; otherwise the list stays.
void selectByValue(QComboBox* combo, const QString& value)
{
    // Compares the stored data, not the translated label. The match is strict: "fanuc" does not
    // find "Fanuc", unlike PostProcessorFactory::stringToDialect(), which ignores case and accepts
    // longer text. findData() gives -1 when nothing matches.
    const int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// The item has no owner until it is passed to setItem(), when the table takes it over. Clearing
// the one flag keeps the others, so the cell can still be selected.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Tool tips read markup; a description from someone's post file is shown
// as it was typed.
QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping turns "<b>" into "&lt;b&gt;", so the tag is shown instead of applied. The paragraph
    // around it makes Qt treat the whole as rich text and undo the escapes, and pre-wrap keeps the
    // line breaks and runs of spaces that rich text would otherwise fold.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

// The order matters: setupUI() creates the table and connects its selection signal, then
// refreshTable() selects the first row, and that signal fills the form.
PostManagerDialog::PostManagerDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Post Processor Manager - CNC Machine Posts"));
    resize(980, 680);
    setupUI();
    refreshTable();
}

PostManagerDialog::~PostManagerDialog() = default;

// Builds the widgets and connects them; run once, from the constructor. Widgets belong to their Qt
// parents and nested layouts to the layout they are added to, so nothing is deleted by hand. The
// values set here show only until the first post is loaded.
void PostManagerDialog::setupUI()
{
    setStyleSheet(QLatin1String(kStyleSheet));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto* title = new QLabel(tr("⚙️ CNC Machine Post Processor Library"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #f8fafc;"));
    layout->addWidget(title);
    auto* subtitle = new QLabel(
        tr("Manage machine post processors for Fanuc, Siemens Sinumerik, Haas, Heidenhain, and custom controllers."),
        this);
    subtitle->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 12px;"));
    layout->addWidget(subtitle);

    auto* splitter = new QSplitter(Qt::Horizontal, this);

    // The list of posts.
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(8);
    postTable = new QTableWidget(0, 4, left);
    postTable->setObjectName(QStringLiteral("postTable"));
    postTable->setHorizontalHeaderLabels({tr("Status"), tr("Post Name"), tr("Dialect"), tr("Ext")});
    // Sets every column first, then makes the name column take the spare width. In the other order
    // the general call would overwrite the stretch.
    postTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    postTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    postTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    postTable->setSelectionMode(QAbstractItemView::SingleSelection);
    postTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(postTable);
    auto* fileButtons = new QHBoxLayout();
    exportButton = new QPushButton(tr("📥 Export Template (JSON)"), left);
    exportButton->setToolTip(tr("Export a clean JSON post configuration template to customize"));
    importButton = new QPushButton(tr("➕ Add / Import Post"), left);
    importButton->setObjectName(QStringLiteral("primaryBtn"));
    importButton->setToolTip(tr("Import a custom JSON post configuration file"));
    fileButtons->addWidget(exportButton);
    fileButtons->addWidget(importButton);
    leftLayout->addLayout(fileButtons);

    // The form of the selected post.
    auto* scroll = new QScrollArea(splitter);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { border: 1px solid #334155; border-radius: 6px; background-color: #0f172a; }"));
    auto* panel = new QWidget(scroll);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    panelLayout->setSpacing(10);
    // Text and colours come from loadPostDetails(). Word wrap keeps the long sentences from
    // forcing the panel wider.
    banner = new QLabel(panel);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setWordWrap(true);
    banner->setStyleSheet(QLatin1String(kBuiltInBannerStyle));
    panelLayout->addWidget(banner);

    auto* identity = new QGroupBox(tr("Post Identity"), panel);
    QFormLayout* identityForm = groupForm(identity);
    nameEdit = new QLineEdit(identity);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    identityForm->addRow(tr("Post Name:"), nameEdit);
    dialectCombo = new QComboBox(identity);
    dialectCombo->setObjectName(QStringLiteral("dialectCombo"));
    // The second argument is the value stored in the post, the first only a translated label.
    // selectByValue() looks the stored value up and onSaveChanges() writes it back, so changing
    // one of these strings would leave posts already saved with the old one without a match.
    // Labels can be reworded freely.
    dialectCombo->addItem(tr("Fanuc (ISO Standard)"), QStringLiteral("Fanuc"));
    dialectCombo->addItem(tr("Siemens Sinumerik 840D/828D"), QStringLiteral("Siemens840D"));
    dialectCombo->addItem(tr("Haas CNC"), QStringLiteral("Haas"));
    dialectCombo->addItem(tr("Heidenhain (ISO / TNC)"), QStringLiteral("Heidenhain"));
    dialectCombo->addItem(tr("GRBL / LinuxCNC / Router"), QStringLiteral("Grbl"));
    identityForm->addRow(tr("Controller Dialect:"), dialectCombo);
    extensionEdit = new QLineEdit(identity);
    extensionEdit->setObjectName(QStringLiteral("extensionEdit"));
    identityForm->addRow(tr("File Extension:"), extensionEdit);
    descriptionEdit = new QLineEdit(identity);
    descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    identityForm->addRow(tr("Description:"), descriptionEdit);
    panelLayout->addWidget(identity);

    // A single & in a group title marks a shortcut letter, so it is doubled to show one.
    auto* format = new QGroupBox(tr("Format && Machine Parameters"), panel);
    QFormLayout* formatForm = groupForm(format);
    lineNumbersCheck = new QCheckBox(tr("Output Line Numbers (N10, N20...)"), format);
    lineNumbersCheck->setObjectName(QStringLiteral("lineNumbersCheck"));
    formatForm->addRow(lineNumbersCheck);
    auto* numbering = new QHBoxLayout();
    // Start and step of the block numbers: with 10 and 10 they run N10, N20, N30. The lower limit
    // of 1 on the step rules out a step of zero, which would give every block the same number.
    lineStartSpin = new ui::CalculatorSpinBox(format);
    lineStartSpin->setObjectName(QStringLiteral("lineStartSpin"));
    lineStartSpin->setRange(1, 10000);
    lineStartSpin->setValue(10);
    lineStepSpin = new ui::CalculatorSpinBox(format);
    lineStepSpin->setObjectName(QStringLiteral("lineStepSpin"));
    lineStepSpin->setRange(1, 100);
    lineStepSpin->setValue(10);
    numbering->addWidget(new QLabel(tr("Start:"), format));
    numbering->addWidget(lineStartSpin);
    numbering->addWidget(new QLabel(tr("Step:"), format));
    numbering->addWidget(lineStepSpin);
    formatForm->addRow(tr("Line Numbering:"), numbering);
    arcFormatCombo = new QComboBox(format);
    arcFormatCombo->setObjectName(QStringLiteral("arcFormatCombo"));
    // As with the dialects, "CenterIJ" and "RadiusR" are the stored values that loading and saving
    // compare and write; the labels are for display.
    arcFormatCombo->addItem(tr("Center I/J (Recommended)"), QStringLiteral("CenterIJ"));
    arcFormatCombo->addItem(tr("Radius R"), QStringLiteral("RadiusR"));
    formatForm->addRow(tr("Circular Arc Format:"), arcFormatCombo);
    coolantCheck = new QCheckBox(tr("Enable Flood Coolant (M08 / M09)"), format);
    coolantCheck->setObjectName(QStringLiteral("coolantCheck"));
    formatForm->addRow(coolantCheck);
    toolChangeCheck = new QCheckBox(tr("Enable Tool Changes (M06)"), format);
    toolChangeCheck->setObjectName(QStringLiteral("toolChangeCheck"));
    formatForm->addRow(toolChangeCheck);
    auto* dwellRow = new QHBoxLayout();
    dwellCheck = new QCheckBox(tr("Enable Spindle Dwell"), format);
    dwellCheck->setObjectName(QStringLiteral("dwellCheck"));
    dwellSpin = new ui::CalculatorDoubleSpinBox(format);
    dwellSpin->setObjectName(QStringLiteral("dwellSpin"));
    dwellSpin->setRange(0.1, 10.0);
    dwellSpin->setSuffix(QStringLiteral(" s"));
    dwellSpin->setValue(1.0);
    dwellRow->addWidget(dwellCheck);
    dwellRow->addWidget(dwellSpin);
    formatForm->addRow(tr("Spindle Start Dwell:"), dwellRow);
    workCoordinateEdit = new QLineEdit(QStringLiteral("G54"), format);
    workCoordinateEdit->setObjectName(QStringLiteral("workCoordinateEdit"));
    formatForm->addRow(tr("Work Coordinate (WCS):"), workCoordinateEdit);
    safeZSpin = new ui::CalculatorDoubleSpinBox(format);
    safeZSpin->setObjectName(QStringLiteral("safeZSpin"));
    safeZSpin->setRange(0.0, 1000.0);
    safeZSpin->setSuffix(QStringLiteral(" mm"));
    safeZSpin->setValue(50.0);
    formatForm->addRow(tr("Fixture Safe Retract Z:"), safeZSpin);
    panelLayout->addWidget(format);

    auto* macros = new QGroupBox(tr("G-Code Headers && Footers (Custom Macros)"), panel);
    auto* macrosLayout = new QVBoxLayout(macros);
    macrosLayout->setContentsMargins(10, 14, 10, 10);
    macrosLayout->setSpacing(6);
    macrosLayout->addWidget(new QLabel(tr("Header G-Code (Program Start):"), macros));
    headerEdit = new QPlainTextEdit(macros);
    headerEdit->setObjectName(QStringLiteral("headerEdit"));
    headerEdit->setMaximumHeight(70);
    macrosLayout->addWidget(headerEdit);
    macrosLayout->addWidget(new QLabel(tr("Footer G-Code (Program End):"), macros));
    footerEdit = new QPlainTextEdit(macros);
    footerEdit->setObjectName(QStringLiteral("footerEdit"));
    footerEdit->setMaximumHeight(70);
    macrosLayout->addWidget(footerEdit);
    panelLayout->addWidget(macros);

    auto* postButtons = new QHBoxLayout();
    deleteButton = new QPushButton(tr("🗑️ Delete Custom Post"), panel);
    deleteButton->setObjectName(QStringLiteral("dangerBtn"));
    saveButton = new QPushButton(tr("💾 Save Changes"), panel);
    saveButton->setObjectName(QStringLiteral("primaryBtn"));
    postButtons->addWidget(deleteButton);
    postButtons->addStretch();
    postButtons->addWidget(saveButton);
    panelLayout->addLayout(postButtons);
    // setWidget() switches the panel's background fill on, so the call that switches it off has to
    // come after it.
    scroll->setWidget(panel);
    // The scroll area fills its widget with the light window colour; the
    // form shows the area's dark background instead.
    panel->setAutoFillBackground(false);

    // The order of these two calls fixes the indexes used below: 0 is the table with a stretch of
    // 4, 1 is the form with 6, so the form gets the larger share of extra width.
    splitter->addWidget(left);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 6);
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    // Created before the loop below, which reaches only buttons that already exist. In a QDialog
    // push buttons are auto-default unless told otherwise, so a button added after the loop would
    // answer Enter again.
    auto* closeButton = new QPushButton(tr("Close"), this);
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);

    // Enter in a field never runs a button (a delete or an export).
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // From here on a change of selection loads the form, including changes made in code by
    // selectRow().
    connect(postTable, &QTableWidget::itemSelectionChanged, this, &PostManagerDialog::onPostSelected);
    connect(exportButton, &QPushButton::clicked, this, &PostManagerDialog::onExportTemplate);
    connect(importButton, &QPushButton::clicked, this, &PostManagerDialog::onImportPost);
    connect(saveButton, &QPushButton::clicked, this, &PostManagerDialog::onSaveChanges);
    connect(deleteButton, &QPushButton::clicked, this, &PostManagerDialog::onDeletePost);
    // Close accepts the dialog without saving the form. The result is therefore Accepted whether
    // or not anything was changed, and edits not yet saved are dropped.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Rebuilds the list from the manager, then selects the first row, which runs onPostSelected() and
// overwrites the form. Call it only once the form's contents are stored or no longer needed. A
// caller that wants another row selects it afterwards, as onImportPost() does.
void PostManagerDialog::refreshTable()
{
    postTable->setRowCount(0);
    for (const CustomPost& post : CustomPostManager::instance().getAllPosts()) {
        const int row = postTable->rowCount();
        postTable->insertRow(row);
        QTableWidgetItem* status = cell(post.isBuiltIn ? tr("🔒 Built-in") : tr("✏️ Custom"));
        // The post's id travels with the status cell in column 0, where onPostSelected() reads it.
        // Posts are found by this id, so two with the same name stay distinct and the row order
        // carries no meaning.
        status->setData(Qt::UserRole, post.id);
        postTable->setItem(row, 0, status);
        QTableWidgetItem* name = cell(post.name);
        name->setToolTip(plainToolTip(post.description));
        postTable->setItem(row, 1, name);
        postTable->setItem(row, 2, cell(post.dialect));
        postTable->setItem(row, 3, cell(post.extension));
    }
    if (postTable->rowCount() > 0)
        postTable->selectRow(0);
}

void PostManagerDialog::onPostSelected()
{
    // currentRow() is -1 when there is no current cell, as in an emptied table. The form then
    // keeps what it shows.
    const int row = postTable->currentRow();
    if (row < 0)
        return;
    const QTableWidgetItem* status = postTable->item(row, 0);
    if (!status)
        return;
    loadPostDetails(CustomPostManager::instance().getPost(status->data(Qt::UserRole).toString()));
}

// Copies a post into the form and remembers what saving and deleting need: its id, whether it is
// built in, and the feed limit, which has no field. Nothing is written to the library here. A new
// setting needs three additions: a line here, its control in the list at the end, and a line in
// onSaveChanges().
void PostManagerDialog::loadPostDetails(const CustomPost& post)
{
    selectedPostId = post.id;
    readOnly = post.isBuiltIn;
    shownMaxFeedRate = post.maxFeedRate;

    if (readOnly) {
        banner->setText(tr("🔒 Built-in standard post processor (Read-only). Click 'Export Template' to create "
                           "your customized version."));
        banner->setStyleSheet(QLatin1String(kBuiltInBannerStyle));
    } else {
        banner->setText(tr("✏️ Custom User Post Processor (Editable). Click 'Save Changes' to update."));
        banner->setStyleSheet(QLatin1String(kUserBannerStyle));
    }

    nameEdit->setText(post.name);
    selectByValue(dialectCombo, post.dialect);
    extensionEdit->setText(post.extension);
    descriptionEdit->setText(post.description);
    lineNumbersCheck->setChecked(post.outputLineNumbers);
    lineStartSpin->setValue(post.lineNumberStart);
    lineStepSpin->setValue(post.lineNumberIncrement);
    selectByValue(arcFormatCombo, post.arcFormat);
    coolantCheck->setChecked(post.enableCoolant);
    toolChangeCheck->setChecked(post.enableToolChanges);
    dwellCheck->setChecked(post.enableSpindleDwell);
    dwellSpin->setValue(post.dwellSeconds);
    workCoordinateEdit->setText(post.workCoordinate);
    safeZSpin->setValue(post.fixtureSafeZ);
    headerEdit->setPlainText(post.headerGCode);
    footerEdit->setPlainText(post.footerGCode);

    // Built-in posts use the same form with its controls disabled, so their values can still be
    // seen. Saving and deleting are switched off with the fields, while export and import stay
    // available because neither acts on the selected post.
    const bool editable = !readOnly;
    for (QWidget* control : std::initializer_list<QWidget*>{
             nameEdit, dialectCombo, extensionEdit, descriptionEdit, lineNumbersCheck, lineStartSpin, lineStepSpin,
             arcFormatCombo, coolantCheck, toolChangeCheck, dwellCheck, dwellSpin, workCoordinateEdit, safeZSpin,
             headerEdit, footerEdit, saveButton, deleteButton})
        control->setEnabled(editable);
}

// Builds a complete post from the form and hands it to the manager, which stores it. The table is
// rebuilt only when that succeeds.
void PostManagerDialog::onSaveChanges()
{
    // Repeats in code what the disabled button enforces on screen, and also covers the time before
    // any post is loaded, when there is no id to save under.
    if (readOnly || selectedPostId.isEmpty())
        return;

    // Starts from a default object, not from the stored post, so a member not assigned below would
    // go back to its default. The id is the loaded one, so that the edit goes to that post even if
    // its name has changed.
    CustomPost post;
    post.id = selectedPostId;
    post.isBuiltIn = false;
    post.name = nameEdit->text().trimmed();
    post.dialect = dialectCombo->currentData().toString();
    post.extension = extensionEdit->text().trimmed();
    post.description = descriptionEdit->text().trimmed();
    post.outputLineNumbers = lineNumbersCheck->isChecked();
    post.lineNumberStart = lineStartSpin->value();
    post.lineNumberIncrement = lineStepSpin->value();
    post.arcFormat = arcFormatCombo->currentData().toString();
    post.enableCoolant = coolantCheck->isChecked();
    post.enableToolChanges = toolChangeCheck->isChecked();
    post.enableSpindleDwell = dwellCheck->isChecked();
    post.dwellSeconds = dwellSpin->value();
    // The form does not show this value, so the one kept by loadPostDetails() is handed back
    // unchanged. Without this line each save would reset it.
    post.maxFeedRate = shownMaxFeedRate;
    post.workCoordinate = workCoordinateEdit->text().trimmed();
    post.fixtureSafeZ = safeZSpin->value();
    // Taken as typed, unlike the one-line fields, whose outer spaces are trimmed: blank lines and
    // indentation in these blocks are the user's.
    post.headerGCode = headerEdit->toPlainText();
    post.footerGCode = footerEdit->toPlainText();

    // A failed write keeps the form as typed so nothing is lost.
    if (!CustomPostManager::instance().addOrUpdatePost(post)) {
        ui::Prompter::warning(this, tr("Save Failed"),
                              tr("Could not write the custom post library. The changes were not saved."));
        return;
    }
    // Shows the new name, dialect and extension in the list. It also loads the first row into the
    // form, so selectedPostId may name another post from here on.
    refreshTable();
    ui::Prompter::information(this, tr("Saved"), tr("Custom post processor settings updated successfully!"));
}

// Deletes the post loaded in the form after asking. Any answer but Yes leaves the library and the
// form alone, and so does a failed deletion, since the table is rebuilt only at the end.
void PostManagerDialog::onDeletePost()
{
    if (readOnly || selectedPostId.isEmpty())
        return;
    const QMessageBox::StandardButton answer = ui::Prompter::question(
        this, tr("Confirm Delete"), tr("Are you sure you want to delete custom post '%1'?").arg(nameEdit->text()),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (!CustomPostManager::instance().deletePost(selectedPostId)) {
        ui::Prompter::warning(this, tr("Delete Failed"),
                              tr("Could not write the custom post library. The post was not deleted."));
        return;
    }
    // Takes the deleted post out of the list and, if posts remain, moves the form to the first of
    // them, with selectedPostId following.
    refreshTable();
}

// Writes the manager's template, which does not depend on the selected post or on edits in the
// form. The user changes the file outside the program and brings it back through onImportPost().
void PostManagerDialog::onExportTemplate()
{
    const QString path = ui::Prompter::getSaveFileName(this, tr("Export Post Processor Template JSON"),
                                                       QStringLiteral("custom_post_template.json"),
                                                       tr(kJsonFilter));
    // An empty path means the file dialog was cancelled, so it ends quietly with no message.
    if (path.isEmpty())
        return;

    // Written beside the target and renamed over it: a failed write leaves
    // an existing file as it was.
    const QByteArray bytes = CustomPostManager::exportTemplateJson().toUtf8();
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // write() returns the number of bytes taken, or -1 on an error, so this one comparison catches
    // both a short write and a failed one. It is skipped when the file could not be opened.
    if (written && file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        written = false;
    }
    // The target is replaced only by commit(), which is not reached after an earlier failure. A
    // failure in commit() itself is reported the same way.
    if (!written || !file.commit()) {
        ui::Prompter::warning(this, tr("Export Failed"), tr("Could not write file: %1").arg(path));
        return;
    }
    ui::Prompter::information(this, tr("Export Successful"),
                              tr("Template exported successfully to:\n%1\n\nYou can edit this JSON file and import "
                                 "it using 'Add / Import Post'.")
                                  .arg(path));
}

// The manager reads the file and stores the post; this method only asks for the path and reports
// the outcome. On failure the reason arrives in `error`, and the table and form stay as they were.
void PostManagerDialog::onImportPost()
{
    const QString path =
        ui::Prompter::getOpenFileName(this, tr("Import Post Processor JSON"), QString(), tr(kJsonFilter));
    if (path.isEmpty())
        return;
    QString error;
    if (!CustomPostManager::importPostFromFile(path, error)) {
        ui::Prompter::warning(this, tr("Import Error"), tr("Failed to import post configuration:\n%1").arg(error));
        return;
    }
    // The rebuild selects the first row, and the next step moves on to the last one, so the form
    // ends on the post listed last: with 6 rows, row 5. The check keeps an empty table from asking
    // for row -1.
    refreshTable();
    if (postTable->rowCount() > 0)
        postTable->selectRow(postTable->rowCount() - 1);
    ui::Prompter::information(this, tr("Post Imported"), tr("Custom post processor imported and saved successfully!"));
}

} // namespace cam

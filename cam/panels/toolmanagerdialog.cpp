/*
 * Shows the shared tool library as a tree of cutters grouped by type, beside one form that serves
 * all the types by hiding the rows a type doesn't use. Choosing a row runs onToolSelected, which
 * settles unsaved edits, loads the form and takes a snapshot of it; saving turns the form into a
 * cutter object, puts it into the library and writes the library to disk. The form's state lies in
 * currentToolId, isNewTool and loadedForm. These must be up to date before the tree is rebuilt,
 * because the rebuild chooses a row and so runs onToolSelected again.
 */
#include "cam/panels/toolmanagerdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>

#include <algorithm>
#include <exception>

#include "cam/model/toolcsvlibrary.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolpreviewwidget.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace cam {

namespace {

const QString kLibraryFile = QStringLiteral("tools.json");
const QChar kDegree(0x00B0);
const QChar kDiameterSign(0x00D8);
// Must equal the number of materials setupUi puts into materialCombo: loadToolDetails removes each
// item from this index on as a leftover of the cutter shown before.
constexpr int kFixedMaterials = 4;

// Gives the fewest digits that read back as the same double, so 10.0 becomes "10" and 6.35 stays
// "6.35", with a decimal point whatever the system locale.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Starting values for a new cutter of one type, in the units of the form's fields: mm for the
// sizes, RPM for the spindle, mm/min for feed and plunge. Values that belong to a single type,
// such as a tip angle, are set in applyMachiningDefaults instead.
struct MachiningDefaults {
    ToolType type;
    double diameter, shank, fluteLength, overallLength;
    int flutes;
    double spindle, feed, plunge;
};

// The first row doubles as the fallback for a type without a row of its own, so it has to stay a
// sensible general cutter. SlotMill has flute length 0 because onTypeChanged hides that field and
// forces it to 0.
constexpr MachiningDefaults kDefaults[] = {
    {ToolType::EndMill, 10, 10, 25, 60, 4, 4500, 1200, 400},
    {ToolType::BallMill, 10, 10, 20, 60, 2, 5000, 1000, 350},
    {ToolType::BullNoseMill, 10, 10, 25, 60, 4, 4500, 1200, 400},
    {ToolType::FaceMill, 50, 22, 10, 45, 5, 1800, 800, 200},
    {ToolType::Drill, 6, 6, 35, 70, 2, 2200, 250, 250},
    {ToolType::SpotDrill, 10, 10, 20, 60, 2, 2000, 150, 150},
    {ToolType::EngravingTool, 6, 6, 15, 50, 1, 8000, 500, 150},
    {ToolType::Tap, 6, 6, 20, 60, 3, 400, 400, 400},
    {ToolType::ThreadMill, 6, 6, 15, 55, 3, 3500, 350, 100},
    {ToolType::SlotMill, 16, 10, 0, 55, 4, 2500, 600, 150},
    {ToolType::ChamferMill, 10, 10, 10, 60, 2, 4000, 800, 200},
};

// A QPushButton inside a QDialog is auto-default unless told otherwise, so a button added to this
// dialog should be made here and not directly.
QPushButton* plainButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Return in a field must never press a button.
    button->setAutoDefault(false);
    return button;
}

// A slot body that shows OpenCASCADE and std failures instead of ending the
// program.
template <typename Body>
void guarded(QWidget* parent, Body body)
{
    // A throw ends the body where it stands and nothing is rolled back: a cutter already added to
    // the library stays there although the later save or rebuild did not run. Exceptions of other
    // kinds pass through.
    try {
        body();
    } catch (const Standard_Failure& failure) {
        ui::Prompter::warning(parent, QObject::tr("Tool Library"), QString::fromUtf8(failure.GetMessageString()));
    } catch (const std::exception& error) {
        ui::Prompter::warning(parent, QObject::tr("Tool Library"), QString::fromUtf8(error.what()));
    }
}

} // namespace

ToolManagerDialog::ToolManagerDialog(bool selectMode, QWidget* parent) : QDialog(parent), selectMode(selectMode)
{
    setWindowTitle(selectMode ? tr("Select Tool from Library") : tr("Tool Manager"));
    setMinimumSize(950, 600);
    resize(1150, 720);
    // Must run before populateList, which fills the tree and switches the stack and buttons made
    // here.
    setupUi();
    populateList();
}

ToolManagerDialog::~ToolManagerDialog() = default;

// Filled by onSelectTool just before the dialog accepts, so it stays empty when the user cancels.
QString ToolManagerDialog::getSelectedToolId() const
{
    return selectedToolId;
}

// Holds the ids of library cutters that were removed, or whose cutting geometry changed by an edit
// or a restore. Each id appears once, in the order of first change. Cutters that were newly made
// or imported are not noted here.
QStringList ToolManagerDialog::changedLibraryToolIds() const
{
    return changedIds;
}

// Builds all widgets and sets their first values before any signal is connected, so no handler
// runs on a half-built form. Keep new fields on the same side of the connect calls.
void ToolManagerDialog::setupUi()
{
    auto* columns = new QHBoxLayout(this);

    // List column.
    auto* listColumn = new QVBoxLayout();
    tree = new QTreeWidget(this);
    tree->setColumnCount(1);
    tree->header()->hide();
    listColumn->addWidget(tree);
    auto* listButtons = new QHBoxLayout();
    QPushButton* addButton = plainButton(tr("Create New Tool"), this);
    QPushButton* importButton = plainButton(tr("Add Library"), this);
    QPushButton* restoreButton = plainButton(tr("Restore Default"), this);
    QPushButton* templateButton = plainButton(tr("Template"), this);
    QPushButton* removeButton = plainButton(tr("Remove"), this);
    for (QPushButton* button : {addButton, importButton, restoreButton, templateButton, removeButton})
        listButtons->addWidget(button);
    listColumn->addLayout(listButtons);
    if (selectMode) {
        // Made in select mode alone. Elsewhere the pointer is tested before use, and the button is
        // enabled only while the form shows a cutter that is in the library.
        selectButton = plainButton(tr("Select Tool"), this);
        selectButton->setStyleSheet(QStringLiteral(
            "background-color: #2563eb; color: white; font-weight: bold; padding: 6px; border-radius: 4px;"));
        selectButton->setEnabled(false);
        listColumn->addWidget(selectButton);
    }
    columns->addLayout(listColumn, 1);

    // Details column.
    auto* detailsColumn = new QVBoxLayout();
    // Page 0 is the hint and page 1 the form. The order matters beyond display: formEdited takes
    // any page other than 1 to mean that there is nothing to lose.
    stack = new QStackedWidget(this);
    auto* hint = new QLabel(tr("Select a tool from the list or click 'Add Tool' to create a new one."), stack);
    hint->setObjectName(QStringLiteral("hintLabel"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: gray; font-size: 14px;"));
    stack->addWidget(hint);
    auto* details = new QGroupBox(tr("Tool Details"), stack);
    details->setObjectName(QStringLiteral("toolDetails"));
    stack->addWidget(details);
    detailsColumn->addWidget(stack);

    auto* bottomRow = new QHBoxLayout();
    bottomRow->addStretch();
    saveButton = plainButton(tr("Save Library"), this);
    saveButton->hide();
    bottomRow->addWidget(saveButton);
    QPushButton* closeButton = plainButton(selectMode ? tr("Cancel") : tr("Close"), this);
    bottomRow->addWidget(closeButton);
    detailsColumn->addLayout(bottomRow);
    columns->addLayout(detailsColumn, 2);

    auto* detailsLayout = new QHBoxLayout(details);
    auto* scroll = new QScrollArea(details);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* formHolder = new QWidget(scroll);
    auto* form = new QFormLayout(formHolder);
    scroll->setWidget(formHolder);
    detailsLayout->addWidget(scroll, 3);
    preview = new ToolPreviewWidget(details);
    preview->setObjectName(QStringLiteral("toolPreview"));
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    preview->setMinimumWidth(260);
    detailsLayout->addWidget(preview, 2);

    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    // The range also pins values loaded later by setValue: a stored diameter of 0 shows as 0.1.
    // What the form holds can therefore differ from the stored cutter, which is why edits are
    // measured against a snapshot of the form.
    auto doubleField = [&](const char* name, double low, double high, const QString& suffix) {
        auto* field = new ui::CalculatorDoubleSpinBox(formHolder);
        field->setRange(low, high);
        field->setSuffix(suffix);
        named(field, name);
        return field;
    };
    auto intField = [&](const char* name, int low, int high) {
        auto* field = new ui::CalculatorSpinBox(formHolder);
        field->setRange(low, high);
        named(field, name);
        return field;
    };
    const QString mm = QStringLiteral(" mm");
    const QString degrees = QStringLiteral(" ") + kDegree;

    nameEdit = new QLineEdit(formHolder);
    named(nameEdit, "nameEdit");
    typeCombo = new QComboBox(formHolder);
    named(typeCombo, "typeCombo");
    // Relies on the enum running without gaps from 0 to ChamferMill as its last value; a type
    // added after it would get no item. The number kept as item data is what formType and
    // loadToolDetails use, so the texts may be translated freely.
    for (int value = 0; value <= static_cast<int>(ToolType::ChamferMill); ++value)
        typeCombo->addItem(toolTypeText(static_cast<ToolType>(value)), value);
    numberSpin = intField("numberSpin", 1, 999);
    lengthOffsetSpin = intField("lengthOffsetSpin", 1, 999);
    diameterOffsetSpin = intField("diameterOffsetSpin", 1, 999);
    diameterSpin = doubleField("diameterSpin", 0.1, 1000, mm);
    shankSpin = doubleField("shankSpin", 0.1, 1000, mm);
    materialCombo = new QComboBox(formHolder);
    named(materialCombo, "materialCombo");
    // These texts are left untranslated because they are data: writeForm stores the shown text in
    // the cutter and loadToolDetails finds it again by exact match.
    materialCombo->addItems({QStringLiteral("Solid Carbide"), QStringLiteral("HSS"), QStringLiteral("HSS-E (Cobalt)"),
                             QStringLiteral("Indexable Carbide")});
    fluteLengthSpin = doubleField("fluteLengthSpin", 0, 1000, mm);
    overallLengthSpin = doubleField("overallLengthSpin", 0.1, 1000, mm);
    flutesSpin = intField("flutesSpin", 1, 20);
    spindleSpin = doubleField("spindleSpin", 0, 100000, QStringLiteral(" RPM"));
    feedSpin = doubleField("feedSpin", 0, 100000, QStringLiteral(" mm/min"));
    plungeSpin = doubleField("plungeSpin", 0, 100000, QStringLiteral(" mm/min"));
    cornerRadiusSpin = doubleField("cornerRadiusSpin", 0, 100, mm);
    tipAngleSpin = doubleField("tipAngleSpin", 1, 180, degrees);
    includedAngleSpin = doubleField("includedAngleSpin", 0, 180, degrees);
    tipDiameterSpin = doubleField("tipDiameterSpin", 0, 100, mm);
    pitchSpin = doubleField("pitchSpin", 0, 100, mm);
    threadSizeEdit = new QLineEdit(formHolder);
    named(threadSizeEdit, "threadSizeEdit");
    teethSpin = intField("teethSpin", 1, 100);
    teethSpin->setValue(1);
    profileAngleCombo = new QComboBox(formHolder);
    named(profileAngleCombo, "profileAngleCombo");
    // The item data is the angle in degrees that writeForm reads. The order is fixed too, since
    // loadToolDetails picks index 0 for 60 and index 1 for 55.
    profileAngleCombo->addItem(QStringLiteral("60") + kDegree + QStringLiteral(" (Metric / UN / NPT)"), 60.0);
    profileAngleCombo->addItem(QStringLiteral("55") + kDegree + QStringLiteral(" (Whitworth / BSW / BSPT)"), 55.0);
    taperedCheck = new QCheckBox(tr("Pre-tapered tool (1:16 NPT/BSPT)"), formHolder);
    named(taperedCheck, "taperedCheck");
    taperAngleSpin = doubleField("taperAngleSpin", 0.1, 45, degrees);
    // Set before the value, so that 1.7899 is not rounded on entry. That number is the half angle
    // of the 1:16 cone named in the checkbox: atan(1/32) is about 1.7899 degrees.
    taperAngleSpin->setDecimals(4);
    taperAngleSpin->setSingleStep(0.1);
    taperAngleSpin->setValue(1.7899);
    cutterWidthSpin = doubleField("cutterWidthSpin", 0, 100, mm);
    neckDiameterSpin = doubleField("neckDiameterSpin", 0, 1000, mm);
    neckLengthSpin = doubleField("neckLengthSpin", 0, 1000, mm);
    bodyDiameterSpin = doubleField("bodyDiameterSpin", 0.1, 1000, mm);
    maxCutDepthSpin = doubleField("maxCutDepthSpin", 0, 1000, mm);
    arborHoleSpin = doubleField("arborHoleSpin", 0.1, 1000, mm);
    leadAngleSpin = doubleField("leadAngleSpin", 0, 90, degrees);

    form->addRow(tr("Name:"), nameEdit);
    form->addRow(tr("Type:"), typeCombo);
    form->addRow(tr("Tool # (Pocket):"), numberSpin);
    form->addRow(tr("Length Offset (H):"), lengthOffsetSpin);
    form->addRow(tr("Diameter Offset (D):"), diameterOffsetSpin);
    form->addRow(tr("Diameter:"), diameterSpin);
    form->addRow(tr("Shank Diameter:"), shankSpin);
    form->addRow(tr("Material:"), materialCombo);
    // Rows that come and go with the type carry their own label widget.
    auto switchedRow = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, formHolder);
        // setRowShown finds the caption through this map; without the entry a hidden field would
        // leave its caption standing in the form.
        rowLabels.insert(field, label);
        form->addRow(label, field);
    };
    switchedRow(tr("Flute Length:"), fluteLengthSpin);
    form->addRow(tr("Overall Length:"), overallLengthSpin);
    switchedRow(tr("Flutes:"), flutesSpin);
    form->addRow(tr("Spindle Speed:"), spindleSpin);
    form->addRow(tr("Feed Rate:"), feedSpin);
    form->addRow(tr("Plunge Rate:"), plungeSpin);
    switchedRow(tr("Corner Radius:"), cornerRadiusSpin);
    switchedRow(tr("Tip Angle:"), tipAngleSpin);
    switchedRow(tr("Included Angle:"), includedAngleSpin);
    switchedRow(tr("Tip Diameter:"), tipDiameterSpin);
    switchedRow(tr("Pitch:"), pitchSpin);
    switchedRow(tr("Thread Size:"), threadSizeEdit);
    switchedRow(tr("Number of Teeth:"), teethSpin);
    switchedRow(tr("Profile Angle:"), profileAngleCombo);
    switchedRow(tr("Tapered Cutter:"), taperedCheck);
    switchedRow(tr("Taper Angle:"), taperAngleSpin);
    switchedRow(tr("Cutter Width:"), cutterWidthSpin);
    switchedRow(tr("Neck Dia:"), neckDiameterSpin);
    switchedRow(tr("Neck Length:"), neckLengthSpin);
    switchedRow(tr("Body Dia:"), bodyDiameterSpin);
    switchedRow(tr("Max Cut Depth:"), maxCutDepthSpin);
    switchedRow(tr("Arbor Hole Dia:"), arborHoleSpin);
    switchedRow(tr("Lead Angle:"), leadAngleSpin);

    connect(tree, &QTreeWidget::currentItemChanged, this, &ToolManagerDialog::onToolSelected);
    connect(addButton, &QPushButton::clicked, this, [this] { guarded(this, [this] { onAddTool(); }); });
    connect(importButton, &QPushButton::clicked, this, [this] { guarded(this, [this] { onAddLibrary(); }); });
    connect(restoreButton, &QPushButton::clicked, this, [this] { guarded(this, [this] { onRestoreDefault(); }); });
    connect(templateButton, &QPushButton::clicked, this, [this] { guarded(this, [this] { onDownloadTemplate(); }); });
    connect(removeButton, &QPushButton::clicked, this, [this] { guarded(this, [this] { onRemoveTool(); }); });
    connect(saveButton, &QPushButton::clicked, this, [this] { guarded(this, [this] { onSaveTool(); }); });
    if (selectButton)
        connect(selectButton, &QPushButton::clicked, this, &ToolManagerDialog::onSelectTool);
    // reject is virtual, so this connection reaches the override below and its question about
    // unsaved edits.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before refresh on purpose: slots run in the order of connection, so the defaults
    // and rows of the new type are in place before the preview is drawn from the form.
    connect(typeCombo, &QComboBox::currentIndexChanged, this, &ToolManagerDialog::onTypeChanged);

    // The preview follows every field that shapes the cutter.
    auto refresh = [this] { refreshPreview(); };
    connect(typeCombo, &QComboBox::currentIndexChanged, this, refresh);
    connect(materialCombo, &QComboBox::currentIndexChanged, this, refresh);
    connect(threadSizeEdit, &QLineEdit::textChanged, this, refresh);
    for (ui::CalculatorDoubleSpinBox* field :
         {diameterSpin, shankSpin, fluteLengthSpin, overallLengthSpin, cornerRadiusSpin, tipAngleSpin,
          includedAngleSpin, tipDiameterSpin, pitchSpin, cutterWidthSpin, neckDiameterSpin, neckLengthSpin,
          bodyDiameterSpin, maxCutDepthSpin, arborHoleSpin, leadAngleSpin})
        connect(field, &QDoubleSpinBox::valueChanged, this, refresh);
    connect(flutesSpin, &QSpinBox::valueChanged, this, refresh);

    // For a new cutter the H and D offsets follow the pocket number, so entering 12 gives 12 in
    // all three fields. A stored cutter may have offsets of its own, and changing its number
    // leaves them alone.
    connect(numberSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (!isNewTool)
            return;
        lengthOffsetSpin->setValue(value);
        diameterOffsetSpin->setValue(value);
    });
    // The shank of a new cutter follows its diameter. For a stored one it is only pushed up: with
    // a 10 mm shank, a diameter of 12 makes the shank 12, while a diameter of 6 leaves it at 10.
    // Face and slot mills are left out, as their cutting diameter is normally larger than the
    // shank.
    connect(diameterSpin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        const ToolType type = formType();
        if (type == ToolType::FaceMill || type == ToolType::SlotMill)
            return;
        if (isNewTool || value > shankSpin->value())
            shankSpin->setValue(value);
    });

    stack->setCurrentIndex(0);
}

// Rebuilds the tree from the library and chooses the row of currentToolId again. All earlier item
// pointers are dead afterwards, so callers that need a row must look it up by id with rowOf.
void ToolManagerDialog::populateList()
{
    {
        // Clearing is no choice of the user's: the form keeps its cutter.
        const QSignalBlocker blocker(tree);
        tree->clear();
    }

    ToolLibrary& library = ToolLibrary::instance();
    // Only an empty library gets the catalogue: a small one is the user's.
    if (library.getTools().isEmpty()) {
        // A false result while cutters are now present means that the catalogue was loaded but not
        // written, which deserves the warning. With the library still empty there is no change to
        // report as unsaved.
        if (!library.resetToDefaultCatalog() && !library.getTools().isEmpty())
            warnSaveFailed();
    }

    // One heading per type, made when the first cutter of that type turns up, so the headings
    // follow the order of the library and a type without cutters has none.
    QHash<qint32, QTreeWidgetItem*> groups;
    QTreeWidgetItem* noted = nullptr;
    QFont bold = tree->font();
    bold.setBold(true);
    for (const std::shared_ptr<Tool>& tool : library.getTools()) {
        if (!tool)
            continue;
        QString groupText = toolTypeText(tool->type);
        // Types the program does not know are listed with the end mills.
        const qint32 key = groupText.isEmpty() ? static_cast<qint32>(ToolType::EndMill) : static_cast<qint32>(tool->type);
        if (groupText.isEmpty())
            groupText = tr("Other");
        QTreeWidgetItem* group = groups.value(key, nullptr);
        if (!group) {
            group = new QTreeWidgetItem(tree, QStringList{groupText});
            group->setFont(0, bold);
            groups.insert(key, group);
        }
        // Name, sign and diameter go in through one arg call, which replaces all markers at once.
        // With chained calls a cutter name that contains "%2" would itself be filled in.
        auto* row = new QTreeWidgetItem(
            group, QStringList{QStringLiteral("%1 (%2%3 mm)").arg(tool->name, kDiameterSign, shortest(tool->diameter))});
        // Only cutter rows carry an id. A heading gives an empty string here, which the other
        // methods read as no cutter chosen.
        row->setData(0, Qt::UserRole, tool->id);
        if (!currentToolId.isEmpty() && tool->id == currentToolId)
            noted = row;
    }
    tree->expandAll();

    if (noted) {
        // Fires currentItemChanged, so onToolSelected runs before this method returns. It reloads
        // the form from the library unless the form holds unsaved edits of this same cutter.
        tree->setCurrentItem(noted);
    } else {
        stack->setCurrentIndex(0);
        saveButton->hide();
        if (selectButton)
            selectButton->setEnabled(false);
    }
}

// Besides going back to the hint, this forgets the current cutter, so a following populateList
// doesn't try to choose it again.
void ToolManagerDialog::showEmpty()
{
    currentToolId.clear();
    stack->setCurrentIndex(0);
    saveButton->hide();
    if (selectButton)
        selectButton->setEnabled(false);
}

// Runs for clicks and for every setCurrentItem made while the tree's signals are not blocked,
// including those inside populateList. It decides whether the form may be left, and loads the
// chosen cutter if so.
void ToolManagerDialog::onToolSelected(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    const QString id = current ? current->data(0, Qt::UserRole).toString() : QString();
    // A rebuild that chooses the shown cutter again keeps what the form holds.
    const bool sameCutter = !isNewTool && !id.isEmpty() && id == currentToolId;
    if (sameCutter && formEdited())
        return;
    // The form is left when another cutter is chosen, or when a heading is chosen while a stored
    // cutter is shown. A heading chosen while a new cutter is being entered doesn't count: the
    // form stays open with its entries.
    const bool leavesForm = !sameCutter && !(isNewTool && id.isEmpty());
    if (leavesForm && formEdited()) {
        // Noted before the question, because answering Save runs onSaveTool, which clears
        // isNewTool.
        const bool wasNew = isNewTool;
        if (!settleEdits()) {
            // Kept as an id and not as a pointer, because the delayed call below may run after the
            // tree was rebuilt.
            const QString backId = previous ? previous->data(0, Qt::UserRole).toString() : QString();
            const auto goBack = [this, backId] {
                // Without the blocker, going back would run onToolSelected again and could ask the
                // same question a second time.
                const QSignalBlocker blocker(tree);
                if (QTreeWidgetItem* row = rowOf(backId))
                    tree->setCurrentItem(row);
                // A new cutter has no row yet, so no row should look selected while its form is
                // shown.
                if (isNewTool)
                    tree->clearSelection();
            };
            goBack();
            // A click selects its row after choosing it: go back once more
            // when it is through.
            QTimer::singleShot(0, this, goBack);
            return;
        }
        if (wasNew && !isNewTool) {
            // Saving the new cutter rebuilt the list: the chosen row is
            // another item now.
            if (QTreeWidgetItem* row = rowOf(id))
                tree->setCurrentItem(row);
            return;
        }
    }
    if (id.isEmpty()) {
        if (!isNewTool)
            showEmpty();
        return;
    }
    // Has to be cleared before loading. Otherwise the handlers would treat the loaded values as a
    // new cutter: offsets would follow the number, the shank the diameter, and onTypeChanged could
    // write its defaults over the stored data.
    isNewTool = false;
    // The library's own cutter, even when a project tool shares its id.
    const std::shared_ptr<Tool> tool = ToolLibrary::instance().getLibraryTool(id);
    if (!tool)
        return;
    loadToolDetails(tool);
    // Filling the fields sent the preview a series of half-loaded cutters through refreshPreview;
    // this puts the real one in place at the end.
    preview->setTool(tool);
    stack->setCurrentIndex(1);
    // In select mode the button is not brought up for a stored cutter; its edits are saved through
    // the question in settleEdits, on selecting, cancelling or choosing another row.
    if (!selectMode)
        saveButton->show();
    if (selectButton)
        selectButton->setEnabled(true);
    // Comes last, when all fields have settled. Taken earlier, the snapshot would make an
    // untouched cutter look edited.
    noteFormClean();
}

// Walks headings and rows alike. The test for an empty id is needed because headings have an empty
// id as well, and the first of them would match.
QTreeWidgetItem* ToolManagerDialog::rowOf(const QString& id) const
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (!id.isEmpty() && (*it)->data(0, Qt::UserRole).toString() == id)
            return *it;
    }
    return nullptr;
}

// Turns the form into JSON by way of a throwaway cutter of the chosen type. Two records can then
// be compared as a whole, and fields that belong to another type's class have no part in the
// result.
QJsonObject ToolManagerDialog::formRecord() const
{
    std::shared_ptr<Tool> tool = createTool(formType());
    writeForm(*tool, true);
    QJsonObject record = tool->toJson();
    // The id is not a field of the form and must not make two records with the same entries
    // differ.
    record.remove(QStringLiteral("id"));
    return record;
}

// Call this after each load, save or discard. It records what the form holds now as the state that
// needs no saving.
void ToolManagerDialog::noteFormClean()
{
    loadedForm = formRecord();
}

// Compares contents and not keystrokes: changing a diameter from 10 to 12 and back to 10 counts as
// unedited. A new cutter has no id yet, so for it an empty currentToolId does not mean an empty
// form.
bool ToolManagerDialog::formEdited() const
{
    if (stack->currentIndex() != 1 || (!isNewTool && currentToolId.isEmpty()))
        return false;
    return formRecord() != loadedForm;
}

// Returns true when the caller may go on and leave the form, false when the user chose to stay.
// Callers must ask before they change isNewTool or currentToolId, since Save writes to whatever
// those name.
bool ToolManagerDialog::settleEdits()
{
    if (!formEdited())
        return true;
    const QString name = nameEdit->text().trimmed();
    const QMessageBox::StandardButton answer = ui::Prompter::question(
        this, tr("Unsaved Tool Changes"),
        tr("The changes to '%1' are not saved yet. Save them to the library?")
            .arg(name.isEmpty() ? tr("this tool") : name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) {
        // The result stays true even if the disk write fails: the edit is then in the open
        // library, and the user has been warned.
        onSaveTool();
        return true;
    }
    if (answer == QMessageBox::Discard) {
        // Only the snapshot moves; the fields keep the discarded entries. The caller is expected
        // to load something else or close the dialog.
        noteFormClean();
        return true;
    }
    return false;
}

// QDialog brings Escape and the window's close button here as well, so each of these ways out asks
// about unsaved edits. A Cancel answer keeps the dialog open.
void ToolManagerDialog::reject()
{
    if (settleEdits())
        QDialog::reject();
}

// Fills the shared fields and those of the cutter's own class. Fields of other classes keep what
// an earlier cutter left in them, which does no harm because onTypeChanged hides their rows and
// writeForm skips them.
void ToolManagerDialog::loadToolDetails(std::shared_ptr<Tool> tool)
{
    if (!tool)
        return;
    currentToolId = tool->id;
    nameEdit->setText(tool->name);
    const int typeIndex = typeCombo->findData(static_cast<int>(tool->type));
    if (typeIndex >= 0)
        typeCombo->setCurrentIndex(typeIndex);
    numberSpin->setValue(tool->number > 0 ? tool->number : 1);
    // An offset that is not set falls back to the pocket number: offset 0 with number 7 shows 7.
    // If the number is 0 too, the field's range lifts it to 1.
    lengthOffsetSpin->setValue(tool->lengthOffset > 0 ? tool->lengthOffset : tool->number);
    diameterOffsetSpin->setValue(tool->diameterOffset > 0 ? tool->diameterOffset : tool->number);

    diameterSpin->setValue(tool->diameter);
    // Must follow the diameter, whose handler may raise the shank. For a stored diameter of 12 and
    // shank of 10 the handler can leave 12 here, and this line brings back 10.
    shankSpin->setValue(tool->shankDiameter);
    // A material outside the four items is shown as a fifth, so that saving
    // writes the cutter's own material back.
    while (materialCombo->count() > kFixedMaterials)
        materialCombo->removeItem(materialCombo->count() - 1);
    int materialIndex = materialCombo->findText(tool->material);
    if (materialIndex < 0) {
        materialCombo->addItem(tool->material);
        materialIndex = materialCombo->count() - 1;
    }
    materialCombo->setCurrentIndex(materialIndex);
    fluteLengthSpin->setValue(tool->fluteLength);
    overallLengthSpin->setValue(tool->overallLength);
    flutesSpin->setValue(tool->flutes);
    spindleSpin->setValue(tool->spindleSpeed);
    feedSpin->setValue(tool->feedRate);
    plungeSpin->setValue(tool->plungeRate);

    if (auto bull = std::dynamic_pointer_cast<BullNoseMill>(tool))
        cornerRadiusSpin->setValue(bull->cornerRadius);
    if (auto drill = std::dynamic_pointer_cast<Drill>(tool))
        tipAngleSpin->setValue(drill->tipAngle);
    if (auto engraver = std::dynamic_pointer_cast<EngravingTool>(tool)) {
        includedAngleSpin->setValue(engraver->includedAngle);
        tipDiameterSpin->setValue(engraver->tipDiameter);
    }
    if (auto chamfer = std::dynamic_pointer_cast<ChamferMill>(tool)) {
        includedAngleSpin->setValue(chamfer->includedAngle);
        tipDiameterSpin->setValue(chamfer->tipDiameter);
    }
    if (auto tap = std::dynamic_pointer_cast<Tap>(tool)) {
        pitchSpin->setValue(tap->pitch);
        threadSizeEdit->setText(tap->threadSize);
    }
    if (auto mill = std::dynamic_pointer_cast<ThreadMill>(tool)) {
        pitchSpin->setValue(mill->pitch);
        // The field starts at 1, so a cutter stored without a tooth count is shown with one tooth.
        teethSpin->setValue(mill->numberOfTeeth > 0 ? mill->numberOfTeeth : 1);
        // Anything less than one degree from 55 is shown as 55, everything else as 60: 55.4 picks
        // index 1, 56 picks index 0. Saving then writes the exact 55 or 60 of the item.
        profileAngleCombo->setCurrentIndex(std::abs(mill->profileAngle - 55.0) < 1.0 ? 1 : 0);
        taperedCheck->setChecked(mill->isTapered);
        // An angle of practically zero counts as not set and gets the same default as a new thread
        // mill.
        taperAngleSpin->setValue(mill->taperAngle > 0.001 ? mill->taperAngle : 1.7899);
    }
    if (auto slot = std::dynamic_pointer_cast<SlotMill>(tool)) {
        cutterWidthSpin->setValue(slot->cutterWidth);
        neckDiameterSpin->setValue(slot->neckDiameter);
        neckLengthSpin->setValue(slot->neckLength);
    }
    if (auto face = std::dynamic_pointer_cast<FaceMill>(tool)) {
        bodyDiameterSpin->setValue(face->bodyDiameter);
        maxCutDepthSpin->setValue(face->maxCuttingDepth);
        arborHoleSpin->setValue(face->arborHoleDiameter);
        leadAngleSpin->setValue(face->leadAngle);
    }
    // Called directly because the combo box sends no signal when the new cutter has the same type
    // as the last one, and the rows must be right in that case too.
    onTypeChanged(typeCombo->currentIndex());
}

ToolType ToolManagerDialog::formType() const
{
    return static_cast<ToolType>(typeCombo->currentData().toInt());
}

// A field whose row was not added through switchedRow has no entry in the map; then just the field
// itself is switched.
void ToolManagerDialog::setRowShown(QWidget* field, bool shown)
{
    field->setVisible(shown);
    if (QLabel* label = rowLabels.value(field, nullptr))
        label->setVisible(shown);
}

// Runs from the combo box and by direct call, sometimes twice for one change, so it has to give
// the same result when repeated.
void ToolManagerDialog::onTypeChanged(int index)
{
    if (index < 0)
        return;
    const auto type = static_cast<ToolType>(typeCombo->itemData(index).toInt());

    if (isNewTool) {
        const QString name = nameEdit->text();
        // A name that is empty, the placeholder from onAddTool or the text of any type counts as
        // not chosen by the user. Going from "New Tool" to a drill and on to a tap thus replaces
        // name and values each time, whereas a name such as "Rougher 10" stops both and keeps the
        // values entered so far.
        bool typeName = name == QLatin1String("New Tool") || name.isEmpty();
        for (int i = 0; i < typeCombo->count() && !typeName; ++i)
            typeName = name == typeCombo->itemText(i);
        if (typeName) {
            nameEdit->setText(typeCombo->itemText(index));
            applyMachiningDefaults(type);
        }
    }

    const auto is = [type](std::initializer_list<ToolType> types) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    setRowShown(fluteLengthSpin, type != ToolType::SlotMill);
    // Happens on loading as well, after the stored value was set, so a slot mill's flute length is
    // always 0 in the form and in what is saved from it.
    if (type == ToolType::SlotMill)
        fluteLengthSpin->setValue(0.0);
    setRowShown(flutesSpin, is({ToolType::EndMill, ToolType::BallMill, ToolType::BullNoseMill, ToolType::FaceMill,
                                ToolType::ThreadMill, ToolType::SlotMill, ToolType::ChamferMill}));
    setRowShown(cornerRadiusSpin, type == ToolType::BullNoseMill);
    setRowShown(tipAngleSpin, is({ToolType::Drill, ToolType::SpotDrill}));
    for (QWidget* field : {static_cast<QWidget*>(includedAngleSpin), static_cast<QWidget*>(tipDiameterSpin)})
        setRowShown(field, is({ToolType::EngravingTool, ToolType::ChamferMill}));
    setRowShown(pitchSpin, is({ToolType::Tap, ToolType::ThreadMill}));
    setRowShown(threadSizeEdit, type == ToolType::Tap);
    // The list type is spelled out because the widgets are of different classes, from which the
    // loop could not deduce a common one.
    for (QWidget* field : std::initializer_list<QWidget*>{teethSpin, profileAngleCombo, taperedCheck, taperAngleSpin})
        setRowShown(field, type == ToolType::ThreadMill);
    for (QWidget* field : std::initializer_list<QWidget*>{cutterWidthSpin, neckDiameterSpin, neckLengthSpin})
        setRowShown(field, type == ToolType::SlotMill);
    for (QWidget* field : std::initializer_list<QWidget*>{bodyDiameterSpin, maxCutDepthSpin, arborHoleSpin, leadAngleSpin})
        setRowShown(field, type == ToolType::FaceMill);
}

// The combo box must already show this type, because the diameter handler asks formType whether
// the shank should follow.
void ToolManagerDialog::applyMachiningDefaults(ToolType type)
{
    // Points at the first row until a match is found, so it is never null.
    const MachiningDefaults* values = &kDefaults[0];
    for (const MachiningDefaults& entry : kDefaults) {
        if (entry.type == type)
            values = &entry;
    }
    diameterSpin->setValue(values->diameter);
    // Set after the diameter, so the value from the table has the last word over what the handler
    // wrote.
    shankSpin->setValue(values->shank);
    fluteLengthSpin->setValue(values->fluteLength);
    overallLengthSpin->setValue(values->overallLength);
    flutesSpin->setValue(values->flutes);
    spindleSpin->setValue(values->spindle);
    feedSpin->setValue(values->feed);
    plungeSpin->setValue(values->plunge);
    switch (type) {
    case ToolType::BullNoseMill:
        cornerRadiusSpin->setValue(1);
        break;
    case ToolType::FaceMill:
        bodyDiameterSpin->setValue(50);
        arborHoleSpin->setValue(22);
        maxCutDepthSpin->setValue(3);
        leadAngleSpin->setValue(45);
        break;
    case ToolType::Drill:
        tipAngleSpin->setValue(118);
        break;
    case ToolType::SpotDrill:
        tipAngleSpin->setValue(90);
        break;
    case ToolType::EngravingTool:
        includedAngleSpin->setValue(60);
        tipDiameterSpin->setValue(0.2);
        break;
    case ToolType::Tap:
        pitchSpin->setValue(1);
        threadSizeEdit->setText(QStringLiteral("M6"));
        break;
    case ToolType::ThreadMill:
        pitchSpin->setValue(1);
        teethSpin->setValue(1);
        profileAngleCombo->setCurrentIndex(0);
        taperedCheck->setChecked(false);
        taperAngleSpin->setValue(1.7899);
        break;
    case ToolType::SlotMill:
        cutterWidthSpin->setValue(3);
        neckDiameterSpin->setValue(8);
        neckLengthSpin->setValue(15);
        break;
    case ToolType::ChamferMill:
        includedAngleSpin->setValue(90);
        tipDiameterSpin->setValue(0);
        break;
    // End mills and ball mills have no extra fields in this form, so the table row is all they
    // need.
    default:
        break;
    }
}

// Copies the form into a cutter whose class should match the form's type; the casts below quietly
// skip fields the object doesn't have. The id is left alone, so a copy keeps its own. Without
// identity the name, numbers, speeds and feeds are left out, as the preview needs just size, shape
// and material.
void ToolManagerDialog::writeForm(Tool& tool, bool withIdentity) const
{
    if (withIdentity) {
        tool.name = nameEdit->text();
        tool.number = numberSpin->value();
        tool.lengthOffset = lengthOffsetSpin->value();
        tool.diameterOffset = diameterOffsetSpin->value();
        tool.spindleSpeed = spindleSpin->value();
        tool.feedRate = feedSpin->value();
        tool.plungeRate = plungeSpin->value();
    }
    tool.diameter = diameterSpin->value();
    tool.shankDiameter = shankSpin->value();
    tool.material = materialCombo->currentText();
    tool.fluteLength = fluteLengthSpin->value();
    tool.overallLength = overallLengthSpin->value();
    // Written for every type, even where the row is hidden; a drill thus keeps the flute count
    // that was loaded.
    tool.flutes = flutesSpin->value();
    if (auto* bull = dynamic_cast<BullNoseMill*>(&tool))
        bull->cornerRadius = cornerRadiusSpin->value();
    if (auto* drill = dynamic_cast<Drill*>(&tool))
        drill->tipAngle = tipAngleSpin->value();
    if (auto* engraver = dynamic_cast<EngravingTool*>(&tool)) {
        engraver->includedAngle = includedAngleSpin->value();
        engraver->tipDiameter = tipDiameterSpin->value();
    }
    if (auto* chamfer = dynamic_cast<ChamferMill*>(&tool)) {
        chamfer->includedAngle = includedAngleSpin->value();
        chamfer->tipDiameter = tipDiameterSpin->value();
    }
    if (auto* tap = dynamic_cast<Tap*>(&tool)) {
        tap->pitch = pitchSpin->value();
        tap->threadSize = threadSizeEdit->text();
    }
    if (auto* mill = dynamic_cast<ThreadMill*>(&tool)) {
        mill->pitch = pitchSpin->value();
        mill->numberOfTeeth = teethSpin->value();
        mill->profileAngle = profileAngleCombo->currentData().toDouble();
        mill->isTapered = taperedCheck->isChecked();
        mill->taperAngle = taperAngleSpin->value();
    }
    if (auto* slot = dynamic_cast<SlotMill*>(&tool)) {
        slot->cutterWidth = cutterWidthSpin->value();
        slot->neckDiameter = neckDiameterSpin->value();
        slot->neckLength = neckLengthSpin->value();
    }
    if (auto* face = dynamic_cast<FaceMill*>(&tool)) {
        face->bodyDiameter = bodyDiameterSpin->value();
        face->maxCuttingDepth = maxCutDepthSpin->value();
        face->arborHoleDiameter = arborHoleSpin->value();
        face->leadAngle = leadAngleSpin->value();
    }
}

void ToolManagerDialog::refreshPreview()
{
    // A fresh cutter from the form; nothing reaches the library.
    std::shared_ptr<Tool> shown = createTool(formType());
    writeForm(*shown, false);
    preview->setTool(std::move(shown));
}

// Opens the form for a cutter that exists only in the fields until onSaveTool adds it to the
// library.
void ToolManagerDialog::onAddTool()
{
    if (!settleEdits())
        return;
    tree->clearSelection();
    // Set before the fields are touched, so that their handlers already treat the entries as those
    // of a new cutter.
    isNewTool = true;
    currentToolId.clear();
    // onTypeChanged looks for exactly this text, so the two must change together. By the end of
    // this method it has already been replaced by the name of the end mill type.
    nameEdit->setText(QStringLiteral("New Tool"));
    typeCombo->setCurrentIndex(typeCombo->findData(static_cast<int>(ToolType::EndMill)));
    // Called by hand, like the next line, because the combo box may have stood on EndMill already
    // and then sends no signal.
    applyMachiningDefaults(ToolType::EndMill);
    onTypeChanged(typeCombo->currentIndex());

    // Takes the number after the highest in use and doesn't fill gaps: 1, 4 and 12 give 13, an
    // empty list gives 1. At 999, the top of the field's range, the number is used again, so
    // numbers are not guaranteed to be unique.
    int highest = 0;
    for (const std::shared_ptr<Tool>& tool : ToolLibrary::instance().getTools()) {
        if (tool)
            highest = std::max(highest, tool->number);
    }
    const int next = highest >= 999 ? 999 : highest + 1;
    numberSpin->setValue(next);
    // Needed although the handler copies the number: if the field already stood at this value no
    // signal came, and the offsets would still be those of the cutter shown before.
    lengthOffsetSpin->setValue(next);
    diameterOffsetSpin->setValue(next);

    stack->setCurrentIndex(1);
    saveButton->show();
    // There is no library id to hand back until the new cutter has been saved.
    if (selectButton)
        selectButton->setEnabled(false);
    // The defaults themselves don't count as edits, so an untouched new cutter can be left without
    // a question.
    noteFormClean();
}

void ToolManagerDialog::noteChanged(const QString& id)
{
    if (!id.isEmpty() && !changedIds.contains(id))
        changedIds.append(id);
}

void ToolManagerDialog::warnSaveFailed()
{
    ui::Prompter::warning(this, tr("Tool Library"),
                          tr("Could not save the tool library to %1. The change stays in the open library but is "
                             "not on disk.")
                              .arg(QDir::toNativeSeparators(writableToolLibraryPath())));
}

// Gives the warning itself, so callers may ignore the result unless they want to report success.
bool ToolManagerDialog::saveLibrary()
{
    const bool saved = ToolLibrary::instance().save(kLibraryFile);
    if (!saved)
        warnSaveFailed();
    return saved;
}

void ToolManagerDialog::onSaveTool()
{
    ToolLibrary& library = ToolLibrary::instance();
    if (isNewTool) {
        std::shared_ptr<Tool> tool = createTool(formType());
        writeForm(*tool, true);
        library.addTool(tool);
        saveLibrary();
        // These three lines must come before populateList. They let it find the new row by id and
        // let onToolSelected see a stored, unedited cutter, so the form is simply loaded again.
        isNewTool = false;
        currentToolId = tool->id;
        noteFormClean();
        populateList();
        return;
    }

    if (currentToolId.isEmpty())
        return;
    const std::shared_ptr<Tool> stored = library.getLibraryTool(currentToolId);
    if (!stored)
        return;
    // The stored cutter may be in use elsewhere (a running generator, the
    // canvas): the edit goes into a copy that then takes its place.
    const ToolType type = formType();
    std::shared_ptr<Tool> edited;
    // The class of the object decides which fields it has, so another type needs a new object. It
    // takes over the old id, so whatever refers to the cutter by id still finds it, and the old
    // entry has to go before one with the same id is added.
    if (type != stored->type) {
        edited = createTool(type);
        edited->id = stored->id;
        writeForm(*edited, true);
        library.removeTool(stored->id);
        library.addTool(edited);
    } else {
        // Starting from a copy keeps any property the form has no field for.
        edited = copyTool(*stored);
        writeForm(*edited, true);
        library.replaceTool(edited);
    }
    // A change that leaves the cutting geometry the same, as judged by sameCuttingGeometry, is
    // saved but not reported to the dialog's owner.
    if (!sameCuttingGeometry(*stored, *edited))
        noteChanged(edited->id);
    preview->setTool(edited);

    // By id: saving on the way to another row runs after the tree moved on.
    if (QTreeWidgetItem* row = rowOf(edited->id))
        row->setText(0, QStringLiteral("T%1: %2 (D%3)").arg(edited->number).arg(edited->name, shortest(edited->diameter)));
    // Done before writing to disk: the open library already has the edit, so a failed write must
    // not make the form look unsaved.
    noteFormClean();
    saveLibrary();
}

// Works on the current row of the tree, not on the cutter in the form, so the two are compared by
// id further down.
void ToolManagerDialog::onRemoveTool()
{
    QTreeWidgetItem* row = tree->currentItem();
    const QString id = row ? row->data(0, Qt::UserRole).toString() : QString();
    if (id.isEmpty())
        return;
    ToolLibrary& library = ToolLibrary::instance();
    // Fetched before the removal, both for the name in the question and to know afterwards whether
    // there was a cutter to report.
    const std::shared_ptr<Tool> tool = library.getLibraryTool(id);
    const QString name = tool ? tool->name : tr("selected tool");
    if (ui::Prompter::question(this, tr("Remove Tool"),
                               tr("Are you sure you want to delete '%1' from the library?").arg(name),
                               QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    library.removeTool(id);
    if (tool)
        noteChanged(id);
    saveLibrary();
    // Unsaved edits of the removed cutter go with it: showEmpty leaves the form page and clears
    // the id, so nothing asks about them later.
    if (id == currentToolId) {
        preview->setTool(nullptr);
        showEmpty();
    }
    // If the removed cutter was the last one, populateList finds the library empty and fills it
    // with the default catalogue.
    populateList();
}

void ToolManagerDialog::onRestoreDefault()
{
    if (ui::Prompter::question(this, tr("Restore Default Catalog"),
                               tr("Restore the full default Global Tool Library (151 tools)? Any customized library "
                                  "will be refreshed to default."),
                               QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    ToolLibrary& library = ToolLibrary::instance();
    // The question said the library goes back whole: form edits go with it.
    noteFormClean();
    // A copy of the list, whose shared pointers keep the old cutters alive for the comparison
    // after the reset.
    const QList<std::shared_ptr<Tool>> before = library.getTools();
    const bool saved = library.resetToDefaultCatalog();
    // Compares pointers, not contents: a library rebuilt with equal cutters still counts as
    // replaced. When it comes out false nothing was exchanged, so no ids are noted.
    const bool replaced = library.getTools() != before;
    if (replaced) {
        for (const std::shared_ptr<Tool>& old : before) {
            if (!old)
                continue;
            const std::shared_ptr<Tool> now = library.getLibraryTool(old->id);
            // Reports cutters whose id is gone and those whose id now stands for another geometry.
            // A cutter that comes back with the same geometry is not reported.
            if (!now || !sameCuttingGeometry(*old, *now))
                noteChanged(old->id);
        }
    }
    populateList();
    // Three outcomes: written to disk, replaced in memory but not written, or not replaced at all.
    // The last one passes without a message.
    if (saved) {
        ui::Prompter::information(this, tr("Default Library Restored"),
                                  tr("Global Tool Library has been restored with all 151 default tools!"),
                                  QMessageBox::Ok);
    } else if (replaced) {
        warnSaveFailed();
    }
}

// The id test comes first, so a new cutter without an id can't be selected. After Discard the
// dialog still accepts, and the id then stands for the cutter as the library has it.
void ToolManagerDialog::onSelectTool()
{
    if (currentToolId.isEmpty() || !settleEdits())
        return;
    selectedToolId = currentToolId;
    accept();
}

void ToolManagerDialog::onAddLibrary()
{
    const QString path = ui::Prompter::getOpenFileName(this, tr("Import Tool Library"), QString(),
                                                       tr("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;

    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        ui::Prompter::warning(this, tr("Error"), tr("Cannot open file."));
        return;
    }
    const QString tooLarge = tr("The file is too large for a tool library (more than 8 MB).");
    if (file.size() > kMaxToolCsvBytes) {
        ui::Prompter::warning(this, tr("Error"), tooLarge);
        return;
    }
    // The size test above is a first check. Asking for one byte past the limit catches a file that
    // has grown since: exactly the limit is accepted, one byte more is refused. It also caps the
    // memory used.
    const QByteArray data = file.read(kMaxToolCsvBytes + 1);
    if (data.size() > kMaxToolCsvBytes) {
        ui::Prompter::warning(this, tr("Error"), tooLarge);
        return;
    }
    file.close();

    // The whole file is parsed before the library is touched. The cutters are then added one by
    // one and saved once at the end.
    const ToolCsvResult read = readToolCsv(data);
    ToolLibrary& library = ToolLibrary::instance();
    for (const std::shared_ptr<Tool>& tool : read.tools)
        library.addTool(tool);
    // After a failed write the user has already been warned, so the success message and the
    // refused rows are left out. The skipped types are still reported below.
    if (saveLibrary()) {
        const QString processed = tr("Successfully processed %1 tools from the CSV library!").arg(read.tools.size());
        if (read.refused.isEmpty()) {
            ui::Prompter::information(this, tr("Library Imported"), processed);
        } else {
            // The count covers all refused rows, but at most 20 are listed to keep the box on the
            // screen: 35 refused rows show the number 35 and the first 20 lines.
            ui::Prompter::warning(this, tr("Library Imported"),
                                  processed + tr("\nRows refused for a size that is not positive or not finite: %1\n%2")
                                                  .arg(read.refused.size())
                                                  .arg(read.refused.mid(0, 20).join(QLatin1Char('\n'))));
        }
    }
    if (!read.skipped.isEmpty()) {
        ui::Prompter::warning(this, tr("Unsupported catalog cutters"),
                              tr("Skipped %1 unknown cutter types. No end-mill substitutions were made. Use supported "
                                 "types or explicit JSON cutting profiles.\n%2")
                                  .arg(read.skipped.size())
                                  .arg(read.skipped.mid(0, 20).join(QLatin1Char('\n'))));
    }
    // The cutter shown before is chosen again, and unsaved edits to it stay in the form.
    populateList();
}

void ToolManagerDialog::onDownloadTemplate()
{
    const QString path = ui::Prompter::getSaveFileName(this, tr("Save Tool Library Template"),
                                                       QStringLiteral("Tool_Library_Template.csv"),
                                                       tr("CSV Files (*.csv)"));
    if (path.isEmpty())
        return;
    // Through a temporary file: a failed write leaves an earlier file whole.
    const QByteArray text = toolCsvTemplate();
    QSaveFile file(path);
    // Stops at the first step that fails, and a short write counts as a failure. The chosen file
    // is replaced only by commit; without it the temporary file is dropped when the object goes
    // out of scope.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!written) {
        ui::Prompter::warning(this, tr("Error"), tr("Cannot create file."));
        return;
    }
    ui::Prompter::information(this, tr("Template Downloaded"), tr("Template CSV file has been saved successfully!"));
}

} // namespace cam

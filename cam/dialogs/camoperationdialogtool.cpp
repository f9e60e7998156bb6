// The Tool page: the operation's cutter list, the chosen cutter's settings
// (copy-on-write into the project), the library and the tool manager.

#include "cam/dialogs/camoperationdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cam/dialogs/camoperationdialoghelpers.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/dialogs/operationdialogcanvas.h"
#include "cam/generation2d/mill2dheights.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "cam/model/toolusage.h"
#include "cam/panels/toolmanagerdialog.h"
#include "document/document.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace cam {

using namespace dialoghelpers;
using namespace dialogwidgets;

// The pointer is borrowed from the canvas and is null without a canvas. Callers treat null as
// having no project and fall back to ownTools.
core::CadCamDocument* CamOperationDialog::document() const
{
    if (!canvas)
        return nullptr;
    return canvas->getDocument().get();
}

// Returns the live list, not a copy: replaceProjectTool swaps pointers through this reference.
// Code that may add tools while looping has to copy the list first, as refreshLocalToolList does.
std::vector<std::shared_ptr<Tool>>& CamOperationDialog::toolSource()
{
    if (core::CadCamDocument* doc = document())
        return doc->getDocumentTools();
    return ownTools;
}

bool CamOperationDialog::isProjectTool(const QString& id)
{
    for (const std::shared_ptr<Tool>& tool : toolSource()) {
        if (tool && tool->id == id)
            return true;
    }
    return false;
}

void CamOperationDialog::addProjectTool(const std::shared_ptr<Tool>& tool)
{
    if (core::CadCamDocument* doc = document())
        doc->addDocumentTool(tool);
    else
        ownTools.push_back(tool);
}

// Swaps in an edited copy with the same id. A committed change goes through the document and marks
// it modified. An uncommitted one, such as a repaired tool number, only replaces the pointer in
// the list, so merely showing the page does not flag the project as changed. Without a document
// both ways end in ownTools.
void CamOperationDialog::replaceProjectTool(const std::shared_ptr<Tool>& copy, bool committed)
{
    // Worker threads may be reading the old object through the library, so a
    // project tool is never changed in place: the copy takes its slot.
    core::CadCamDocument* doc = document();
    if (committed && doc) {
        doc->addDocumentTool(copy);
        doc->setModified(true);
    } else {
        for (std::shared_ptr<Tool>& tool : toolSource()) {
            if (tool && tool->id == copy->id) {
                tool = copy;
                break;
            }
        }
    }
    ToolLibrary::instance().registerActiveTool(copy);
}

// One above the highest number in use, so gaps are not filled: tools 1, 2 and 5 give 6, and an
// empty list gives 1.
int CamOperationDialog::nextToolNumber()
{
    int number = 1;
    for (const std::shared_ptr<Tool>& tool : toolSource()) {
        if (tool && tool->number >= number)
            number = tool->number + 1;
    }
    return number;
}

// The early return matters: showing a row calls this even when the operation already uses that
// tool, and without the check opening the dialog would mark a valid toolpath stale.
void CamOperationDialog::setOperationToolId(const QString& id)
{
    if (!operation || operation->toolId == id)
        return;
    operation->toolId = id;
    // Another cutter makes the stored toolpath stale.
    operation->isDirty = true;
}

// The id sits in the user data of column 0, where refreshLocalToolList puts it. An empty string
// means that no valid row is current.
QString CamOperationDialog::currentRowToolId() const
{
    if (!toolTable)
        return QString();
    const int row = toolTable->currentRow();
    if (row < 0 || row >= toolTable->rowCount())
        return QString();
    const QTableWidgetItem* item = toolTable->item(row, 0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

std::shared_ptr<Tool> CamOperationDialog::chosenTool() const
{
    const QString rowId = currentRowToolId();
    return getActiveOrLibraryTool(!rowId.isEmpty() ? rowId : operation ? operation->toolId : QString());
}

// Searches the document, then ownTools, then the library, so an edited project tool hides a
// library tool with the same id. The result can therefore be a library tool, and code that wants
// to change it has to ask isProjectTool first.
std::shared_ptr<Tool> CamOperationDialog::getActiveOrLibraryTool(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    if (core::CadCamDocument* doc = document()) {
        if (std::shared_ptr<Tool> tool = doc->getDocumentTool(id))
            return tool;
    }
    for (const std::shared_ptr<Tool>& tool : ownTools) {
        if (tool && tool->id == id)
            return tool;
    }
    return ToolLibrary::instance().getTool(id);
}

// Builds the page in a fixed order: all widgets, then their connections, then the tool list, and
// last the selection of a row. connectToolSettings needs the fields of setupDynamicToolWidgets,
// and refreshLocalToolList writes to the settings fields when the list is empty.
void CamOperationDialog::setupToolPage()
{
    toolPage = new QWidget(this);
    auto* layout = new QVBoxLayout(toolPage);
    // For this type the page scrolls: layout is pointed at the scrolled content, so the code below
    // fills either place unchanged.
    if (operation && operation->type == OperationType::ContourArea) {
        auto* scroll = new QScrollArea(toolPage);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget(scroll);
        scroll->setWidget(content);
        layout->addWidget(scroll);
        layout = new QVBoxLayout(content);
    }

    auto* nameRow = new QHBoxLayout();
    auto* nameLabel = new QLabel(QStringLiteral("Operation Name:"), toolPage);
    nameLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px;"));
    operationNameEdit = new QLineEdit(operation ? operation->name : QString(), toolPage);
    operationNameEdit->setStyleSheet(QStringLiteral("background: #0f172a; border: 1px solid #334155; "
                                                    "border-radius: 4px; padding: 5px; color: #f8fafc; "
                                                    "font-weight: bold;"));
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(operationNameEdit);
    layout->addLayout(nameRow);

    forceToolChangeCheck = new QCheckBox(QStringLiteral("Force Tool Change After This Operation"), toolPage);
    forceToolChangeCheck->setChecked(operation && operation->forceToolChange);
    forceToolChangeCheck->setToolTip(QStringLiteral(
        "After this operation, use the normal home / M01 / tool-change sequence before the next operation, even "
        "with the same tool. If no operation follows, end the program normally."));
    layout->addWidget(forceToolChangeCheck);
    programStopCheck = new QCheckBox(QStringLiteral("Program Stop After Operation (M00)"), toolPage);
    programStopCheck->setChecked(operation && operation->programStopBefore);
    programStopCheck->setToolTip(QStringLiteral("After this operation, stop at a safe position. If another "
                                                "operation follows, output M01 then M00 before its tool call."));
    layout->addWidget(programStopCheck);

    auto* listRow = new QHBoxLayout();
    auto* listLabel = new QLabel(QStringLiteral("Active Tool List (Part Tools):"), toolPage);
    listLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px; color: #38bdf8;"));
    toolLibraryButton = new QPushButton(QStringLiteral("Select Tool from Library..."), toolPage);
    toolLibraryButton->setStyleSheet(QStringLiteral("background: #0284c7; color: white; font-weight: bold; "
                                                    "padding: 6px 14px; border-radius: 4px; border: none;"));
    toolLibraryButton->setCursor(Qt::PointingHandCursor);
    listRow->addWidget(listLabel);
    listRow->addStretch();
    listRow->addWidget(toolLibraryButton);
    layout->addLayout(listRow);
    connect(toolLibraryButton, &QPushButton::clicked, this, &CamOperationDialog::openToolLibrary);

    // The column order is a contract: column 0 carries the tool id, and storeToolSettings writes
    // the rates to columns 3 to 5 by number.
    toolTable = new QTableWidget(0, 6, toolPage);
    toolTable->setHorizontalHeaderLabels({QStringLiteral("Tool #"), QStringLiteral("Name"),
                                          QStringLiteral("Diameter"), QStringLiteral("Feed Rate"),
                                          QStringLiteral("Plunge Rate"), QStringLiteral("Spindle Speed")});
    toolTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    toolTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    toolTable->setSelectionMode(QAbstractItemView::SingleSelection);
    toolTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // However tall the settings below grow, a few tools stay in sight.
    constexpr int visibleRows = 3;
    // Header, three rows and both frame edges: with a 25 pixel header, 30 pixel rows and a 1 pixel
    // frame this gives 25 + 90 + 2 = 117.
    toolTable->setMinimumHeight(toolTable->horizontalHeader()->sizeHint().height() +
                                visibleRows * toolTable->verticalHeader()->defaultSectionSize() +
                                2 * toolTable->frameWidth());
    layout->addWidget(toolTable);
    // Selecting a row is how a cutter is assigned, because updateToolSettingsArea also writes the
    // operation's toolId. Code that changes the table without meaning a choice must block signals.
    connect(toolTable, &QTableWidget::itemSelectionChanged, this,
            [this] { updateToolSettingsArea(toolTable->currentRow()); });
    connect(toolTable, &QTableWidget::customContextMenuRequested, this,
            &CamOperationDialog::showToolManagerContext);

    toolSettingsGroup = new QGroupBox(QStringLiteral("Tool Settings"), toolPage);
    auto* settingsLayout = new QVBoxLayout(toolSettingsGroup);
    auto* forms = new QHBoxLayout();
    auto* left = new QFormLayout();
    auto* right = new QFormLayout();
    toolNameEdit = new QLineEdit(toolSettingsGroup);
    // Name and diameter are for display: storeToolSettings does not copy them back.
    toolNameEdit->setReadOnly(true);
    toolDiameterSpin = doubleField(0.0, 1000.0, 1.0, QStringLiteral(" mm"), toolSettingsGroup);
    toolDiameterSpin->setReadOnly(true);
    toolNumberSpin = integerField(1, 999, toolSettingsGroup);
    lengthOffsetSpin = integerField(1, 999, toolSettingsGroup);
    diameterOffsetSpin = integerField(1, 999, toolSettingsGroup);
    feedRateSpin = doubleField(0.0, 50000.0, 1.0, QStringLiteral(" mm/min"), toolSettingsGroup);
    plungeRateSpin = doubleField(0.0, 50000.0, 1.0, QStringLiteral(" mm/min"), toolSettingsGroup);
    spindleSpeedSpin = doubleField(0.0, 100000.0, 1.0, QStringLiteral(" RPM"), toolSettingsGroup);
    left->addRow(QStringLiteral("Tool Name:"), toolNameEdit);
    left->addRow(QStringLiteral("Tool Diameter:"), toolDiameterSpin);
    left->addRow(QStringLiteral("Tool #:"), toolNumberSpin);
    left->addRow(QStringLiteral("Length Offset (H):"), lengthOffsetSpin);
    left->addRow(QStringLiteral("Diameter Offset (D):"), diameterOffsetSpin);
    right->addRow(QStringLiteral("Feed rate:"), feedRateSpin);
    right->addRow(QStringLiteral("Plunge rate:"), plungeRateSpin);
    right->addRow(QStringLiteral("Spindle speed:"), spindleSpeedSpin);
    forms->addLayout(left);
    forms->addLayout(right);
    settingsLayout->addLayout(forms);
    setupDynamicToolWidgets(toolSettingsGroup);
    layout->addWidget(toolSettingsGroup);
    addContourAreaHolderGroup(layout);

    connectToolSettings();
    refreshLocalToolList();

    if (!operation || toolTable->rowCount() == 0)
        return;
    if (!operation->toolId.isEmpty())
        loadToolToLocalList(operation->toolId);
    // A current row means the stored tool was found and selected. Z-level profile and contour area
    // operations get no automatic choice here and wait for the user.
    if (toolTable->currentRow() >= 0 || operation->type == OperationType::ZLevelProfile ||
        operation->type == OperationType::ContourArea)
        return;
    // The first listed cutter that can do the work: a drill heading the list
    // is never handed to a pocket.
    for (int row = 0; row < toolTable->rowCount(); ++row) {
        const QTableWidgetItem* item = toolTable->item(row, 0);
        const std::shared_ptr<Tool> tool =
            item ? getActiveOrLibraryTool(item->data(Qt::UserRole).toString()) : nullptr;
        if (tool && cutterSuitsOperation(*operation, *tool)) {
            toolTable->selectRow(row);
            updateToolSettingsArea(row);
            return;
        }
    }
}

// Makes one form page per group of tool types. updateToolSettingsArea uses a ToolPage value
// directly as the stack index, so the newPage calls must stay in the order of that enum, and a new
// page needs its place in both. The settings group must already have a layout, because the last
// lines add to it.
void CamOperationDialog::setupDynamicToolWidgets(QGroupBox* settingsGroup)
{
    toolTypeGroup = new QGroupBox(QStringLiteral("Tool Type Specific Parameters"), settingsGroup);
    auto* groupLayout = new QVBoxLayout(toolTypeGroup);
    toolTypeStack = new QStackedWidget(toolTypeGroup);
    groupLayout->addWidget(toolTypeStack);

    auto newPage = [this]() {
        auto* page = new QWidget(toolTypeStack);
        auto* form = new QFormLayout(page);
        toolTypeStack->addWidget(page);
        return std::make_pair(page, form);
    };
    const QString mm = QStringLiteral(" mm");
    const QString deg = QStringLiteral(" ") + QChar(0x00B0);

    newPage(); // tools without extra geometry

    auto [threadPage, threadForm] = newPage();
    threadMillPitchSpin = doubleField(0.1, 20.0, 0.25, mm, threadPage);
    threadMillTeethSpin = integerField(1, 50, threadPage);
    profileAngleCombo = new QComboBox(threadPage);
    // storeToolSettings goes by position, 1 for 55 degrees and anything else for 60, so a
    // reordered or longer list means changing it and updateToolSettingsArea as well.
    profileAngleCombo->addItem(QStringLiteral("60") + QChar(0x00B0) + QStringLiteral(" (Metric / UN / NPT)"), 60.0);
    profileAngleCombo->addItem(QStringLiteral("55") + QChar(0x00B0) + QStringLiteral(" (BSW / BSPT)"), 55.0);
    threadMillSizeEdit = new QLineEdit(threadPage);
    threadForm->addRow(QStringLiteral("Thread Pitch:"), threadMillPitchSpin);
    threadForm->addRow(QStringLiteral("Number of Teeth:"), threadMillTeethSpin);
    threadForm->addRow(QStringLiteral("Profile Angle:"), profileAngleCombo);
    threadForm->addRow(QStringLiteral("Thread Size:"), threadMillSizeEdit);

    auto [tapPage, tapForm] = newPage();
    tapPitchSpin = doubleField(0.1, 20.0, 0.25, mm, tapPage);
    tapSizeEdit = new QLineEdit(tapPage);
    tapForm->addRow(QStringLiteral("Thread Pitch:"), tapPitchSpin);
    tapForm->addRow(QStringLiteral("Thread Size:"), tapSizeEdit);

    auto [bullPage, bullForm] = newPage();
    cornerRadiusSpin = doubleField(0.0, 50.0, 0.1, mm, bullPage);
    bullForm->addRow(QStringLiteral("Corner Radius (R):"), cornerRadiusSpin);

    auto [chamferPage, chamferForm] = newPage();
    chamferAngleSpin = doubleField(10.0, 180.0, 5.0, deg, chamferPage);
    chamferTipSpin = doubleField(0.0, 50.0, 0.1, mm, chamferPage);
    chamferForm->addRow(QStringLiteral("Included Angle:"), chamferAngleSpin);
    chamferForm->addRow(QStringLiteral("Tip Diameter:"), chamferTipSpin);

    auto [drillPage, drillForm] = newPage();
    drillTipAngleSpin = doubleField(30.0, 180.0, 1.0, deg, drillPage);
    drillForm->addRow(QStringLiteral("Tip Angle:"), drillTipAngleSpin);

    auto [engravingPage, engravingForm] = newPage();
    engravingAngleSpin = doubleField(5.0, 180.0, 5.0, deg, engravingPage);
    engravingTipSpin = doubleField(0.0, 10.0, 0.05, mm, engravingPage);
    engravingForm->addRow(QStringLiteral("Included Angle:"), engravingAngleSpin);
    engravingForm->addRow(QStringLiteral("Tip Flat Diameter:"), engravingTipSpin);

    auto [facePage, faceForm] = newPage();
    faceMillLeadSpin = doubleField(0.0, 90.0, 5.0, deg, facePage);
    faceMillBodySpin = doubleField(1.0, 500.0, 5.0, mm, facePage);
    faceForm->addRow(QStringLiteral("Lead Angle:"), faceMillLeadSpin);
    faceForm->addRow(QStringLiteral("Body Diameter:"), faceMillBodySpin);

    auto [slotPage, slotForm] = newPage();
    slotWidthSpin = doubleField(0.1, 100.0, 0.5, mm, slotPage);
    slotNeckSpin = doubleField(0.1, 100.0, 0.5, mm, slotPage);
    slotForm->addRow(QStringLiteral("Cutter Width:"), slotWidthSpin);
    slotForm->addRow(QStringLiteral("Neck Diameter:"), slotNeckSpin);

    // The stack takes the height of the page shown, not of its tallest page,
    // so the tool list above keeps the room it is given.
    auto fitShownPage = [this](int shown) {
        for (int i = 0; i < toolTypeStack->count(); ++i)
            toolTypeStack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                                    i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    };
    // Called once by hand: the first page became current when it was added, before the connection
    // below existed.
    fitShownPage(toolTypeStack->currentIndex());
    connect(toolTypeStack, &QStackedWidget::currentChanged, this, fitShownPage);

    settingsGroup->layout()->addWidget(toolTypeGroup);
    toolTypeGroup->hide();
}

// From here on, an edit in the tool settings goes through storeToolSettings straight into the
// project tool. The flag splits the fields: geometry changes make toolpaths stale, while offsets,
// rates and thread size texts do not mark any operation.
void CamOperationDialog::connectToolSettings()
{
    auto store = [this](bool cutterGeometry) {
        return [this, cutterGeometry] {
            guarded(this, QStringLiteral("Tool Settings"), [this, cutterGeometry] { storeToolSettings(cutterGeometry); });
        };
    };
    using Double = ui::CalculatorDoubleSpinBox;
    using Integer = ui::CalculatorSpinBox;
    // The number has its own slot because the offsets may have to move with it before anything is
    // stored.
    connect(toolNumberSpin, qOverload<int>(&Integer::valueChanged), this, [this](int value) {
        guarded(this, QStringLiteral("Tool Settings"), [this, value] { followOffsets(value); });
    });
    connect(lengthOffsetSpin, qOverload<int>(&Integer::valueChanged), this, store(false));
    connect(diameterOffsetSpin, qOverload<int>(&Integer::valueChanged), this, store(false));
    for (Double* field : {feedRateSpin, plungeRateSpin, spindleSpeedSpin})
        connect(field, qOverload<double>(&Double::valueChanged), this, store(false));
    for (Double* field : {threadMillPitchSpin, tapPitchSpin, cornerRadiusSpin, chamferAngleSpin, chamferTipSpin,
                          drillTipAngleSpin, engravingAngleSpin, engravingTipSpin, faceMillLeadSpin,
                          faceMillBodySpin, slotWidthSpin, slotNeckSpin})
        connect(field, qOverload<double>(&Double::valueChanged), this, store(true));
    connect(threadMillTeethSpin, qOverload<int>(&Integer::valueChanged), this, store(true));
    connect(profileAngleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, store(true));
    connect(threadMillSizeEdit, &QLineEdit::textChanged, this, store(false));
    connect(tapSizeEdit, &QLineEdit::textChanged, this, store(false));
}

// Rebuilds the table from the project's tools, adopting the operation's library tool and repairing
// numbers below 1 on the way. It ends with no row selected, so a caller that wants one calls
// loadToolToLocalList next.
void CamOperationDialog::refreshLocalToolList()
{
    if (!toolTable)
        return;
    {
        // Removing the selected row changes the selection, which would run updateToolSettingsArea
        // in the middle of the rebuild.
        const bool blocked = toolTable->blockSignals(true);
        toolTable->setRowCount(0);
        toolTable->blockSignals(blocked);
    }
    // A copy, since addProjectTool and replaceProjectTool change the real list while this method
    // works on it.
    std::vector<std::shared_ptr<Tool>> tools = toolSource();

    // An operation can name a tool that only the library has. It is then copied into the project,
    // and its id is left as it is so that toolId still matches. Contour area operations are left
    // out.
    if (operation && !operation->toolId.isEmpty() && operation->type != OperationType::ContourArea) {
        const bool listed = std::any_of(tools.begin(), tools.end(), [this](const std::shared_ptr<Tool>& tool) {
            return tool && tool->id == operation->toolId;
        });
        if (!listed) {
            if (const std::shared_ptr<Tool> known = ToolLibrary::instance().getTool(operation->toolId)) {
                // Adopted like a library pick: a number no project tool has.
                const std::shared_ptr<Tool> adopted = copyTool(*known);
                const int number = nextToolNumber();
                adopted->number = number;
                adopted->lengthOffset = number;
                adopted->diameterOffset = number;
                addProjectTool(adopted);
                tools.push_back(adopted);
            }
        }
    }

    const bool blocked = toolTable->blockSignals(true);
    int row = 0;
    for (std::shared_ptr<Tool> tool : tools) {
        if (!tool)
            continue;
        // The number fields start at 1, so smaller values are repaired. A tool with number 0,
        // length offset 7 and diameter offset 0 in the third row becomes number 3 with offsets 7
        // and 3.
        if (tool->number < 1 || tool->lengthOffset < 1 || tool->diameterOffset < 1) {
            const std::shared_ptr<Tool> corrected = copyTool(*tool);
            if (corrected->number < 1)
                corrected->number = row + 1;
            if (corrected->lengthOffset < 1)
                corrected->lengthOffset = corrected->number;
            if (corrected->diameterOffset < 1)
                corrected->diameterOffset = corrected->number;
            replaceProjectTool(corrected, false);
            tool = corrected;
        }
        toolTable->insertRow(row);
        auto* first = new QTableWidgetItem(QString::number(tool->number));
        first->setData(Qt::UserRole, tool->id);
        toolTable->setItem(row, 0, first);
        toolTable->setItem(row, 1, new QTableWidgetItem(tool->name));
        toolTable->setItem(row, 2, new QTableWidgetItem(numberText(tool->diameter)));
        toolTable->setItem(row, 3, new QTableWidgetItem(numberText(tool->feedRate)));
        toolTable->setItem(row, 4, new QTableWidgetItem(numberText(tool->plungeRate)));
        toolTable->setItem(row, 5, new QTableWidgetItem(numberText(tool->spindleSpeed)));
        ToolLibrary::instance().registerActiveTool(tool);
        ++row;
    }
    // Clears both the current cell and the selection while signals are still off, so the operation
    // keeps its tool.
    toolTable->setCurrentItem(nullptr);
    toolTable->clearSelection();
    toolTable->blockSignals(blocked);

    if (toolTable->rowCount() == 0)
        clearToolSettingsArea();
}

// Every field is set quietly, because a normal change would run storeToolSettings. The number
// fields go to 1, the lowest value they accept.
void CamOperationDialog::clearToolSettingsArea()
{
    setTextQuietly(toolNameEdit, QString());
    setQuietly(toolDiameterSpin, 0.0);
    setQuietly(toolNumberSpin, 1);
    setQuietly(lengthOffsetSpin, 1);
    setQuietly(diameterOffsetSpin, 1);
    setQuietly(feedRateSpin, 0.0);
    setQuietly(plungeRateSpin, 0.0);
    setQuietly(spindleSpeedSpin, 0.0);
    if (toolTypeGroup)
        toolTypeGroup->hide();
}

// Selects the row that holds the tool and adds nothing to the list; an id that is not listed
// changes nothing.
void CamOperationDialog::loadToolToLocalList(const QString& toolId)
{
    guarded(this, QStringLiteral("Tool"), [this, toolId] {
        if (!toolTable)
            return;
        for (int row = 0; row < toolTable->rowCount(); ++row) {
            const QTableWidgetItem* item = toolTable->item(row, 0);
            if (item && item->data(Qt::UserRole).toString() == toolId) {
                toolTable->selectRow(row);
                // selectRow sends no signal when the row is already selected, so the fields are
                // refreshed directly. After a real change this is a second pass, in which
                // setOperationToolId ignores the equal id.
                updateToolSettingsArea(row);
                return;
            }
        }
    });
}

// Makes the row's cutter the operation's tool and shows its settings. It runs from the table's
// selection signal and directly from code that selects a row. An invalid row or an unknown tool
// leaves the fields as they are.
void CamOperationDialog::updateToolSettingsArea(int row)
{
    guarded(this, QStringLiteral("Tool"), [this, row] {
        if (!toolTable || !operation)
            return;
        // A row can be current without being selected; for this type only a real selection may
        // assign a cutter.
        if (operation->type == OperationType::ContourArea && toolTable->selectedItems().isEmpty())
            return;
        if (row < 0 || row >= toolTable->rowCount() || !toolTable->item(row, 0))
            return;
        std::shared_ptr<Tool> tool = getActiveOrLibraryTool(toolTable->item(row, 0)->data(Qt::UserRole).toString());
        if (!tool)
            return;
        showContourAreaCutter(*tool);

        setOperationToolId(tool->id);

        const int number = tool->number >= 1 ? tool->number : row + 1;
        if (tool->number != number || tool->lengthOffset < 1 || tool->diameterOffset < 1) {
            const std::shared_ptr<Tool> corrected = copyTool(*tool);
            corrected->number = number;
            if (corrected->lengthOffset < 1)
                corrected->lengthOffset = number;
            if (corrected->diameterOffset < 1)
                corrected->diameterOffset = number;
            // A tool found only in the library is shown but not replaced, since replaceProjectTool
            // works on project tools.
            if (isProjectTool(corrected->id)) {
                replaceProjectTool(corrected, false);
                tool = corrected;
            }
        }

        // Quiet setters are essential from here on. With signals, the first changed field would
        // run storeToolSettings while the others still show the previous cutter, and those values
        // would be written into this one.
        setQuietly(toolNumberSpin, number);
        setTextQuietly(toolNameEdit, tool->name);
        setQuietly(toolDiameterSpin, tool->diameter);
        setQuietly(lengthOffsetSpin, tool->lengthOffset);
        setQuietly(diameterOffsetSpin, tool->diameterOffset);
        setQuietly(feedRateSpin, tool->feedRate);
        // Without a plunge rate half the feed is shown, 400 for a feed of 800. The tool itself
        // gets that number only when the next edit stores all fields.
        setQuietly(plungeRateSpin, tool->plungeRate > 0.0 ? tool->plungeRate : tool->feedRate * 0.5);
        setQuietly(spindleSpeedSpin, tool->spindleSpeed);

        // The static casts below rely on toolPageFor naming a page only for a tool of the matching
        // class, so a new case must keep the two in step.
        const ToolPage page = toolPageFor(*tool);
        toolTypeStack->setCurrentIndex(page);
        toolTypeGroup->setVisible(page != NoPage);
        switch (page) {
        case ThreadMillPage: {
            const auto& mill = static_cast<const ThreadMill&>(*tool);
            setQuietly(threadMillPitchSpin, mill.pitch);
            setQuietly(threadMillTeethSpin, mill.numberOfTeeth < 1 ? 3 : mill.numberOfTeeth);
            const bool blocked = profileAngleCombo->blockSignals(true);
            // Anything closer than one degree to 55 counts as 55: 54.5 selects it, while 56 falls
            // to the 60 degree entry, as does any other angle.
            profileAngleCombo->setCurrentIndex(std::abs(mill.profileAngle - 55.0) < 1.0 ? 1 : 0);
            profileAngleCombo->blockSignals(blocked);
            setTextQuietly(threadMillSizeEdit, mill.threadSize);
            break;
        }
        case TapPage: {
            const auto& tap = static_cast<const Tap&>(*tool);
            setQuietly(tapPitchSpin, tap.pitch);
            setTextQuietly(tapSizeEdit, tap.threadSize);
            break;
        }
        case BullNosePage: setQuietly(cornerRadiusSpin, static_cast<const BullNoseMill&>(*tool).cornerRadius); break;
        case ChamferPage: {
            const auto& chamfer = static_cast<const ChamferMill&>(*tool);
            setQuietly(chamferAngleSpin, chamfer.includedAngle);
            setQuietly(chamferTipSpin, chamfer.tipDiameter);
            break;
        }
        case DrillPage: setQuietly(drillTipAngleSpin, static_cast<const Drill&>(*tool).tipAngle); break;
        case EngravingPage: {
            const auto& engraving = static_cast<const EngravingTool&>(*tool);
            setQuietly(engravingAngleSpin, engraving.includedAngle);
            setQuietly(engravingTipSpin, engraving.tipDiameter);
            break;
        }
        case FaceMillPage: {
            const auto& face = static_cast<const FaceMill&>(*tool);
            setQuietly(faceMillLeadSpin, face.leadAngle);
            setQuietly(faceMillBodySpin, face.bodyDiameter);
            break;
        }
        case SlotMillPage: {
            const auto& slot = static_cast<const SlotMill&>(*tool);
            setQuietly(slotWidthSpin, slot.cutterWidth);
            setQuietly(slotNeckSpin, slot.neckDiameter);
            break;
        }
        case NoPage: break;
        }
    });
}

// Moves offsets that equalled the old tool number along with the new one. Changing tool 3 with
// offsets 3 and 13 to 4 gives 4 and 13, so an offset that was set apart stays. The old number is
// read from the stored tool, which is why storing comes last.
void CamOperationDialog::followOffsets(int number)
{
    if (operation) {
        if (const std::shared_ptr<Tool> tool = getActiveOrLibraryTool(operation->toolId)) {
            if (lengthOffsetSpin && lengthOffsetSpin->value() == tool->number)
                setQuietly(lengthOffsetSpin, number);
            if (diameterOffsetSpin && diameterOffsetSpin->value() == tool->number)
                setQuietly(diameterOffsetSpin, number);
        }
    }
    storeToolSettings(false);
}

// Writes the settings fields into a fresh copy of the current row's tool, updates the row and puts
// the copy in the tool's place. It runs on each field change, so every step of a spin box produces
// a new tool object.
void CamOperationDialog::storeToolSettings(bool cutterGeometry)
{
    if (!toolTable)
        return;
    const int row = toolTable->currentRow();
    if (row < 0 || row >= toolTable->rowCount())
        return;
    const QString id = currentRowToolId();
    const std::shared_ptr<Tool> tool = getActiveOrLibraryTool(id);
    // Only the project's own copy is edited, never a library tool.
    if (!tool || !isProjectTool(id))
        return;

    // The copy starts from the full tool, so values that are not written below, such as the name,
    // survive.
    const std::shared_ptr<Tool> edited = copyTool(*tool);
    edited->number = toolNumberSpin->value();
    edited->lengthOffset = lengthOffsetSpin->value();
    edited->diameterOffset = diameterOffsetSpin->value();
    edited->feedRate = feedRateSpin->value();
    edited->plungeRate = plungeRateSpin->value();
    edited->spindleSpeed = spindleSpeedSpin->value();

    // Only the page that belongs to the tool is read; the other pages may still hold numbers of an
    // earlier cutter.
    switch (toolPageFor(*edited)) {
    case ThreadMillPage: {
        auto& mill = static_cast<ThreadMill&>(*edited);
        mill.pitch = threadMillPitchSpin->value();
        mill.numberOfTeeth = threadMillTeethSpin->value();
        mill.profileAngle = profileAngleCombo->currentIndex() == 1 ? 55.0 : 60.0;
        mill.threadSize = threadMillSizeEdit->text().trimmed();
        // The operation's pitch row on the Cut Parameters page follows the thread mill. Only the
        // field changes here; the operation receives it through applyThreadSettings.
        setQuietly(threadPitchSpin, mill.pitch);
        break;
    }
    case TapPage: {
        auto& tap = static_cast<Tap&>(*edited);
        tap.pitch = tapPitchSpin->value();
        tap.threadSize = tapSizeEdit->text().trimmed();
        setQuietly(tappingPitchSpin, tap.pitch);
        break;
    }
    case BullNosePage: static_cast<BullNoseMill&>(*edited).cornerRadius = cornerRadiusSpin->value(); break;
    case ChamferPage: {
        auto& chamfer = static_cast<ChamferMill&>(*edited);
        chamfer.includedAngle = chamferAngleSpin->value();
        chamfer.tipDiameter = chamferTipSpin->value();
        break;
    }
    case DrillPage: static_cast<Drill&>(*edited).tipAngle = drillTipAngleSpin->value(); break;
    case EngravingPage: {
        auto& engraving = static_cast<EngravingTool&>(*edited);
        engraving.includedAngle = engravingAngleSpin->value();
        engraving.tipDiameter = engravingTipSpin->value();
        break;
    }
    case FaceMillPage: {
        auto& face = static_cast<FaceMill&>(*edited);
        face.leadAngle = faceMillLeadSpin->value();
        face.bodyDiameter = faceMillBodySpin->value();
        break;
    }
    case SlotMillPage: {
        auto& slot = static_cast<SlotMill&>(*edited);
        slot.cutterWidth = slotWidthSpin->value();
        slot.neckDiameter = slotNeckSpin->value();
        break;
    }
    case NoPage: break;
    }

    // The cells are changed in place. Calling refreshLocalToolList would drop the selection, and
    // the next edit would find no row to store to.
    if (QTableWidgetItem* item = toolTable->item(row, 0))
        item->setText(QString::number(edited->number));
    const std::pair<int, double> rates[] = {{3, edited->feedRate}, {4, edited->plungeRate}, {5, edited->spindleSpeed}};
    for (const auto& [column, value] : rates) {
        if (QTableWidgetItem* item = toolTable->item(row, column))
            item->setText(numberText(value));
    }

    replaceProjectTool(edited, true);
    if (core::CadCamDocument* doc = document())
        doc->setModified(true);
    // Without this, operations that share the cutter would keep toolpaths made for the old shape.
    if (cutterGeometry)
        markToolUsersDirty(edited->id);
}

// A tool can be shared, so every operation on the canvas that names it is marked. The dialog's own
// operation is handled first and separately, which covers it when there is no canvas or the canvas
// list does not hold it.
void CamOperationDialog::markToolUsersDirty(const QString& toolId)
{
    if (operation && operation->toolId == toolId)
        operation->isDirty = true;
    if (!canvas)
        return;
    for (const std::shared_ptr<Operation>& other : canvas->getCamOperations()) {
        if (other && other->toolId == toolId)
            other->isDirty = true;
    }
}

// Returns the first project tool that sameToolSettings accepts as equal to the library cutter, or
// null, which tells openToolLibrary to make a new copy.
static std::shared_ptr<Tool> unchangedCopyIn(const std::vector<std::shared_ptr<Tool>>& tools, const Tool& original)
{
    for (const std::shared_ptr<Tool>& tool : tools) {
        if (tool && sameToolSettings(*tool, original))
            return tool;
    }
    return nullptr;
}

// Operations that cut with a library cutter the manager changed must be
// regenerated.
static void markLibraryToolUsers(const std::shared_ptr<Operation>& operation, OperationDialogCanvas* canvas,
                                 const QStringList& changedIds)
{
    if (changedIds.isEmpty())
        return;
    std::vector<std::shared_ptr<Operation>> operations;
    if (canvas)
        operations = canvas->getCamOperations();
    // Looked up by pointer: an operation that is not on the canvas is included, and one already
    // there is not listed twice.
    if (operation && std::find(operations.begin(), operations.end(), operation) == operations.end())
        operations.push_back(operation);
    markOperationsUsingLibraryTools(operations, changedIds);
}

void CamOperationDialog::openToolLibrary()
{
    guarded(this, QStringLiteral("Select Tool from Library"), [this] {
        ToolManagerDialog library(true, this);
        const int result = library.exec();
        // Done before the result is checked, because library cutters may have been changed even
        // when the user cancels the pick.
        markLibraryToolUsers(operation, canvas, library.changedLibraryToolIds());
        if (result != QDialog::Accepted || library.getSelectedToolId().isEmpty())
            return;
        // The library's cutter, the one the user saw, even when a project
        // tool shares its id.
        const std::shared_ptr<Tool> picked = ToolLibrary::instance().getLibraryTool(library.getSelectedToolId());
        if (!picked)
            return;
        // A cutter already in the part as an unedited copy is that tool: a
        // second copy would only add a tool number and a tool change.
        std::shared_ptr<Tool> copy = unchangedCopyIn(toolSource(), *picked);
        if (!copy) {
            copy = copyTool(*picked);
            // A fresh id keeps the copy apart from the library cutter and from an edited copy of
            // the same cutter already in the project, since lookups and replacements go by id.
            copy->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const int number = nextToolNumber();
            copy->number = number;
            copy->lengthOffset = number;
            copy->diameterOffset = number;
            addProjectTool(copy);
            ToolLibrary::instance().registerActiveTool(copy);
        }
        // Has to precede refreshLocalToolList, which reads the operation's toolId and might
        // otherwise adopt the former tool from the library.
        setOperationToolId(copy->id);

        // Picking a cutter does not pass through storeToolSettings, so the matching pitch field is
        // set here.
        if (operation && operation->type == OperationType::Thread) {
            if (const auto* mill = dynamic_cast<const ThreadMill*>(copy.get()))
                setQuietly(threadPitchSpin, mill->pitch);
        }
        if (operation && operation->type == OperationType::Drill) {
            if (const auto* tap = dynamic_cast<const Tap*>(copy.get()))
                setQuietly(tappingPitchSpin, tap->pitch);
        }
        // The order matters: the rebuild leaves no selection, then the new row is selected and its
        // settings are shown.
        refreshLocalToolList();
        loadToolToLocalList(copy->id);
    });
}

// Opens the manager without taking a pick. The list is rebuilt afterwards with no row selected,
// and the operation keeps its tool.
void CamOperationDialog::openToolManager()
{
    ToolManagerDialog manager(false, this);
    manager.exec();
    markLibraryToolUsers(operation, canvas, manager.changedLibraryToolIds());
    refreshLocalToolList();
}

void CamOperationDialog::showToolManagerContext(const QPoint& pos)
{
    guarded(this, QStringLiteral("Tool"), [this, pos] {
        if (!toolTable)
            return;
        QMenu menu(this);
        QAction* pick = menu.addAction(QStringLiteral("Select tool from library..."));
        menu.addSeparator();
        QAction* manage = menu.addAction(QStringLiteral("Manage tools..."));
        // The position is relative to the table's viewport, as itemAt expects and as mapToGlobal
        // below assumes. Over empty space there is no item and the row is -1.
        const QTableWidgetItem* item = toolTable->itemAt(pos);
        const int row = item ? item->row() : -1;
        QAction* remove = nullptr;
        if (row >= 0) {
            menu.addSeparator();
            remove = menu.addAction(QStringLiteral("Delete tool from active list..."));
        }
        const QAction* chosen = menu.exec(toolTable->viewport()->mapToGlobal(pos));
        // Leaving here on a dismissed menu also keeps a null choice from matching the null remove
        // action in the last comparison.
        if (!chosen)
            return;
        if (chosen == pick)
            openToolLibrary();
        else if (chosen == manage)
            openToolManager();
        else if (chosen == remove)
            deleteToolFromActiveList(row);
    });
}

// Asks if other operations use the tool, removes it from the project and the registry, finds the
// operation another cutter and rebuilds the list. The checks and the question come before the
// first change, so answering No leaves everything as it was.
void CamOperationDialog::deleteToolFromActiveList(int row)
{
    if (!toolTable || row < 0 || row >= toolTable->rowCount() || !toolTable->item(row, 0))
        return;
    const QString id = toolTable->item(row, 0)->data(Qt::UserRole).toString();
    if (id.isEmpty())
        return;

    // Other operations that still name the tool would be left without a
    // cutter: ask first.
    std::vector<std::shared_ptr<Operation>> users;
    if (canvas) {
        for (const std::shared_ptr<Operation>& other : canvas->getCamOperations()) {
            // The dialog's own operation is skipped, since it gets a replacement below instead of
            // a warning. Comparing ids also skips a separate object that stands for the same
            // operation.
            if (other && other->toolId == id && (!operation || other->id != operation->id))
                users.push_back(other);
        }
    }
    if (!users.empty()) {
        const std::shared_ptr<Tool> tool = getActiveOrLibraryTool(id);
        QStringList names;
        for (const std::shared_ptr<Operation>& user : users)
            names << user->name;
        // The three values go into one arg call, which fills all places at once. Chained calls
        // would treat a text such as %2 inside a tool name as another place to fill. This form
        // takes strings, hence the conversion of the number.
        const QString text =
            QStringLiteral("T%1 %2 is used by: %3.\nDelete it from the project anyway? These operations will need "
                           "another cutter before they can be generated or posted.")
                .arg(QString::number(tool ? tool->number : 0), tool ? tool->name : QString(),
                     names.join(QStringLiteral(", ")));
        if (ui::Prompter::question(this, QStringLiteral("Delete tool from active list"), text,
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }

    if (core::CadCamDocument* doc = document()) {
        doc->removeDocumentTool(id);
    } else {
        const auto found = std::find_if(ownTools.begin(), ownTools.end(),
                                        [&id](const std::shared_ptr<Tool>& tool) { return tool && tool->id == id; });
        if (found != ownTools.end())
            ownTools.erase(found);
    }
    ToolLibrary::instance().unregisterActiveTool(id);

    // The id must not stay on the operation: refreshLocalToolList would adopt the tool again if
    // the library knows it. The first remaining tool that suits takes over; with none, or for
    // contour area, the id becomes empty. Either way setOperationToolId marks the operation dirty.
    if (operation && operation->toolId == id) {
        QString replacement;
        if (operation->type != OperationType::ContourArea) {
            for (const std::shared_ptr<Tool>& tool : toolSource()) {
                if (tool && tool->id != id && cutterSuitsOperation(*operation, *tool)) {
                    replacement = tool->id;
                    break;
                }
            }
        }
        setOperationToolId(replacement);
    }
    // These keep the id of the deleted tool and are marked so that their old toolpaths do not pass
    // as current.
    for (const std::shared_ptr<Operation>& user : users)
        user->isDirty = true;
    refreshLocalToolList();
}

} // namespace cam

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

using namespace dialogwidgets;

namespace {


QString windowTitleFor(OperationType type)
{
    switch (type) {
    case OperationType::Facing: return QStringLiteral("2D Toolpaths - Facing");
    case OperationType::Contour: return QStringLiteral("2D Toolpaths - Contour");
    case OperationType::Pocket: return QStringLiteral("2D Toolpaths - Pocketing");
    case OperationType::Drill: return QStringLiteral("Toolpaths - Drilling & Canned Cycles");
    case OperationType::TaperContour: return QStringLiteral("2.5D Toolpaths - Taper Contour");
    case OperationType::Thread: return QStringLiteral("Toolpaths - Thread Milling");
    case OperationType::Contour3D: return QStringLiteral("3D Toolpaths - 3D Wireframe Chamfer");
    case OperationType::Flowline: return QStringLiteral("3D Toolpaths - Surface Flowline");
    case OperationType::CavityMill: return QStringLiteral("3D Toolpaths - Cavity Mill (3D Roughing)");
    case OperationType::RestMill: return QStringLiteral("3D Toolpaths - Rest Milling (Secondary Roughing)");
    case OperationType::ZLevelProfile:
        return QStringLiteral("3D Toolpaths - Z-Level Profile (Steep Wall Finishing)");
    case OperationType::ContourArea:
        return QStringLiteral("3D Toolpaths - Contour Area (Steep / Shallow Finishing)");
    case OperationType::Flowcut: return QStringLiteral("3D Toolpaths - Flowcut / Pencil (Corner Cleanup)");
    case OperationType::Transform: return QString();
    case OperationType::Engraving: return QStringLiteral("2D Toolpaths - Engraving (Fixed Depth)");
    }
    return QString();
}

bool isContourFamily(OperationType type)
{
    return type == OperationType::Contour || type == OperationType::TaperContour ||
           type == OperationType::Contour3D;
}

QStringList pageNamesFor(OperationType type)
{
    QStringList pages{QStringLiteral("Toolpath Type"), QStringLiteral("Tool"), QStringLiteral("Cut Parameters")};
    if (type == OperationType::Facing)
        pages << QStringLiteral("Adjustments");
    else if (isContourFamily(type))
        pages << QStringLiteral("Lead In/Out") << QStringLiteral("Multi Passes");
    else if (type == OperationType::Pocket || type == OperationType::CavityMill || type == OperationType::RestMill)
        pages << QStringLiteral("Entry (Helix)");
    else if (type == OperationType::Flowline)
        pages << QStringLiteral("Surface Flow");
    pages << QStringLiteral("Depth Parameters");
    return pages;
}

QString roleText(OperationType type, int index)
{
    switch (type) {
    case OperationType::Facing: return QStringLiteral("Stock Boundary");
    case OperationType::Pocket:
    case OperationType::CavityMill:
        return index == 0 ? QStringLiteral("Cavity Boundary") : QStringLiteral("Island %1").arg(index);
    case OperationType::Drill: return QStringLiteral("Hole Pattern");
    case OperationType::TaperContour: return QStringLiteral("Taper Profile");
    case OperationType::Thread: return QStringLiteral("Thread Hole");
    case OperationType::Contour3D: return QStringLiteral("3D Wireframe Chamfer");
    case OperationType::Flowline: return QStringLiteral("Surface Flowline");
    case OperationType::Engraving: return QStringLiteral("Engraving stroke");
    default: return QStringLiteral("Contour");
    }
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}


QPushButton* styledButton(const QString& text, const QString& colour, const char* padding, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("background-color: %1; color: white; font-weight: bold; padding: %2; "
                                         "border-radius: 4px;")
                              .arg(colour, QString::fromLatin1(padding)));
    return button;
}



// Tool-settings pages, in the order of the type-specific stack.
enum ToolPage { NoPage = 0, ThreadMillPage, TapPage, BullNosePage, ChamferPage, DrillPage, EngravingPage,
                FaceMillPage, SlotMillPage };

ToolPage toolPageFor(const Tool& tool)
{
    if (dynamic_cast<const ThreadMill*>(&tool))
        return ThreadMillPage;
    if (dynamic_cast<const Tap*>(&tool))
        return TapPage;
    if (dynamic_cast<const BullNoseMill*>(&tool))
        return BullNosePage;
    if (dynamic_cast<const ChamferMill*>(&tool))
        return ChamferPage;
    if (dynamic_cast<const Drill*>(&tool))
        return DrillPage;
    if (dynamic_cast<const EngravingTool*>(&tool))
        return EngravingPage;
    if (dynamic_cast<const FaceMill*>(&tool))
        return FaceMillPage;
    if (dynamic_cast<const SlotMill*>(&tool))
        return SlotMillPage;
    return NoPage;
}

// Sets a field without running its change handlers.
template <typename Field, typename Value>
void setQuietly(Field* field, const Value& value)
{
    if (!field)
        return;
    const bool blocked = field->blockSignals(true);
    field->setValue(value);
    field->blockSignals(blocked);
}

void setTextQuietly(QLineEdit* field, const QString& text)
{
    if (!field)
        return;
    const bool blocked = field->blockSignals(true);
    field->setText(text);
    field->blockSignals(blocked);
}

// Runs a GUI action so that no exception leaves a Qt slot; failures are shown
// in a warning box with the given title.
template <typename Action>
void guarded(QWidget* parent, const QString& title, Action action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ui::Prompter::warning(parent, title, QString::fromUtf8(e.what()));
    } catch (const Standard_Failure& e) {
        ui::Prompter::warning(parent, title, QString::fromUtf8(e.GetMessageString()));
    }
}

} // namespace

CamOperationDialog::CamOperationDialog(std::shared_ptr<Operation> op, QWidget* parent)
    : QDialog(parent), operation(std::move(op))
{
    if (parent) {
        canvas = dynamic_cast<OperationDialogCanvas*>(parent);
        if (!canvas) {
            const QList<QWidget*> descendants = parent->findChildren<QWidget*>();
            for (QWidget* widget : descendants) {
                canvas = dynamic_cast<OperationDialogCanvas*>(widget);
                if (canvas)
                    break;
            }
        }
    }
    if (operation)
        setWindowTitle(windowTitleFor(operation->type));
    resize(850, 620);
    setupUi();
}

CamOperationDialog::~CamOperationDialog()
{
    // The height fields outlive this part of the dialog while QWidget
    // deletes its children; their references must not reach the operation.
    for (ZReferenceSpinBox* field : heightFields()) {
        if (field)
            field->reference = [] { return 0.0; };
    }
}

void CamOperationDialog::setupUi()
{
    const OperationType type = operation ? operation->type : OperationType::Transform;
    auto* layout = new QHBoxLayout(this);
    pageList = new QListWidget(this);
    pageList->setFixedWidth(200);
    pageList->addItems(pageNamesFor(type));
    layout->addWidget(pageList);
    pageStack = new QStackedWidget(this);

    setupGeometryPage();
    setupToolPage();
    setupDepthParametersPage();
    setupCutParametersPage();

    pageStack->addWidget(geometryPage);
    pageStack->addWidget(toolPage);
    pageStack->addWidget(cutParametersPage);

    if (type == OperationType::Facing) {
        setupAdjustmentsPage();
        pageStack->addWidget(adjustmentsPage);
    } else if (isContourFamily(type)) {
        setupLeadInOutPage();
        setupMultiPassesPage();
        pageStack->addWidget(leadInOutPage);
        pageStack->addWidget(multiPassesPage);
    } else if (type == OperationType::Pocket || type == OperationType::CavityMill ||
               type == OperationType::RestMill) {
        setupPocketEntryPage();
        pageStack->addWidget(pocketEntryPage);
    } else if (type == OperationType::Flowline) {
        setupSurfaceFlowPage();
        pageStack->addWidget(surfaceFlowPage);
    }
    pageStack->addWidget(depthParametersPage);

    auto* right = new QVBoxLayout();
    right->addWidget(pageStack);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    generateButton = new QPushButton(QStringLiteral("Generate Toolpath"), this);
    generateButton->setStyleSheet(QStringLiteral(
        "background-color: #2563eb; color: white; font-weight: bold; padding: 8px 18px; border-radius: 4px;"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(generateButton);
    buttons->addWidget(cancelButton);
    right->addLayout(buttons);
    layout->addLayout(right);

    connect(pageList, &QListWidget::currentRowChanged, this, &CamOperationDialog::onCategoryChanged);
    connect(generateButton, &QPushButton::clicked, this, &CamOperationDialog::onGenerate);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    pageList->setCurrentRow(0);
}

// ---------------------------------------------------------------------------
// Z reference field

ZReferenceSpinBox::ZReferenceSpinBox(QWidget* parent) : ui::CalculatorDoubleSpinBox(parent) {}

ZReferenceSpinBox::~ZReferenceSpinBox() = default;

QString ZReferenceSpinBox::textFromValue(double value) const
{
    QLocale numbers = locale();
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::OmitGroupSeparator);
    try {
        return numbers.toString(value - reference(), 'f', decimals());
    } catch (...) {
        // A reference that cannot be evaluated (the geometry changed) shows
        // the absolute value; entering a number reports the reason.
        return numbers.toString(value, 'f', decimals());
    }
}

double ZReferenceSpinBox::inputToStored(double value) const
{
    return reference() + value;
}

void ZReferenceSpinBox::refreshReference()
{
    if (QLineEdit* edit = lineEdit())
        edit->setText(textFromValue(value()) + suffix());
}

// ---------------------------------------------------------------------------
// Depth Parameters page

namespace {


const char* const kStockReference = "stockReference";

ZReferenceSpinBox* heightField(QWidget* parent)
{
    auto* field = new ZReferenceSpinBox(parent);
    field->setRange(-1000.0, 1000.0);
    field->setDecimals(3);
    field->setSuffix(QStringLiteral(" mm (Abs)"));
    return field;
}

bool hasDepthCutBlock(OperationType type)
{
    switch (type) {
    case OperationType::Drill:
    case OperationType::Thread:
    case OperationType::Contour3D:
    case OperationType::Flowline:
    case OperationType::ZLevelProfile:
    case OperationType::ContourArea: return false;
    default: return true;
    }
}

} // namespace

std::array<ZReferenceSpinBox*, 5> CamOperationDialog::heightFields() const
{
    return {{clearanceSpin, retractSpin, feedPlaneSpin, topOfStockSpin, depthSpin}};
}

void CamOperationDialog::setupDepthParametersPage()
{
    depthParametersPage = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(depthParametersPage);
    QVBoxLayout* layout = pageLayout;
    QWidget* content = depthParametersPage;
    const OperationType type = operation ? operation->type : OperationType::Transform;
    if (type == OperationType::ContourArea) {
        auto* scroll = new QScrollArea(depthParametersPage);
        scroll->setWidgetResizable(true);
        content = new QWidget(scroll);
        layout = new QVBoxLayout(content);
        scroll->setWidget(content);
        pageLayout->addWidget(scroll);
    }
    layout->addWidget(titleLabel(QStringLiteral("Linking Parameters"), content));
    depthForm = new QFormLayout();
    // Placed first, so that rows shown or hidden later have a parent.
    layout->addLayout(depthForm);

    clearanceSpin = heightField(this);
    retractSpin = heightField(this);
    feedPlaneSpin = heightField(this);
    topOfStockSpin = heightField(this);
    depthSpin = heightField(this);
    if (!operation) {
        for (ZReferenceSpinBox* field : heightFields())
            field->hide();
        layout->addStretch();
        return;
    }

    const bool zLevel = type == OperationType::ZLevelProfile;
    addHeightRow(depthForm, QStringLiteral("Clearance:"), clearanceSpin, QStringLiteral("Clearance"));
    addHeightRow(depthForm, QStringLiteral("Retract:"), retractSpin, QStringLiteral("Retract"));
    if (usesFeedPlane(*operation) && !zLevel) {
        addHeightRow(depthForm, QStringLiteral("Feed Plane:"), feedPlaneSpin, QStringLiteral("Feed Plane"));
    } else {
        feedPlaneSpin->setEnabled(false);
        feedPlaneSpin->hide();
    }
    addHeightRow(depthForm, zLevel ? QStringLiteral("Top tool-tip Z:") : QStringLiteral("Top of Stock:"),
                 topOfStockSpin, QStringLiteral("Top of Stock"));
    addHeightRow(depthForm, zLevel ? QStringLiteral("Bottom tool-tip Z:") : QStringLiteral("Depth:"), depthSpin,
                 QStringLiteral("Depth"));
    addFlowlineDepthRows(depthForm, content);

    if (zLevel) {
        auto* note = new QLabel(
            QStringLiteral("Pass spacing is controlled only by Z Stepdown per Pass in Cut Parameters. These limits "
                           "are absolute tool-tip Z coordinates. Ball and bull cutters may need a lower tip Z to "
                           "reach the bottom edge of a sloped face."),
            content);
        note->setWordWrap(true);
        depthForm->addRow(note);
        retractSpin->setToolTip(QStringLiteral(
            "Minimum transfer height. Z-Level raises transfers when required by the part, cutter or check geometry."));
    }
    if (type == OperationType::RestMill || type == OperationType::CavityMill) {
        topOfStockSpin->setToolTip(QStringLiteral(
            "Absolute starting stock Z. Changing this does not change the absolute final Depth field. If this is "
            "below the original blank top, the material above it must already be cleared by an earlier "
            "operation."));
        depthSpin->setToolTip(QStringLiteral(
            "Absolute final Z in the setup coordinates, not a distance below Top of Stock. Example: Top +3 and "
            "Depth -10 means 13 mm total descent. CAD target and floor allowance still protect the part."));
    }

    if (hasDepthCutBlock(type)) {
        auto* line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        depthForm->addRow(line);
        depthCutsCheck = new QCheckBox(QStringLiteral("Enable Depth Cuts"), content);
        depthForm->addRow(depthCutsCheck);
        maxRoughStepSpin = doubleField(0.01, 1000.0, 1.0, QStringLiteral(" mm"), content);
        depthForm->addRow(QStringLiteral("Max Rough Step:"), maxRoughStepSpin);
        finishPassesSpin = integerField(0, 10, content);
        depthForm->addRow(QStringLiteral("Finish Passes:"), finishPassesSpin);
        finishStepSpin = doubleField(0.01, 1000.0, 1.0, QStringLiteral(" mm"), content);
        depthForm->addRow(QStringLiteral("Finish Step:"), finishStepSpin);
        connect(depthCutsCheck, &QCheckBox::toggled, this, [this](bool on) {
            maxRoughStepSpin->setEnabled(on);
            finishPassesSpin->setEnabled(on);
            finishStepSpin->setEnabled(on);
        });
    }
    layout->addStretch();

    stockFollowSuspended = true;
    loadHeights();
    stockFollowSuspended = false;
    if (depthCutsCheck) {
        depthCutsCheck->setChecked(operation->useDepthCuts);
        maxRoughStepSpin->setValue(operation->maxRoughingStepDown);
        finishPassesSpin->setValue(operation->finishPasses);
        finishStepSpin->setValue(operation->finishStepDown);
        maxRoughStepSpin->setEnabled(operation->useDepthCuts);
        finishPassesSpin->setEnabled(operation->useDepthCuts);
        finishStepSpin->setEnabled(operation->useDepthCuts);
        if (type == OperationType::Engraving) {
            for (QWidget* field : {static_cast<QWidget*>(finishPassesSpin), static_cast<QWidget*>(finishStepSpin)}) {
                field->hide();
                if (QWidget* label = depthForm->labelForField(field))
                    label->hide();
            }
        }
    }
    updateDepthCutsForContourMethod();
}

void CamOperationDialog::loadHeights()
{
    if (!operation || !clearanceSpin)
        return;
    // Top of Stock first: the stock-relative references read it.
    topOfStockSpin->setValue(operation->topOfStock);
    clearanceSpin->setValue(operation->clearanceHeight);
    retractSpin->setValue(operation->retractHeight);
    feedPlaneSpin->setValue(operation->feedHeight);
    loadedTopOfStock = operation->topOfStock;
    loadedDepth = operation->type == OperationType::CavityMill ? operation->topOfStock + operation->depth
                                                               : operation->depth;
    depthSpin->setValue(loadedDepth);
    for (ZReferenceSpinBox* field : heightFields()) {
        // The numbers now relate to the loaded stock top.
        if (field->property(kStockReference).isValid())
            field->setProperty(kStockReference, topOfStockSpin->value());
        field->refreshReference();
    }
}

void CamOperationDialog::addHeightRow(QFormLayout* form, const QString& label, ZReferenceSpinBox* field,
                                      const QString& name)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(field);

    if (isMill2D(*operation)) {
        const std::array<ZReferenceSpinBox*, 5> fields = heightFields();
        const int index = static_cast<int>(std::find(fields.begin(), fields.end(), field) - fields.begin());
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("zReferenceMode%1").arg(index));
        combo->addItem(QStringLiteral("Absolute"), 0);
        combo->addItem(QStringLiteral("Incremental"), 1);
        if (index != ZRefTopOfStock)
            combo->addItem(QStringLiteral("Incremental: Stock Top"), 2);
        const int current = combo->findData(operation->zReferenceModes[static_cast<std::size_t>(index)]);
        combo->setCurrentIndex(current >= 0 ? current : 0);
        field->referenceMode = combo->currentData().toInt();
        field->setProperty(kStockReference, operation->topOfStock);
        field->reference = [this, field]() -> double {
            switch (field->referenceMode) {
            case 1: return chainReferenceZ(*operation);
            case 2: return topOfStockSpin->value();
            default: return 0.0;
            }
        };
        field->setSuffix(QStringLiteral(" mm"));
        combo->setToolTip(QStringLiteral("Absolute: drawing origin. Incremental: selected chain is zero. Switching "
                                         "modes converts the displayed number without moving the machining "
                                         "plane."));
        row->addWidget(combo);
        if (index != ZRefTopOfStock)
            connect(topOfStockSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                    [this, index] { followStockTop(index); });
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, index, combo](int) { onReferenceModeChanged(index, combo); });
    }

    auto* pick = new QPushButton(QString::fromUcs4(U"\U0001F3AF") + QStringLiteral(" Pick"), this);
    pick->setCursor(Qt::PointingHandCursor);
    pick->setToolTip(
        QStringLiteral("Pick %1 coordinate interactively from 3D model surface, vertex, hole center, or wireframe")
            .arg(name));
    pick->setStyleSheet(QString::fromLatin1(kPickStyle));
    row->addWidget(pick);
    const std::array<ZReferenceSpinBox*, 5> fields = heightFields();
    const int index = static_cast<int>(std::find(fields.begin(), fields.end(), field) - fields.begin());
    connect(pick, &QPushButton::clicked, this, [this, index, name] { pickHeight(index, name); });

    auto* rowLabel = new QLabel(label);
    rowLabel->setBuddy(field);
    form->addRow(rowLabel, row);
}

void CamOperationDialog::onReferenceModeChanged(int index, QComboBox* combo)
{
    ZReferenceSpinBox* field = heightFields()[static_cast<std::size_t>(index)];
    const int mode = combo->currentData().toInt();
    if (mode == 1) {
        try {
            chainReferenceZ(*operation);
        } catch (const std::exception& e) {
            const bool blocked = combo->blockSignals(true);
            combo->setCurrentIndex(combo->findData(field->referenceMode));
            combo->blockSignals(blocked);
            ui::Prompter::warning(this, QStringLiteral("Z reference"), QString::fromUtf8(e.what()));
            return;
        }
    }
    field->referenceMode = mode;
    field->setProperty(kStockReference, topOfStockSpin->value());
    field->refreshReference();
}

void CamOperationDialog::followStockTop(int index)
{
    ZReferenceSpinBox* field = heightFields()[static_cast<std::size_t>(index)];
    if (stockFollowSuspended || field->referenceMode != 2)
        return;
    const double before = field->property(kStockReference).toDouble();
    const double now = field->reference();
    field->setProperty(kStockReference, now);
    field->setValue(field->value() + now - before);
}

void CamOperationDialog::pickHeight(int index, const QString& name)
{
    if (!canvas)
        return;
    hide();
    const QPointer<CamOperationDialog> self(this);
    auto reappear = [self] {
        if (!self)
            return;
        self->show();
        self->raise();
        self->activateWindow();
    };
    canvas->startZCoordinatePicking(
        tr("Pick %1 (Click on 3D face, vertex, or hole center)").arg(name),
        [self, index, reappear](double z) {
            if (!self)
                return;
            ZReferenceSpinBox* field = self->heightFields()[static_cast<std::size_t>(index)];
            field->setValue(z);
            field->refreshReference();
            reappear();
        },
        reappear);
}

void CamOperationDialog::updateDepthCutsForContourMethod()
{
    if (!depthCutsCheck || !contourTypeCombo || !maxRoughStepSpin || !operation ||
        operation->type != OperationType::Contour)
        return;
    if (contourTypeCombo->currentIndex() >= 0 && contourTypeCombo->currentData().toInt() == 1) {
        depthCutsCheck->setChecked(true);
        depthCutsCheck->setEnabled(false);
        depthCutsCheck->setText(QStringLiteral("Enable Depth Cuts (Required for Ramp)"));
        maxRoughStepSpin->setEnabled(true);
        finishPassesSpin->setEnabled(false);
        finishStepSpin->setEnabled(false);
    } else {
        depthCutsCheck->setEnabled(true);
        depthCutsCheck->setText(QStringLiteral("Enable Depth Cuts"));
        const bool on = depthCutsCheck->isChecked();
        maxRoughStepSpin->setEnabled(on);
        finishPassesSpin->setEnabled(on);
        finishStepSpin->setEnabled(on);
    }
}

void CamOperationDialog::setupCutParametersPage()
{
    cutParametersPage = new QWidget(this);
    auto* layout = new QVBoxLayout(cutParametersPage);
    layout->addWidget(titleLabel(QStringLiteral("Cut Parameters"), cutParametersPage));
    if (!operation)
        return;
    const OperationType type = operation->type;
    if (type == OperationType::ContourArea || type == OperationType::Engraving) {
        // These sections build their own content.
        if (type == OperationType::Engraving)
            setupEngravingSection(layout);
        return;
    }
    cutForm = new QFormLayout();
    // Each type section places the combo under its own label, or not at all.
    cutDirectionCombo = new QComboBox();
    cutDirectionCombo->addItem(QStringLiteral("Climb"), true);
    cutDirectionCombo->addItem(QStringLiteral("Conventional"), false);
    // The form is placed first, so that rows the sections show or hide
    // always have the page as parent.
    layout->addLayout(cutForm);
    if (type == OperationType::Facing)
        setupFacingSection(cutForm);
    else if (isContourFamily(type))
        setupContourSection(cutForm);
    else if (type == OperationType::Pocket)
        setupPocketSection(cutForm);
    else if (type == OperationType::Drill)
        setupDrillSection(cutForm);
    else if (type == OperationType::Thread)
        setupThreadSection(cutForm);
    else if (type == OperationType::ZLevelProfile)
        setupZLevelSection(cutForm);
    else if (type == OperationType::Flowline)
        setupFlowlineSection(cutForm);
    else if (type == OperationType::CavityMill)
        setupCavityMillSection(cutForm);
    else if (type == OperationType::RestMill)
        setupRestMillSection(cutForm);
    layout->addStretch();
    // A combo no section placed still belongs to the dialog, never shown.
    if (!cutDirectionCombo->parent()) {
        cutDirectionCombo->setParent(this);
        cutDirectionCombo->hide();
    }
}

// ---------------------------------------------------------------------------
// Contour family section

namespace {


// Selects the item carrying `value`; a value no item carries leaves the
// combo without a current item.
void selectData(QComboBox* combo, const QVariant& value)
{
    if (combo)
        combo->setCurrentIndex(combo->findData(value));
}

} // namespace

void CamOperationDialog::setupContourSection(QFormLayout* form)
{
    const OperationType type = operation->type;
    QWidget* page = cutParametersPage;

    auto* taper = dynamic_cast<TaperContourOperation*>(operation.get());
    if (type == OperationType::TaperContour) {
        taperAngleSpin = doubleField(0.1, 89.0, 1.0, QStringLiteral(" deg"), page);
        wallOrientationCombo = dataCombo({{"External Boss", true}, {"Internal Pocket Wall", false}}, page);
        form->addRow(QStringLiteral("Taper Wall Angle:"), taperAngleSpin);
        form->addRow(QStringLiteral("Wall Orientation:"), wallOrientationCombo);
        if (taper) {
            taperAngleSpin->setValue(taper->taperAngle);
            wallOrientationCombo->setCurrentIndex(taper->isExternalWall ? 0 : 1);
        }
    }

    compensationCombo = dataCombo({{"Left", 1}, {"Right", 2}, {"Off", 0}}, page);
    compensationTypeCombo = dataCombo({{"Computer", 0}, {"Wear", 1}, {"Off", 2}}, page);
    form->addRow(QStringLiteral("Compensation direction:"), compensationCombo);
    form->addRow(QStringLiteral("Compensation type:"), compensationTypeCombo);

    if (type == OperationType::Contour) {
        contourTypeCombo = dataCombo({{"2D", 0}, {"2D Chamfer", 2}, {"Ramp", 1}}, page);
        chamferWidthSpin = doubleField(0.0, 50.0, 1.0, QStringLiteral(" mm"), page);
        chamferOffsetSpin = doubleField(0.0, 50.0, 1.0, QStringLiteral(" mm"), page);
        chamferOffsetSpin->setToolTip(tr("Axial distance of the tool tip below the chamfer's lower edge. Cutter "
                                         "angle determines the XY offset."));
        form->addRow(QStringLiteral("Contour type:"), contourTypeCombo);
        form->addRow(QStringLiteral("Chamfer width:"), chamferWidthSpin);
        form->addRow(QStringLiteral("Chamfer depth offset:"), chamferOffsetSpin);
        chamferSummaryLabel = new QLabel(page);
        chamferSummaryLabel->setWordWrap(true);
        form->addRow(chamferSummaryLabel);

        auto refresh = [this] { refreshChamferSummary(); };
        connect(contourTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
        // The summary reads the chosen compensation, so it follows that too.
        connect(compensationCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
        connect(chamferWidthSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
        connect(chamferOffsetSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
        connect(topOfStockSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
        connect(depthSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
        if (toolTable)
            connect(toolTable, &QTableWidget::itemSelectionChanged, this, refresh);
        connect(pageList, &QListWidget::currentRowChanged, this, refresh);
        refreshChamferSummary();
        setRowShown(chamferWidthSpin, false);
        setRowShown(chamferOffsetSpin, false);
        connect(contourTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &CamOperationDialog::updateContourTypeRows);
    } else if (type == OperationType::Contour3D) {
        mode3DCombo = dataCombo({{"3D Chamfer", 3}, {"3D Wireframe Trace", 0}}, page);
        chamferWidthSpin = doubleField(0.0, 50.0, 1.0, QStringLiteral(" mm"), page);
        chamferOffsetSpin = doubleField(0.0, 50.0, 1.0, QStringLiteral(" mm"), page);
        form->addRow(QStringLiteral("3D Mode:"), mode3DCombo);
        form->addRow(QStringLiteral("Chamfer width:"), chamferWidthSpin);
        form->addRow(QStringLiteral("Bottom offset:"), chamferOffsetSpin);
        connect(mode3DCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &CamOperationDialog::update3DModeRows);
    }

    cuttingMethodCombo =
        dataCombo({{"One Way (Standard Retract)", 0}, {"Zigzag (Bidirectional / Reverse)", 1}}, page);
    keepToolDownCheck = new QCheckBox(QStringLiteral("Keep Tool Down (Direct Z Stepdown)"), page);
    stockWallsSpin = doubleField(-10.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    stockFloorsSpin = doubleField(-10.0, 50.0, 0.1, QStringLiteral(" mm"), page);
    form->addRow(QStringLiteral("Cutting Method:"), cuttingMethodCombo);
    form->addRow(keepToolDownCheck);
    form->addRow(QStringLiteral("Cut direction:"), cutDirectionCombo);
    form->addRow(QStringLiteral("Stock to leave on walls:"), stockWallsSpin);
    form->addRow(QStringLiteral("Stock to leave on floors:"), stockFloorsSpin);

    const auto* contour = dynamic_cast<const ContourOperation*>(operation.get());
    if (!contour)
        return;
    selectData(compensationCombo, contour->compensation);
    selectData(compensationTypeCombo, contour->compMethod);
    selectData(contourTypeCombo ? contourTypeCombo : mode3DCombo, contour->method);
    selectData(cuttingMethodCombo, contour->cuttingMethod);
    keepToolDownCheck->setChecked(contour->keepToolDown);
    cutDirectionCombo->setCurrentIndex(contour->climbMilling ? 0 : 1);
    stockWallsSpin->setValue(contour->stockToLeaveWalls);
    stockFloorsSpin->setValue(contour->stockToLeaveFloors);
    if (chamferWidthSpin) {
        chamferWidthSpin->setValue(contour->chamferWidth);
        chamferOffsetSpin->setValue(contour->chamferTipClearance);
    }
}

void CamOperationDialog::setRowShown(QWidget* field, bool shown)
{
    if (!field || !cutForm)
        return;
    field->setVisible(shown);
    if (QWidget* label = cutForm->labelForField(field))
        label->setVisible(shown);
}

void CamOperationDialog::updateContourTypeRows(int index)
{
    if (!contourTypeCombo)
        return;
    const int method = contourTypeCombo->itemData(index).toInt();
    setRowShown(chamferWidthSpin, index >= 0 && method == 3);
    setRowShown(chamferOffsetSpin, index >= 0 && (method == 2 || method == 3));
    updateDepthCutsForContourMethod();
}

void CamOperationDialog::update3DModeRows(int index)
{
    if (!mode3DCombo)
        return;
    const bool chamfer = index >= 0 && mode3DCombo->itemData(index).toInt() == 3;
    setRowShown(chamferWidthSpin, chamfer);
    setRowShown(chamferOffsetSpin, chamfer);
}

void CamOperationDialog::refreshChamferSummary()
{
    if (!contourTypeCombo || !chamferSummaryLabel || !operation)
        return;
    const bool chamfer = contourTypeCombo->currentIndex() >= 0 && contourTypeCombo->currentData().toInt() == 2;
    if (chamferWidthSpin)
        chamferWidthSpin->setEnabled(true);
    chamferSummaryLabel->setVisible(chamfer);
    if (depthSpin)
        depthSpin->setEnabled(true);
    if (auto* depthMode = findChild<QComboBox*>(QStringLiteral("zReferenceMode4")))
        depthMode->setEnabled(true);
    if (depthSpin)
        depthSpin->setToolTip(tr("2D Chamfer: lower edge Z before depth offset. Example: chain Z10, Depth Z8, "
                                 "offset1 gives tip Z7. Type or Pick; Incremental -2 from chain Z10 gives Z8."));
    if (!chamfer)
        return;
    try {
        const auto* contour = dynamic_cast<const ContourOperation*>(operation.get());
        if (!contour)
            return;
        ContourOperation copy(*contour);
        copy.topOfStock = topOfStockSpin->value();
        copy.chamferWidth = chamferWidthSpin->value();
        copy.chamferTipClearance = chamferOffsetSpin->value();
        copy.depth = depthSpin->value();
        // The chamfer follows what the combos show now, not what Generate
        // stored last time.
        copy.compensation = compensationCombo->currentData().toInt();
        copy.method = contourTypeCombo->currentData().toInt();
        const std::shared_ptr<Tool> cutter = chosenTool();
        if (!cutter)
            throw std::runtime_error("Select a cutter.");
        const ChamferDepth result = calculateChamferDepth(copy, *cutter);
        chamferSummaryLabel->setText(tr("Chamfer tip Z: %1 mm | Width: %2 mm | XY edge offset: %3 mm")
                                         .arg(QString::number(result.tipZ, 'f', 3),
                                              QString::number(result.width, 'f', 3),
                                              QString::number(result.edgeOffset, 'f', 3)));
    } catch (const std::exception& e) {
        chamferSummaryLabel->setText(QString::fromUtf8(e.what()));
    } catch (const Standard_Failure& e) {
        chamferSummaryLabel->setText(QString::fromUtf8(e.GetMessageString()));
    }
}

// ---------------------------------------------------------------------------
// Lead In/Out and Multi Passes pages

void CamOperationDialog::setupLeadInOutPage()
{
    leadInOutPage = new QWidget();
    auto* layout = new QVBoxLayout(leadInOutPage);
    layout->addWidget(titleLabel(QStringLiteral("Lead In/Out"), leadInOutPage));
    useLeadInOutCheck = new QCheckBox(QStringLiteral("Use Lead In/Out"), leadInOutPage);
    layout->addWidget(useLeadInOutCheck);
    auto* form = new QFormLayout();
    leadInLineSpin = doubleField(0.0, 500.0, 1.0, QStringLiteral(" %"), leadInOutPage);
    leadInRadiusSpin = doubleField(0.0, 500.0, 1.0, QStringLiteral(" %"), leadInOutPage);
    leadInSweepSpin = doubleField(0.0, 360.0, 1.0, QStringLiteral(" deg"), leadInOutPage);
    leadOutLineSpin = doubleField(0.0, 500.0, 1.0, QStringLiteral(" %"), leadInOutPage);
    leadOutRadiusSpin = doubleField(0.0, 500.0, 1.0, QStringLiteral(" %"), leadInOutPage);
    leadOutSweepSpin = doubleField(0.0, 360.0, 1.0, QStringLiteral(" deg"), leadInOutPage);
    form->addRow(QStringLiteral("Lead In Line (Length %):"), leadInLineSpin);
    form->addRow(QStringLiteral("Lead In Arc (Radius %):"), leadInRadiusSpin);
    form->addRow(QStringLiteral("Lead In Arc (Sweep):"), leadInSweepSpin);
    form->addRow(QStringLiteral("Lead Out Line (Length %):"), leadOutLineSpin);
    form->addRow(QStringLiteral("Lead Out Arc (Radius %):"), leadOutRadiusSpin);
    form->addRow(QStringLiteral("Lead Out Arc (Sweep):"), leadOutSweepSpin);
    layout->addLayout(form);
    layout->addStretch();

    if (const auto* contour = dynamic_cast<const ContourOperation*>(operation.get())) {
        useLeadInOutCheck->setChecked(contour->useLeadInOut);
        leadInLineSpin->setValue(contour->leadInLineLength);
        leadInRadiusSpin->setValue(contour->leadInArcRadius);
        leadInSweepSpin->setValue(contour->leadInArcSweep);
        leadOutLineSpin->setValue(contour->leadOutLineLength);
        leadOutRadiusSpin->setValue(contour->leadOutArcRadius);
        leadOutSweepSpin->setValue(contour->leadOutArcSweep);
    }
}

void CamOperationDialog::setupMultiPassesPage()
{
    multiPassesPage = new QWidget();
    auto* layout = new QVBoxLayout(multiPassesPage);
    layout->addWidget(titleLabel(QStringLiteral("Multi Passes"), multiPassesPage));
    useMultiPassesCheck = new QCheckBox(QStringLiteral("Enable Multi Passes"), multiPassesPage);
    layout->addWidget(useMultiPassesCheck);
    auto* form = new QFormLayout();
    roughPassesSpin = integerField(1, 100, multiPassesPage);
    roughSpacingSpin = doubleField(0.01, 1000.0, 1.0, QStringLiteral(" mm"), multiPassesPage);
    contourFinishPassesSpin = integerField(0, 100, multiPassesPage);
    contourFinishSpacingSpin = doubleField(0.01, 1000.0, 1.0, QStringLiteral(" mm"), multiPassesPage);
    form->addRow(QStringLiteral("Rough Passes:"), roughPassesSpin);
    form->addRow(QStringLiteral("Rough Spacing:"), roughSpacingSpin);
    form->addRow(QStringLiteral("Finish Passes:"), contourFinishPassesSpin);
    form->addRow(QStringLiteral("Finish Spacing:"), contourFinishSpacingSpin);
    layout->addLayout(form);
    layout->addStretch();

    if (const auto* contour = dynamic_cast<const ContourOperation*>(operation.get())) {
        useMultiPassesCheck->setChecked(contour->useMultiPasses);
        roughPassesSpin->setValue(contour->roughPasses);
        roughSpacingSpin->setValue(contour->roughSpacing);
        contourFinishPassesSpin->setValue(contour->contourFinishPasses);
        contourFinishSpacingSpin->setValue(contour->contourFinishSpacing);
    }
}

void CamOperationDialog::onCategoryChanged(int row)
{
    if (pageStack)
        pageStack->setCurrentIndex(row);
}

void CamOperationDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!property("initialValuesShown").toBool()) {
        setProperty("initialValuesShown", true);
        guarded(this, QStringLiteral("Operation"), [this] { updateFromOperation(); });
    }
    // The Pocket tool stores a picked entry point without reloading.
    refreshEntryPointLabel();
}

void CamOperationDialog::updateFromOperation()
{
    if (!operation)
        return;
    if (forceToolChangeCheck)
        forceToolChangeCheck->setChecked(operation->forceToolChange);
    if (programStopCheck)
        programStopCheck->setChecked(operation->programStopBefore);
    // The canvas tool may have changed Top of Stock and a stock-relative
    // height together: load them as they are, without the follow rule
    // shifting those heights a second time.
    stockFollowSuspended = true;
    try {
        loadHeights();
    } catch (...) {
        stockFollowSuspended = false;
        throw;
    }
    stockFollowSuspended = false;
    loadFlowlineRows();
    updateSurfaceFlowLabels();
    reloadCavityMillRows();
    reloadRestMillRows();
    if (operation->type != OperationType::Pocket) {
        loadEntryFields();
        refreshEntryPointLabel();
    }
    refreshChainsTable();
}

// ---------------------------------------------------------------------------
// Generate

void CamOperationDialog::onGenerate()
{
    try {
        applySettingsToOperation();
    } catch (const std::exception& e) {
        ui::Prompter::warning(this, tr("Invalid machining parameters"), QString::fromUtf8(e.what()));
        return;
    } catch (const Standard_Failure& e) {
        ui::Prompter::warning(this, tr("Invalid machining parameters"), QString::fromUtf8(e.GetMessageString()));
        return;
    }
    accept();
    guarded(this, QStringLiteral("Generate Toolpath"), [this] { emit generateToolpathRequested(); });
}

void CamOperationDialog::applySettingsToOperation()
{
    if (!operation)
        return;
    // Every step writes into a copy; the shared operation (which the canvas
    // tool and the toolpath manager hold) takes the copy only when all passed.
    const std::shared_ptr<Operation> work = operation->clone();
    std::shared_ptr<Tool> pendingTool;

    if (forceToolChangeCheck)
        work->forceToolChange = forceToolChangeCheck->isChecked();
    if (programStopCheck)
        work->programStopBefore = programStopCheck->isChecked();

    if (operationNameEdit) {
        const QString name = operationNameEdit->text().trimmed();
        if (!name.isEmpty())
            work->name = name;
    }

    if (toolTable && toolTable->currentRow() >= 0 && toolTable->currentRow() < toolTable->rowCount()) {
        const bool needsSelection =
            work->type == OperationType::ZLevelProfile || work->type == OperationType::ContourArea;
        if (!needsSelection || !toolTable->selectedItems().isEmpty()) {
            const QString id = currentRowToolId();
            if (!id.isEmpty()) {
                work->toolId = id;
                const std::shared_ptr<Tool> tool = getActiveOrLibraryTool(id);
                if (tool && isProjectTool(id)) {
                    const int number = toolNumberSpin ? toolNumberSpin->value() : tool->number;
                    const int lengthOffset = lengthOffsetSpin ? lengthOffsetSpin->value() : tool->lengthOffset;
                    const int diameterOffset =
                        diameterOffsetSpin ? diameterOffsetSpin->value() : tool->diameterOffset;
                    const double feed = feedRateSpin ? feedRateSpin->value() : tool->feedRate;
                    const double spindle = spindleSpeedSpin ? spindleSpeedSpin->value() : tool->spindleSpeed;
                    if (tool->number != number || tool->lengthOffset != lengthOffset ||
                        tool->diameterOffset != diameterOffset || tool->feedRate != feed ||
                        tool->spindleSpeed != spindle) {
                        pendingTool = copyTool(*tool);
                        pendingTool->number = number;
                        pendingTool->lengthOffset = lengthOffset;
                        pendingTool->diameterOffset = diameterOffset;
                        pendingTool->feedRate = feed;
                        pendingTool->spindleSpeed = spindle;
                    } else {
                        ToolLibrary::instance().registerActiveTool(tool);
                    }
                }
            }
        }
    }

    applyFacingSettings(*work);
    applyContourSettings(*work);
    applyEngravingSettings(*work);
    applyPocketSettings(*work);
    applyDrillSettings(*work);
    applyThreadSettings(*work);
    applyFlowlineSettings(*work);
    applyCavityMillSettings(*work);
    applyRestMillSettings(*work);
    applyEntrySettings(*work);
    applyZLevelSettings(*work);
    applyHeights(*work);

    if (!assignOperation(*operation, *work))
        throw std::runtime_error("The operation could not be updated.");
    operation->isDirty = true;
    if (pendingTool)
        replaceProjectTool(pendingTool, true);
}

void CamOperationDialog::applyContourSettings(Operation& target) const
{
    if (auto* taper = dynamic_cast<TaperContourOperation*>(&target)) {
        if (taperAngleSpin)
            taper->taperAngle = taperAngleSpin->value();
        if (wallOrientationCombo)
            taper->isExternalWall = wallOrientationCombo->currentData().toBool();
    }
    auto* contour = dynamic_cast<ContourOperation*>(&target);
    if (!contour || target.type == OperationType::Engraving || !compensationCombo)
        return;
    contour->compensation = compensationCombo->currentData().toInt();
    contour->compMethod = compensationTypeCombo->currentData().toInt();
    if (QComboBox* method = contourTypeCombo ? contourTypeCombo : mode3DCombo)
        contour->method = method->currentData().toInt();
    if (cuttingMethodCombo)
        contour->cuttingMethod = cuttingMethodCombo->currentData().toInt();
    if (keepToolDownCheck)
        contour->keepToolDown = keepToolDownCheck->isChecked();
    contour->climbMilling = cutDirectionCombo->currentData().toBool();
    contour->stockToLeaveWalls = stockWallsSpin->value();
    contour->stockToLeaveFloors = stockFloorsSpin->value();
    if (chamferWidthSpin) {
        contour->chamferWidth = chamferWidthSpin->value();
        contour->chamferTipClearance = chamferOffsetSpin->value();
    }
    if (useLeadInOutCheck) {
        contour->useLeadInOut = useLeadInOutCheck->isChecked();
        contour->leadInLineLength = leadInLineSpin->value();
        contour->leadInArcRadius = leadInRadiusSpin->value();
        contour->leadInArcSweep = leadInSweepSpin->value();
        contour->leadOutLineLength = leadOutLineSpin->value();
        contour->leadOutArcRadius = leadOutRadiusSpin->value();
        contour->leadOutArcSweep = leadOutSweepSpin->value();
    }
    if (useMultiPassesCheck) {
        contour->useMultiPasses = useMultiPassesCheck->isChecked();
        contour->roughPasses = roughPassesSpin->value();
        contour->roughSpacing = roughSpacingSpin->value();
        contour->contourFinishPasses = contourFinishPassesSpin->value();
        contour->contourFinishSpacing = contourFinishSpacingSpin->value();
    }
}

void CamOperationDialog::applyHeights(Operation& target) const
{
    if (!clearanceSpin)
        return;
    target.clearanceHeight = clearanceSpin->value();
    target.retractHeight = retractSpin->value();
    if (usesFeedPlane(target))
        target.feedHeight = feedPlaneSpin->value();
    target.topOfStock = topOfStockSpin->value();
    target.depth = target.type == OperationType::CavityMill ? depthSpin->value() - target.topOfStock
                                                            : depthSpin->value();

    auto* contour = dynamic_cast<ContourOperation*>(&target);
    // Stored before the height check, so that it judges the depth-cut
    // settings being written rather than the old ones.
    if (depthCutsCheck) {
        target.useDepthCuts = (contour && contour->method == 1) || depthCutsCheck->isChecked();
        target.maxRoughingStepDown = maxRoughStepSpin->value();
        target.finishPasses = finishPassesSpin->value();
        target.finishStepDown = finishStepSpin->value();
    }

    if (!isMill2D(target))
        return;
    const std::array<ZReferenceSpinBox*, 5> fields = heightFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == ZRefFeed && !usesFeedPlane(target))
            continue;
        target.zReferenceModes[i] = fields[i]->referenceMode;
        target.zReferenceOffsets[i] = fields[i]->value() - fields[i]->reference();
    }
    resolveMill2DZ(target);
    const std::shared_ptr<Tool> cutter = getActiveOrLibraryTool(target.toolId);
    if (!cutter)
        throw std::runtime_error("Select a cutter.");
    validateMill2DHeights(target, *cutter);
    if (contour && contour->method == 2)
        calculateChamferDepth(*contour, *cutter);
}

// ---------------------------------------------------------------------------
// Toolpath Type page

void CamOperationDialog::setupGeometryPage()
{
    geometryPage = new QWidget(this);
    auto* layout = new QVBoxLayout(geometryPage);
    layout->addWidget(titleLabel(QStringLiteral("Geometry & Chain Management"), geometryPage));

    chainsTable = new QTableWidget(0, 4, geometryPage);
    chainsTable->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Role / Type"),
                                            QStringLiteral("Entities"), QStringLiteral("Direction")});
    chainsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    chainsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    chainsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(chainsTable);
    refreshChainsTable();

    auto* row = new QHBoxLayout();
    const OperationType type = operation ? operation->type : OperationType::Transform;
    if (type == OperationType::Drill || type == OperationType::Thread) {
        manageHolesButton = styledButton(QString::fromUcs4(U"\U0001F3AF") +
                                             QStringLiteral(" Mask on Arc / Manage Holes..."),
                                         QStringLiteral("#0284c7"), "6px 14px", geometryPage);
        row->addWidget(manageHolesButton);
        connect(manageHolesButton, &QPushButton::clicked, this, [this] {
            hide();
            emit manageHolesRequested();
        });
    }
    addChainButton = styledButton(QStringLiteral("Add Chain..."), QStringLiteral("#0d9488"), "6px 12px", geometryPage);
    deleteChainButton =
        styledButton(QStringLiteral("Delete Chain"), QStringLiteral("#dc2626"), "6px 12px", geometryPage);
    reverseChainButton =
        styledButton(QStringLiteral("Reverse Direction"), QStringLiteral("#d97706"), "6px 12px", geometryPage);
    reselectButton = styledButton(QStringLiteral("Re-select All"), QStringLiteral("#475569"), "6px 12px", geometryPage);
    row->addWidget(addChainButton);
    row->addWidget(deleteChainButton);
    row->addWidget(reverseChainButton);
    row->addWidget(reselectButton);
    layout->addLayout(row);

    connect(addChainButton, &QPushButton::clicked, this, [this] {
        hide();
        emit addChainRequested();
    });
    connect(deleteChainButton, &QPushButton::clicked, this, &CamOperationDialog::onDeleteSelectedChain);
    connect(reverseChainButton, &QPushButton::clicked, this, &CamOperationDialog::onReverseSelectedChain);
    connect(reselectButton, &QPushButton::clicked, this, [this] {
        hide();
        emit reselectGeometryRequested();
    });
    connect(chainsTable, &QTableWidget::itemSelectionChanged, this, &CamOperationDialog::chainModified);
}

void CamOperationDialog::refreshChainsTable()
{
    if (!chainsTable || !operation)
        return;
    const int remembered = chainsTable->currentRow();
    if (operation->type == OperationType::ContourArea) {
        // Contour Area lists machining surfaces, which its own page shows.
        const bool blocked = chainsTable->blockSignals(true);
        chainsTable->setRowCount(0);
        chainsTable->blockSignals(blocked);
        return;
    }
    chainsTable->setRowCount(0);

    if (operation->chains.empty() && !operation->geometry.empty()) {
        geom::GeometryChain chain;
        for (const geom::Entity& entity : operation->geometry)
            chain.elements.push_back(geom::ChainElement{entity, false});
        chain.isClosed = true;
        operation->chains.push_back(std::move(chain));
    }
    chainSelectedFaces();

    const int count = static_cast<int>(operation->chains.size());
    for (int i = 0; i < count; ++i) {
        const geom::GeometryChain& chain = operation->chains[static_cast<std::size_t>(i)];
        chainsTable->insertRow(i);
        chainsTable->setItem(i, 0, new QTableWidgetItem(QStringLiteral("Chain %1").arg(i + 1)));
        chainsTable->setItem(i, 1, new QTableWidgetItem(roleText(operation->type, i)));
        chainsTable->setItem(i, 2, new QTableWidgetItem(QStringLiteral("%1 entities").arg(chain.elements.size())));
        const bool reversed = !chain.elements.empty() && chain.elements.front().reversed;
        chainsTable->setItem(i, 3, new QTableWidgetItem(reversed ? QStringLiteral("Reversed")
                                                                 : QStringLiteral("Forward")));
    }
    if (remembered >= 0 && remembered < count)
        chainsTable->selectRow(remembered);
    else if (count > 0)
        chainsTable->selectRow(0);
    refreshStoredValueFields();
}

void CamOperationDialog::refreshStoredValueFields()
{
    // Only values the operation changed since the fields took them (a canvas
    // tool storing picked holes) arrive; what the user typed but has not yet
    // generated stays.
    if (auto* thread = dynamic_cast<const ThreadOperation*>(operation.get());
        thread && threadDiameterSpin && thread->threadDiameter > 0.01 &&
        thread->threadDiameter != loadedThreadDiameter) {
        threadDiameterSpin->setValue(thread->threadDiameter);
        loadedThreadDiameter = thread->threadDiameter;
    }
    // The follow rule stays active: a stock-relative height keeps its shown
    // offset, as when the user types a new top.
    if (topOfStockSpin && operation->topOfStock != loadedTopOfStock) {
        topOfStockSpin->setValue(operation->topOfStock);
        loadedTopOfStock = operation->topOfStock;
    }
    const double depth = operation->type == OperationType::CavityMill ? operation->topOfStock + operation->depth
                                                                      : operation->depth;
    if (depthSpin && depth != loadedDepth) {
        depthSpin->setValue(depth);
        loadedDepth = depth;
    }
}

int CamOperationDialog::getSelectedChainIndex() const
{
    if (!chainsTable || !operation)
        return -1;
    const int row = chainsTable->currentRow();
    if (operation->type == OperationType::ContourArea)
        return row;
    if (row >= 0 && row < static_cast<int>(operation->chains.size()))
        return row;
    return operation->chains.empty() ? -1 : 0;
}

void CamOperationDialog::setSelectedChainIndex(int index)
{
    if (chainsTable && index >= 0 && index < chainsTable->rowCount())
        chainsTable->selectRow(index);
}

void CamOperationDialog::rebuildGeometryFromChains()
{
    std::vector<geom::Entity> geometry;
    for (const geom::GeometryChain& chain : operation->chains) {
        for (const geom::ChainElement& element : chain.elements)
            geometry.push_back(element.entity);
    }
    operation->geometry = std::move(geometry);
}

namespace {

// What a chain edit may change, to put back when the edit fails half-way.
struct ChainState {
    explicit ChainState(const Operation& op) : chains(op.chains), geometry(op.geometry), dirty(op.isDirty)
    {
        if (const auto* flowline = dynamic_cast<const FlowlineOperation*>(&op)) {
            faces = flowline->selectedFaces;
            face = flowline->selectedFace;
            hasFace = flowline->hasSelectedFace;
        }
    }

    void restore(Operation& op) const
    {
        op.chains = chains;
        op.geometry = geometry;
        op.isDirty = dirty;
        if (auto* flowline = dynamic_cast<FlowlineOperation*>(&op)) {
            flowline->selectedFaces = faces;
            flowline->selectedFace = face;
            flowline->hasSelectedFace = hasFace;
        }
    }

    std::vector<geom::GeometryChain> chains;
    std::vector<geom::Entity> geometry;
    bool dirty;
    std::vector<TopoDS_Face> faces;
    TopoDS_Face face;
    bool hasFace = false;
};

} // namespace

void CamOperationDialog::runChainEdit(const QString& title, void (CamOperationDialog::*edit)())
{
    if (!operation)
        return;
    const ChainState before(*operation);
    auto fail = [&](const QString& message) {
        before.restore(*operation);
        const bool blocked = chainsTable ? chainsTable->blockSignals(true) : false;
        try {
            refreshChainsTable();
        } catch (...) {
        }
        if (chainsTable)
            chainsTable->blockSignals(blocked);
        ui::Prompter::warning(this, title, message);
    };
    try {
        (this->*edit)();
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (const Standard_Failure& e) {
        fail(QString::fromUtf8(e.GetMessageString()));
    }
}

void CamOperationDialog::onDeleteSelectedChain()
{
    runChainEdit(QStringLiteral("Delete Chain"), &CamOperationDialog::deleteSelectedChain);
}

void CamOperationDialog::onReverseSelectedChain()
{
    runChainEdit(QStringLiteral("Reverse Direction"), &CamOperationDialog::reverseSelectedChain);
}

void CamOperationDialog::deleteSelectedChain()
{
    if (!operation || !chainsTable || operation->type == OperationType::ContourArea)
        return;
    const int row = chainsTable->currentRow();
    if (row < 0 || row >= static_cast<int>(operation->chains.size()))
        return;
    // Work on copies so that a failure leaves the operation as it was.
    std::vector<geom::GeometryChain> chains = operation->chains;
    chains.erase(chains.begin() + row);
    std::vector<geom::Entity> geometry;
    for (const geom::GeometryChain& chain : chains) {
        for (const geom::ChainElement& element : chain.elements)
            geometry.push_back(element.entity);
    }
    if (auto* flowline = dynamic_cast<FlowlineOperation*>(operation.get())) {
        std::vector<TopoDS_Face> faces = flowline->selectedFaces;
        if (row < static_cast<int>(faces.size()))
            faces.erase(faces.begin() + row);
        flowline->selectedFaces = std::move(faces);
        if (!flowline->selectedFaces.empty()) {
            flowline->selectedFace = flowline->selectedFaces.front();
            flowline->hasSelectedFace = true;
        } else {
            flowline->selectedFace = TopoDS_Face();
            flowline->hasSelectedFace = false;
        }
    }
    operation->chains = std::move(chains);
    operation->geometry = std::move(geometry);
    // The toolpath no longer matches the geometry.
    operation->isDirty = true;
    refreshChainsTable();
    emit chainModified();
}

void CamOperationDialog::reverseSelectedChain()
{
    if (!operation || !chainsTable || operation->type == OperationType::ContourArea)
        return;
    const int row = chainsTable->currentRow();
    if (row < 0 || row >= static_cast<int>(operation->chains.size()))
        return;
    std::vector<geom::GeometryChain> chains = operation->chains;
    geom::GeometryChain& chain = chains[static_cast<std::size_t>(row)];
    for (geom::ChainElement& element : chain.elements)
        element.reversed = !element.reversed;
    // A closed chain keeps its first element, so its start point stays.
    if (chain.isClosed && chain.elements.size() >= 2)
        std::reverse(chain.elements.begin() + 1, chain.elements.end());
    else
        std::reverse(chain.elements.begin(), chain.elements.end());
    operation->chains = std::move(chains);
    rebuildGeometryFromChains();
    operation->isDirty = true;
    refreshChainsTable();
    emit chainModified();
}

// ---------------------------------------------------------------------------
// Tool page

core::CadCamDocument* CamOperationDialog::document() const
{
    if (!canvas)
        return nullptr;
    return canvas->getDocument().get();
}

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

int CamOperationDialog::nextToolNumber()
{
    int number = 1;
    for (const std::shared_ptr<Tool>& tool : toolSource()) {
        if (tool && tool->number >= number)
            number = tool->number + 1;
    }
    return number;
}

void CamOperationDialog::setOperationToolId(const QString& id)
{
    if (!operation || operation->toolId == id)
        return;
    operation->toolId = id;
    // Another cutter makes the stored toolpath stale.
    operation->isDirty = true;
}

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

void CamOperationDialog::setupToolPage()
{
    toolPage = new QWidget(this);
    auto* layout = new QVBoxLayout(toolPage);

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

    toolTable = new QTableWidget(0, 6, toolPage);
    toolTable->setHorizontalHeaderLabels({QStringLiteral("Tool #"), QStringLiteral("Name"),
                                          QStringLiteral("Diameter"), QStringLiteral("Feed Rate"),
                                          QStringLiteral("Plunge Rate"), QStringLiteral("Spindle Speed")});
    toolTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    toolTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    toolTable->setSelectionMode(QAbstractItemView::SingleSelection);
    toolTable->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(toolTable);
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

    connectToolSettings();
    refreshLocalToolList();

    if (!operation || toolTable->rowCount() == 0)
        return;
    if (!operation->toolId.isEmpty())
        loadToolToLocalList(operation->toolId);
    if (toolTable->currentRow() < 0 && operation->type != OperationType::ZLevelProfile &&
        operation->type != OperationType::ContourArea) {
        toolTable->selectRow(0);
        updateToolSettingsArea(0);
    }
}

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

    settingsGroup->layout()->addWidget(toolTypeGroup);
    toolTypeGroup->hide();
}

void CamOperationDialog::connectToolSettings()
{
    auto store = [this](bool cutterGeometry) {
        return [this, cutterGeometry] {
            guarded(this, QStringLiteral("Tool Settings"), [this, cutterGeometry] { storeToolSettings(cutterGeometry); });
        };
    };
    using Double = ui::CalculatorDoubleSpinBox;
    using Integer = ui::CalculatorSpinBox;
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

void CamOperationDialog::refreshLocalToolList()
{
    if (!toolTable)
        return;
    {
        const bool blocked = toolTable->blockSignals(true);
        toolTable->setRowCount(0);
        toolTable->blockSignals(blocked);
    }
    std::vector<std::shared_ptr<Tool>> tools = toolSource();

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
    toolTable->setCurrentItem(nullptr);
    toolTable->clearSelection();
    toolTable->blockSignals(blocked);

    if (toolTable->rowCount() == 0)
        clearToolSettingsArea();
}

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

void CamOperationDialog::loadToolToLocalList(const QString& toolId)
{
    guarded(this, QStringLiteral("Tool"), [this, toolId] {
        if (!toolTable)
            return;
        for (int row = 0; row < toolTable->rowCount(); ++row) {
            const QTableWidgetItem* item = toolTable->item(row, 0);
            if (item && item->data(Qt::UserRole).toString() == toolId) {
                toolTable->selectRow(row);
                updateToolSettingsArea(row);
                return;
            }
        }
    });
}

void CamOperationDialog::updateToolSettingsArea(int row)
{
    guarded(this, QStringLiteral("Tool"), [this, row] {
        if (!toolTable || !operation)
            return;
        if (operation->type == OperationType::ContourArea && toolTable->selectedItems().isEmpty())
            return;
        if (row < 0 || row >= toolTable->rowCount() || !toolTable->item(row, 0))
            return;
        std::shared_ptr<Tool> tool = getActiveOrLibraryTool(toolTable->item(row, 0)->data(Qt::UserRole).toString());
        if (!tool)
            return;

        setOperationToolId(tool->id);

        const int number = tool->number >= 1 ? tool->number : row + 1;
        if (tool->number != number || tool->lengthOffset < 1 || tool->diameterOffset < 1) {
            const std::shared_ptr<Tool> corrected = copyTool(*tool);
            corrected->number = number;
            if (corrected->lengthOffset < 1)
                corrected->lengthOffset = number;
            if (corrected->diameterOffset < 1)
                corrected->diameterOffset = number;
            if (isProjectTool(corrected->id)) {
                replaceProjectTool(corrected, false);
                tool = corrected;
            }
        }

        setQuietly(toolNumberSpin, number);
        setTextQuietly(toolNameEdit, tool->name);
        setQuietly(toolDiameterSpin, tool->diameter);
        setQuietly(lengthOffsetSpin, tool->lengthOffset);
        setQuietly(diameterOffsetSpin, tool->diameterOffset);
        setQuietly(feedRateSpin, tool->feedRate);
        setQuietly(plungeRateSpin, tool->plungeRate > 0.0 ? tool->plungeRate : tool->feedRate * 0.5);
        setQuietly(spindleSpeedSpin, tool->spindleSpeed);

        const ToolPage page = toolPageFor(*tool);
        toolTypeStack->setCurrentIndex(page);
        toolTypeGroup->setVisible(page != NoPage);
        switch (page) {
        case ThreadMillPage: {
            const auto& mill = static_cast<const ThreadMill&>(*tool);
            setQuietly(threadMillPitchSpin, mill.pitch);
            setQuietly(threadMillTeethSpin, mill.numberOfTeeth < 1 ? 3 : mill.numberOfTeeth);
            const bool blocked = profileAngleCombo->blockSignals(true);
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

    const std::shared_ptr<Tool> edited = copyTool(*tool);
    edited->number = toolNumberSpin->value();
    edited->lengthOffset = lengthOffsetSpin->value();
    edited->diameterOffset = diameterOffsetSpin->value();
    edited->feedRate = feedRateSpin->value();
    edited->plungeRate = plungeRateSpin->value();
    edited->spindleSpeed = spindleSpeedSpin->value();

    switch (toolPageFor(*edited)) {
    case ThreadMillPage: {
        auto& mill = static_cast<ThreadMill&>(*edited);
        mill.pitch = threadMillPitchSpin->value();
        mill.numberOfTeeth = threadMillTeethSpin->value();
        mill.profileAngle = profileAngleCombo->currentIndex() == 1 ? 55.0 : 60.0;
        mill.threadSize = threadMillSizeEdit->text().trimmed();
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
    if (cutterGeometry)
        markToolUsersDirty(edited->id);
}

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
    if (operation && std::find(operations.begin(), operations.end(), operation) == operations.end())
        operations.push_back(operation);
    markOperationsUsingLibraryTools(operations, changedIds);
}

void CamOperationDialog::openToolLibrary()
{
    guarded(this, QStringLiteral("Select Tool from Library"), [this] {
        ToolManagerDialog library(true, this);
        const int result = library.exec();
        markLibraryToolUsers(operation, canvas, library.changedLibraryToolIds());
        if (result != QDialog::Accepted || library.getSelectedToolId().isEmpty())
            return;
        // The library's cutter, the one the user saw, even when a project
        // tool shares its id.
        const std::shared_ptr<Tool> picked = ToolLibrary::instance().getLibraryTool(library.getSelectedToolId());
        if (!picked)
            return;
        const std::shared_ptr<Tool> copy = copyTool(*picked);
        copy->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const int number = nextToolNumber();
        copy->number = number;
        copy->lengthOffset = number;
        copy->diameterOffset = number;
        addProjectTool(copy);
        ToolLibrary::instance().registerActiveTool(copy);
        setOperationToolId(copy->id);

        if (operation && operation->type == OperationType::Thread) {
            if (const auto* mill = dynamic_cast<const ThreadMill*>(copy.get()))
                setQuietly(threadPitchSpin, mill->pitch);
        }
        if (operation && operation->type == OperationType::Drill) {
            if (const auto* tap = dynamic_cast<const Tap*>(copy.get()))
                setQuietly(tappingPitchSpin, tap->pitch);
        }
        refreshLocalToolList();
        loadToolToLocalList(copy->id);
    });
}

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
        const QTableWidgetItem* item = toolTable->itemAt(pos);
        const int row = item ? item->row() : -1;
        QAction* remove = nullptr;
        if (row >= 0) {
            menu.addSeparator();
            remove = menu.addAction(QStringLiteral("Delete tool from active list..."));
        }
        const QAction* chosen = menu.exec(toolTable->viewport()->mapToGlobal(pos));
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
            if (other && other->toolId == id && (!operation || other->id != operation->id))
                users.push_back(other);
        }
    }
    if (!users.empty()) {
        const std::shared_ptr<Tool> tool = getActiveOrLibraryTool(id);
        QStringList names;
        for (const std::shared_ptr<Operation>& user : users)
            names << user->name;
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

    if (operation && operation->toolId == id) {
        QString replacement;
        if (operation->type != OperationType::ContourArea) {
            for (const std::shared_ptr<Tool>& tool : toolSource()) {
                if (tool && tool->id != id) {
                    replacement = tool->id;
                    break;
                }
            }
        }
        setOperationToolId(replacement);
    }
    for (const std::shared_ptr<Operation>& user : users)
        user->isDirty = true;
    refreshLocalToolList();
}

} // namespace cam

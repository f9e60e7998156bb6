/*
 * Builds the dialog that edits one machining operation and writes the settings back to it. The
 * constructor assembles the pages for the operation's type, and code shared by several types tests
 * a widget's pointer before using it. The first show loads the operation's values again. Generate
 * fills and checks a clone, and the shared operation is overwritten after that succeeds; then the
 * toolpath is requested. The five height fields hold absolute Z but can show it relative to the
 * selected chain or to the Top of Stock field, so the reference and the stored number have to be
 * kept apart.
 */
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

namespace {


// The switch has no default label, so a compiler can warn when a new operation type lacks a title.
// The return after it covers values outside the enumeration.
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

// These three types share setupContourSection and the Lead In/Out and Multi Passes pages.
// Engraving is not one of them, and applyContourSettings leaves it out as well.
bool isContourFamily(OperationType type)
{
    return type == OperationType::Contour || type == OperationType::TaperContour ||
           type == OperationType::Contour3D;
}

// The order must match the order in which setupUi fills the page stack, because onCategoryChanged
// uses the list row directly as the stack index. For Pocket the rows are 0 Toolpath Type, 1 Tool,
// 2 Cut Parameters, 3 Entry and 4 Depth Parameters.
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
    // Last for every type, so its row varies: 3 for Drill, 4 for Facing, 5 for Contour.
    pages << QStringLiteral("Depth Parameters");
    return pages;
}

} // namespace

// The canvas is the parent itself or else the first of its descendants that implements
// OperationDialogCanvas. The dialog also works without one, but pickHeight then returns at once.
// The operation may be null; the setup code then builds empty or hidden content.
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
        // The reference installed by addHeightRow captures this dialog and reads its operation and
        // Top of Stock field. A constant zero can still be called if a field formats its text
        // during the teardown.
        if (field)
            field->reference = [] { return 0.0; };
    }
}

void CamOperationDialog::setupUi()
{
    // Without an operation the type falls back to Transform, which has no pages of its own beyond
    // the four common ones.
    const OperationType type = operation ? operation->type : OperationType::Transform;
    auto* layout = new QHBoxLayout(this);
    pageList = new QListWidget(this);
    pageList->setFixedWidth(200);
    pageList->addItems(pageNamesFor(type));
    layout->addWidget(pageList);
    pageStack = new QStackedWidget(this);

    // Build order differs from display order on purpose: the contour section on the Cut Parameters
    // page connects to the tool table, Top of Stock and Depth, so the tool and depth pages have to
    // exist before it. The addWidget calls below restore the order of the page list.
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
    // Done after the connections so that the change of row reaches onCategoryChanged and opens the
    // first page.
    pageList->setCurrentRow(0);
}

// ---------------------------------------------------------------------------
// Z reference field

ZReferenceSpinBox::ZReferenceSpinBox(QWidget* parent) : ui::CalculatorDoubleSpinBox(parent) {}

ZReferenceSpinBox::~ZReferenceSpinBox() = default;

// The stored value stays absolute and the reference is subtracted for display alone: a stored Z of
// 8 with a reference of 10 shows as -2.000. Group separators are left out, so 1000 appears as
// 1000.000 without a thousands mark.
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

// The inverse of textFromValue: typing -2 with a reference of 10 stores 8. Unlike the display,
// this lets an exception from the reference through to the caller, so a number is not stored
// against an unknown zero.
double ZReferenceSpinBox::inputToStored(double value) const
{
    return reference() + value;
}

// Needed when the reference changes but the stored value does not, because then nothing else makes
// the spin box rewrite its text. The suffix is added by hand, since the line edit holds it as part
// of the text.
void ZReferenceSpinBox::refreshReference()
{
    if (QLineEdit* edit = lineEdit())
        edit->setText(textFromValue(value()) + suffix());
}

// ---------------------------------------------------------------------------
// Depth Parameters page

namespace {


// Name of a dynamic property that records the stock top a field was last related to. It is set on
// the fields of 2D milling operations, so a valid property also tells loadHeights which fields
// take part.
const char* const kStockReference = "stockReference";

// The "(Abs)" suffix holds for types without a reference combo; addHeightRow replaces it with
// plain mm where the shown number may be relative.
ZReferenceSpinBox* heightField(QWidget* parent)
{
    auto* field = new ZReferenceSpinBox(parent);
    field->setRange(-1000.0, 1000.0);
    field->setDecimals(3);
    field->setSuffix(QStringLiteral(" mm (Abs)"));
    return field;
}

// Types not listed get the block, including a type added later. Where it is missing, the depth-cut
// widgets are not created, which is why later code tests depthCutsCheck before touching the four
// of them.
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

// The order is a contract. A position here is the index into the operation's zReferenceModes and
// zReferenceOffsets, is compared with the ZRef constants, and forms the combo's object name, such
// as zReferenceMode4 for Depth. Reordering would attach stored modes to the wrong heights.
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
    // For this type the content sits in a scroll area. Layout and content are redirected to the
    // inner widget, so the code below adds its rows the same way in both cases.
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

    // All five exist before the first row is added: addHeightRow looks up a field's position
    // through heightFields, and the Clearance row already connects to Top of Stock, which gets its
    // own row later.
    clearanceSpin = heightField(this);
    retractSpin = heightField(this);
    feedPlaneSpin = heightField(this);
    topOfStockSpin = heightField(this);
    depthSpin = heightField(this);
    // The fields are still created so that heightFields holds valid pointers, but nothing is
    // loaded into them.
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
        // Not shown, yet kept in the array and loaded like the others. applyHeights writes it back
        // if the operation uses a feed plane, so a Z-level operation that does keeps its value.
        feedPlaneSpin->setEnabled(false);
        feedPlaneSpin->hide();
    }
    addHeightRow(depthForm, zLevel ? QStringLiteral("Top tool-tip Z:") : QStringLiteral("Top of Stock:"),
                 topOfStockSpin, QStringLiteral("Top of Stock"));
    addHeightRow(depthForm, zLevel ? QStringLiteral("Bottom tool-tip Z:") : QStringLiteral("Depth:"), depthSpin,
                 QStringLiteral("Depth"));
    addFlowlineDepthRows(depthForm, content);
    addContourAreaLinkRows(depthForm);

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
        // Keeps the three step fields in line with the box. A ramp contour overrides this
        // afterwards through updateDepthCutsForContourMethod.
        connect(depthCutsCheck, &QCheckBox::toggled, this, [this](bool on) {
            maxRoughStepSpin->setEnabled(on);
            finishPassesSpin->setEnabled(on);
            finishStepSpin->setEnabled(on);
        });
    }
    layout->addStretch();

    // Setting Top of Stock emits valueChanged, which runs followStockTop. The flag stops that from
    // shifting heights that are being loaded with their final values.
    stockFollowSuspended = true;
    loadHeights();
    stockFollowSuspended = false;
    if (depthCutsCheck) {
        depthCutsCheck->setChecked(operation->useDepthCuts);
        maxRoughStepSpin->setValue(operation->maxRoughingStepDown);
        finishPassesSpin->setValue(operation->finishPasses);
        finishStepSpin->setValue(operation->finishStepDown);
        // Set explicitly because toggled is emitted on a change only: a new box is unchecked, so
        // loading false sends no signal and the fields would stay enabled.
        maxRoughStepSpin->setEnabled(operation->useDepthCuts);
        finishPassesSpin->setEnabled(operation->useDepthCuts);
        finishStepSpin->setEnabled(operation->useDepthCuts);
        if (type == OperationType::Engraving) {
            // Engraving has no finish passes in depth to choose here, so both rows disappear with
            // their labels. The fields still hold the operation's values, and applyHeights writes
            // them back.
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
    // A cavity mill stores its depth relative to the stock top, while the field shows an absolute
    // Z. With a top of 3 and a stored depth of -13 the field shows -10; applyHeights turns it back
    // with -10 - 3 = -13.
    loadedDepth = operation->type == OperationType::CavityMill ? operation->topOfStock + operation->depth
                                                               : operation->depth;
    depthSpin->setValue(loadedDepth);
    // A second pass, after all values are in, because a shown number can depend on the chain or on
    // Top of Stock as well as on the field's own value.
    for (ZReferenceSpinBox* field : heightFields()) {
        // The numbers now relate to the loaded stock top.
        if (field->property(kStockReference).isValid())
            field->setProperty(kStockReference, topOfStockSpin->value());
        field->refreshReference();
    }
}

// Adds one height with its Pick button and, for 2D milling, the combo that chooses what the number
// is measured from. The operation must not be null, and the field has to be one of those in
// heightFields, since its index is found there.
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
        // Top of Stock cannot be measured from itself, so it is offered the first two modes alone.
        if (index != ZRefTopOfStock)
            combo->addItem(QStringLiteral("Incremental: Stock Top"), 2);
        // A stored mode that this combo does not offer falls back to the first entry, Absolute.
        const int current = combo->findData(operation->zReferenceModes[static_cast<std::size_t>(index)]);
        combo->setCurrentIndex(current >= 0 ? current : 0);
        field->referenceMode = combo->currentData().toInt();
        field->setProperty(kStockReference, operation->topOfStock);
        // Evaluated anew on each call, so a change of mode, chain or stock top takes effect
        // without installing another function. The chain case can throw when no usable chain gives
        // a height; textFromValue catches that and inputToStored does not.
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
        // Connected after the stored mode was selected, so restoring it does not run the handler
        // before the heights are loaded.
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
    // Captures the index instead of the field pointer; pickHeight looks the field up again when
    // the pick arrives.
    connect(pick, &QPushButton::clicked, this, [this, index, name] { pickHeight(index, name); });

    auto* rowLabel = new QLabel(label);
    // The row's field is a layout here, for which QFormLayout sets no buddy, so the label is tied
    // to the spin box by hand.
    rowLabel->setBuddy(field);
    form->addRow(rowLabel, row);
}

// Changes what the number is measured from and leaves the stored Z alone: Z 8 over a chain at Z 10
// reads 8 in Absolute and -2 in Incremental.
void CamOperationDialog::onReferenceModeChanged(int index, QComboBox* combo)
{
    ZReferenceSpinBox* field = heightFields()[static_cast<std::size_t>(index)];
    const int mode = combo->currentData().toInt();
    if (mode == 1) {
        try {
            // Called for its exception alone, before anything is changed. If the chain gives no
            // height, the combo returns to the mode still in force; its signals are blocked
            // meanwhile, as the change would otherwise enter this handler again.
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
    // followStockTop does not update this record in the other modes, so it may be out of date. If
    // the stock top went from 0 to 5 in Absolute mode, a later move from 5 to 6 must shift the
    // height by 1 and not by 6.
    field->setProperty(kStockReference, topOfStockSpin->value());
    field->refreshReference();
}

// Keeps the distance to the stock top constant for a field in stock-relative mode. If the top goes
// from 0 to 3, a Retract stored as 5 becomes 8 and still reads 5. Fields in other modes keep their
// absolute Z.
void CamOperationDialog::followStockTop(int index)
{
    ZReferenceSpinBox* field = heightFields()[static_cast<std::size_t>(index)];
    if (stockFollowSuspended || field->referenceMode != 2)
        return;
    const double before = field->property(kStockReference).toDouble();
    // In mode 2 the reference is the Top of Stock field, which already has its new value when the
    // signal arrives; the old one survives in the property alone.
    const double now = field->reference();
    field->setProperty(kStockReference, now);
    field->setValue(field->value() + now - before);
}

void CamOperationDialog::pickHeight(int index, const QString& name)
{
    if (!canvas)
        return;
    // The dialog gets out of the way while the user clicks in the model. It may be deleted before
    // the pick ends, so the callbacks hold a QPointer and do nothing once it is null.
    hide();
    const QPointer<CamOperationDialog> self(this);
    auto reappear = [self] {
        if (!self)
            return;
        self->show();
        self->raise();
        self->activateWindow();
    };
    // The first callback receives the picked Z, the second brings the dialog back when there is no
    // value to store. Both end in reappear, since the dialog would otherwise stay hidden.
    canvas->startZCoordinatePicking(
        tr("Pick %1 (Click on 3D face, vertex, or hole center)").arg(name),
        [self, index, reappear](double z) {
            if (!self)
                return;
            ZReferenceSpinBox* field = self->heightFields()[static_cast<std::size_t>(index)];
            // The picked Z is absolute, as is the stored value, so no conversion is needed in any
            // reference mode. A pick for Top of Stock also moves the heights that follow it.
            field->setValue(z);
            field->refreshReference();
            reappear();
        },
        reappear);
}

// Ramp, method 1, works with depth cuts, so the box is checked and locked and the finish fields
// are disabled. The guard makes this a no-op for other operation types and while the contour
// section has not been built yet.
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
        // The box keeps the check Ramp gave it, so after leaving Ramp the fields are enabled until
        // the user clears it.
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
    // These two types return before cutForm and the direction combo are made, which is one reason
    // setRowShown tests cutForm.
    if (type == OperationType::ContourArea || type == OperationType::Engraving) {
        // These sections build their own content.
        if (type == OperationType::Engraving)
            setupEngravingSection(layout);
        else
            setupContourAreaSection(layout);
        return;
    }
    cutForm = new QFormLayout();
    // Each type section places the combo under its own label, or not at all.
    cutDirectionCombo = new QComboBox();
    // Both the data and the order matter: applyContourSettings reads the data as the climb flag,
    // while setupContourSection selects by index, 0 for climb.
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
        // A section that uses the combo gives it a parent by adding it to the form, so a missing
        // parent means that no section took it. Without this step nobody would own and delete it.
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
    // The null test is needed for a taper contour, which has neither a contour type nor a 3D mode
    // combo and passes null from setupContourSection.
    if (combo)
        combo->setCurrentIndex(combo->findData(value));
}

} // namespace

// Builds the widgets for three operation types, then loads the stored values at the end. The
// connections that show or hide rows are made before the loading, so a stored choice other than
// the first entry adjusts the rows through the same path as a click.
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

    // The data are the codes the operation stores and do not follow the order of the entries: Left
    // is entry 0 with code 1, Off is entry 2 with code 0. Reading and writing must therefore go by
    // data, not by index.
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
        // The summary depends on fields of three pages, so each of them triggers it. The page list
        // is included as well, which refreshes the text whenever the user changes pages.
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
        // Both rows start hidden, which fits the first entry, 2D. A stored method 0 leaves the
        // combo at that entry and sends no signal, so updateContourTypeRows would not run to hide
        // them.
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
        // The first entry is the chamfer, which needs both rows, so here they start visible.
        // Loading method 0 moves the combo to the wireframe trace, and the signal then hides them.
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
    setupCutSideConflict(form);

    const auto* contour = dynamic_cast<const ContourOperation*>(operation.get());
    if (!contour)
        return;
    selectData(compensationCombo, contour->compensation);
    selectData(compensationTypeCombo, contour->compMethod);
    // Contour and Contour3D keep their choice in the same field, method, but show it in different
    // combos; whichever exists is set.
    selectData(contourTypeCombo ? contourTypeCombo : mode3DCombo, contour->method);
    selectData(cuttingMethodCombo, contour->cuttingMethod);
    keepToolDownCheck->setChecked(contour->keepToolDown);
    cutDirectionCombo->setCurrentIndex(contour->climbMilling ? 0 : 1);
    stockWallsSpin->setValue(contour->stockToLeaveWalls);
    stockFloorsSpin->setValue(contour->stockToLeaveFloors);
    // The offset field is created together with the width field in both branches, so one test
    // covers the two.
    if (chamferWidthSpin) {
        chamferWidthSpin->setValue(contour->chamferWidth);
        chamferOffsetSpin->setValue(contour->chamferTipClearance);
    }
}

// QFormLayout keeps a row's label visible when its field is hidden, so the label is switched along
// with it. A row without a label is handled too.
void CamOperationDialog::setRowShown(QWidget* field, bool shown)
{
    if (!field || !cutForm)
        return;
    field->setVisible(shown);
    if (QWidget* label = cutForm->labelForField(field))
        label->setVisible(shown);
}

// Runs for the user's choice and also while the stored method is loaded. It ends by updating the
// depth-cut block, because Ramp changes what may be set there.
void CamOperationDialog::updateContourTypeRows(int index)
{
    if (!contourTypeCombo)
        return;
    const int method = contourTypeCombo->itemData(index).toInt();
    setRowShown(chamferWidthSpin, index >= 0 && method == 3);
    setRowShown(chamferOffsetSpin, index >= 0 && (method == 2 || method == 3));
    updateDepthCutsForContourMethod();
}

// Mode 3 is the chamfer. The index is tested because a stored value that no entry carries leaves
// the combo at -1, and the rows are then hidden.
void CamOperationDialog::update3DModeRows(int index)
{
    if (!mode3DCombo)
        return;
    const bool chamfer = index >= 0 && mode3DCombo->itemData(index).toInt() == 3;
    setRowShown(chamferWidthSpin, chamfer);
    setRowShown(chamferOffsetSpin, chamfer);
}

// Computes the chamfer from what the fields show now and writes either the result or the reason
// for failing into the label. It runs on many signals, some of them during construction, so it
// first checks that its widgets exist.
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
    // The name comes from addHeightRow, where 4 is the position of Depth in heightFields.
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
        // Works on a copy, so trying out numbers does not alter the operation before Generate is
        // pressed.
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
        // Thrown to reach the handler below, which shows the text in the label. No message box
        // appears, as this can run on each keystroke.
        if (!cutter)
            throw std::runtime_error("Select a cutter.");
        // Shares its calculation with applyHeights, so the preview and the check on Generate
        // agree. OpenCASCADE reports errors as Standard_Failure, which has a handler of its own.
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
    // Created without a parent; setupUi hands the page to the stack, which takes ownership.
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

    // The cast gives null for a missing operation or another type, and the fields then keep their
    // initial values.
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
    // Separate from finishPassesSpin on the Depth Parameters page: this one is stored in
    // contourFinishPasses, the other in the operation's finishPasses. At least one rough pass is
    // required, while finish passes may be 0.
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
    // Loads the values at the first show alone. pickHeight hides the dialog and shows it again,
    // and a reload at that point would discard the user's edits and the picked height. The mark is
    // set before loading, so a load that fails is not tried again at the next show.
    if (!property("initialValuesShown").toBool()) {
        setProperty("initialValuesShown", true);
        guarded(this, QStringLiteral("Operation"), [this] { updateFromOperation(); });
    }
    // The Pocket tool stores a picked entry point without reloading.
    refreshEntryPointLabel();
}

// Copies the operation's present values into the widgets, since it may have changed between
// building the dialog and showing it. Widgets that this type does not have are skipped.
void CamOperationDialog::updateFromOperation()
{
    if (!operation)
        return;
    loadContourAreaFields();
    if (forceToolChangeCheck)
        forceToolChangeCheck->setChecked(operation->forceToolChange);
    if (programStopCheck)
        programStopCheck->setChecked(operation->programStopBefore);
    // The canvas tool may have changed Top of Stock and a stock-relative
    // height together: load them as they are, without the follow rule
    // shifting those heights a second time.
    stockFollowSuspended = true;
    // The flag has to be cleared on failure too; otherwise the stock-relative heights would no
    // longer follow Top of Stock for the rest of the dialog's life. The exception then goes on to
    // the caller.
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
    // If the user does not confirm, the dialog stays open and nothing has been written.
    if (!confirmCutSide())
        return;
    try {
        // Settings that cannot be applied are reported, and the dialog stays open for correction.
        // The shared operation is unchanged in that case, since the errors arise while the copy is
        // being filled and checked.
        applySettingsToOperation();
    } catch (const std::exception& e) {
        ui::Prompter::warning(this, tr("Invalid machining parameters"), QString::fromUtf8(e.what()));
        return;
    } catch (const Standard_Failure& e) {
        ui::Prompter::warning(this, tr("Invalid machining parameters"), QString::fromUtf8(e.GetMessageString()));
        return;
    }
    // Closes the dialog before asking for the toolpath, so the receivers of the signal already
    // find the new settings in the operation.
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
    // Holds edited tool numbers back until the operation has been updated, so a failed check
    // leaves the project's tool as it was.
    std::shared_ptr<Tool> pendingTool;

    applyContourAreaSettings(*work);
    if (forceToolChangeCheck)
        work->forceToolChange = forceToolChangeCheck->isChecked();
    if (programStopCheck)
        work->programStopBefore = programStopCheck->isChecked();

    if (operationNameEdit) {
        // A blank name is ignored and the old one stays.
        const QString name = operationNameEdit->text().trimmed();
        if (!name.isEmpty())
            work->name = name;
    }

    if (toolTable && toolTable->currentRow() >= 0 && toolTable->currentRow() < toolTable->rowCount()) {
        // A table can have a current row with nothing selected. For these two types that does not
        // count as a choice, and the operation keeps its tool.
        const bool needsSelection =
            work->type == OperationType::ZLevelProfile || work->type == OperationType::ContourArea;
        if (!needsSelection || !toolTable->selectedItems().isEmpty()) {
            const QString id = currentRowToolId();
            if (!id.isEmpty()) {
                work->toolId = id;
                const std::shared_ptr<Tool> tool = getActiveOrLibraryTool(id);
                // Numbers, offsets, feed and speed are edited on project tools alone; for a
                // library tool just the id is stored. A field that does not exist falls back to
                // the tool's own value, so it cannot register as a change.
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
                        // The changes go into a copy because the existing tool object may be in
                        // use elsewhere; the copy replaces it at the very end.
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
    // Comes after the tool id and the contour settings because it reads both: method 1 forces
    // depth cuts, method 2 triggers the chamfer check, and the height check needs the cutter of
    // the copy.
    applyHeights(*work);
    if (const std::shared_ptr<Tool> cutter = getActiveOrLibraryTool(work->toolId)) {
        // A message here means that the cutter does not suit the operation; as an exception it
        // reaches onGenerate, which shows it.
        const QString unsuited = unsuitedCutterMessage(*work, *cutter);
        if (!unsuited.isEmpty())
            throw std::runtime_error(unsuited.toStdString());
    }

    // Assigns into the existing object instead of replacing the pointer, so the other holders of
    // the shared operation see the new settings.
    if (!assignOperation(*operation, *work))
        throw std::runtime_error("The operation could not be updated.");
    // Marks the operation as changed, so its present toolpath no longer counts as matching the
    // settings.
    operation->isDirty = true;
    if (pendingTool)
        replaceProjectTool(pendingTool, true);
}

// Writes the contour widgets into the target. The taper fields come first; a taper contour that is
// also a ContourOperation then continues with the common part.
void CamOperationDialog::applyContourSettings(Operation& target) const
{
    if (auto* taper = dynamic_cast<TaperContourOperation*>(&target)) {
        if (taperAngleSpin)
            taper->taperAngle = taperAngleSpin->value();
        if (wallOrientationCombo)
            taper->isExternalWall = wallOrientationCombo->currentData().toBool();
    }
    auto* contour = dynamic_cast<ContourOperation*>(&target);
    // The compensation combo stands for the whole section: if it exists, setupContourSection has
    // run, and the compensation type, direction and stock fields used below exist as well.
    if (!contour || target.type == OperationType::Engraving || !compensationCombo)
        return;
    contour->compensation = compensationCombo->currentData().toInt();
    contour->compMethod = compensationTypeCombo->currentData().toInt();
    // A taper contour has neither combo, so its method is left as it was.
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

// Writes the heights and depth cuts and then, for 2D milling, checks them. It throws when a
// reference cannot be evaluated, a cutter is missing or a check fails; the target is then partly
// written, which is harmless as the caller passes a copy.
void CamOperationDialog::applyHeights(Operation& target) const
{
    if (!clearanceSpin)
        return;
    target.clearanceHeight = clearanceSpin->value();
    target.retractHeight = retractSpin->value();
    if (usesFeedPlane(target))
        target.feedHeight = feedPlaneSpin->value();
    // Has to be set before the depth, because a cavity mill subtracts it: a field at -10 with a
    // top of 3 stores -13, the reverse of loadHeights.
    target.topOfStock = topOfStockSpin->value();
    target.depth = target.type == OperationType::CavityMill ? depthSpin->value() - target.topOfStock
                                                            : depthSpin->value();

    auto* contour = dynamic_cast<ContourOperation*>(&target);
    // Stored before the height check, so that it judges the depth-cut
    // settings being written rather than the old ones.
    if (depthCutsCheck) {
        // A ramp uses depth cuts whatever the box shows, the same rule that
        // updateDepthCutsForContourMethod applies on screen.
        target.useDepthCuts = (contour && contour->method == 1) || depthCutsCheck->isChecked();
        target.maxRoughingStepDown = maxRoughStepSpin->value();
        target.finishPasses = finishPassesSpin->value();
        target.finishStepDown = finishStepSpin->value();
    }

    if (!isMill2D(target))
        return;
    const std::array<ZReferenceSpinBox*, 5> fields = heightFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Without a feed plane its mode and offset stay as stored, and its reference is not
        // evaluated.
        if (i == ZRefFeed && !usesFeedPlane(target))
            continue;
        target.zReferenceModes[i] = fields[i]->referenceMode;
        // The offset is what the user sees in the field: Z 8 over a chain at Z 10 is stored as
        // mode 1 with offset -2. Mode and offset together let the height be worked out again from
        // the reference.
        target.zReferenceOffsets[i] = fields[i]->value() - fields[i]->reference();
    }
    // Runs after the loop so that it finds the new modes and offsets, and before the check, which
    // should judge the final heights.
    resolveMill2DZ(target);
    const std::shared_ptr<Tool> cutter = getActiveOrLibraryTool(target.toolId);
    if (!cutter)
        throw std::runtime_error("Select a cutter.");
    validateMill2DHeights(target, *cutter);
    // The result is not used; the call is made for its exceptions, so that a chamfer that cannot
    // be computed stops Generate.
    if (contour && contour->method == 2)
        calculateChamferDepth(*contour, *cutter);
}

} // namespace cam

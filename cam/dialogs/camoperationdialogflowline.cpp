// Flowline rows of the Cut Parameters page and its "Surface Flow" page.

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/camoperationdialogwidgets.h"
#include "cam/model/operations.h"

namespace cam {

using namespace dialogwidgets;

namespace {

// Shared by the two overrun fields and the seam field when CAD faces are selected. It is converted
// with fromLatin1, so the text must stay within Latin-1.
const char* const kTrimmedTip =
    "Disabled for trimmed CAD faces: paths stop at the selected face boundary and retract between spans.";

// Emoji texts are put together from their code points so that no source
// encoding can change them.
QString symbol(std::initializer_list<char32_t> codePoints)
{
    QString text;
    // QString holds UTF-16, so a code point above 0xFFFF becomes two units: 0x1F30A is stored as
    // D83C DF0A. A single QChar could not hold it, which is why fromUcs4 is used.
    for (char32_t code : codePoints)
        text += QString::fromUcs4(&code, 1);
    return text;
}

// Appends the degree sign by its code: 45 with one decimal gives "45.0°".
QString degreeText(double value, int decimals)
{
    return QString::number(value, 'f', decimals) + QChar(0x00B0);
}

} // namespace

// Adds its rows only for a Flowline operation. For other types it returns before touching
// anything, so the common cut direction combo stays in use and applyFlowlineSettings finds nothing
// to save. Once all rows exist, loadFlowlineRows fills them.
void CamOperationDialog::setupFlowlineSection(QFormLayout* form)
{
    auto* flowline = dynamic_cast<FlowlineOperation*>(operation.get());
    if (!flowline)
        return;
    QWidget* page = cutParametersPage;
    flowInclineLabel = new QLabel(page);
    flowInclineLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #38bdf8; font-size: 13px;"));
    form->addRow(QStringLiteral("Surface Incline:"), flowInclineLabel);

    // Edits stepDown, the one field behind both meanings named in the tooltip. The null parent is
    // no leak: adding a field to a form layout hands it to the widget that owns the layout.
    flowStepoverSpin = doubleField(0.01, 20.0, 0.1, QStringLiteral(" mm"), nullptr);
    flowStepoverSpin->setToolTip(QStringLiteral("CAD faces: maximum sampled surface spacing, not Z stepdown. Legacy "
                                                "analytical geometry retains Z stepdown."));
    form->addRow(QStringLiteral("Surface Stepover (CAD):"), flowStepoverSpin);
    flowChordSpin = doubleField(0.001, 0.1, 0.001, QStringLiteral(" mm"), nullptr);
    form->addRow(QStringLiteral("CAD Path Chord Tolerance:"), flowChordSpin);
    // The spiral is listed first but stored as 2, so row and value differ: row 0 is 2, row 1 is 0
    // and row 2 is 1. The style must therefore be selected and read through the item data, not the
    // index.
    flowStyleCombo = dataCombo({{"Spiral (complete cone/cylinder, ball mill)", 2},
                                {"One-Way (retract between trimmed passes)", 0},
                                {"Zig-Zag Milling (Faster / Bi-directional)", 1}},
                               page);
    form->addRow(QStringLiteral("Cutting Style:"), flowStyleCombo);
    // The pass direction takes the place of the common cut direction, which
    // stays with the dialog unseen.
    cutDirectionCombo->setParent(this);
    cutDirectionCombo->hide();
    // From here on the member points to the new combo, so loading and saving use Forward and
    // Reverse. They are kept in climbMilling, with Forward as true. Forward has to stay the first
    // item because loadFlowlineRows selects it by index 0.
    cutDirectionCombo = dataCombo({{"Forward", true}, {"Reverse", false}}, page);
    form->addRow(QStringLiteral("Pass Direction:"), cutDirectionCombo);
    flowStartOverrunSpin = doubleField(0.0, 50.0, 0.5, QStringLiteral(" mm (Open Air)"), nullptr);
    form->addRow(QStringLiteral("Start Tangent Overrun:"), flowStartOverrunSpin);
    flowEndOverrunSpin = doubleField(0.0, 50.0, 0.5, QStringLiteral(" mm (Open Air)"), nullptr);
    form->addRow(QStringLiteral("End Tangent Overrun:"), flowEndOverrunSpin);
    flowSeamSpin =
        doubleField(0.0, 90.0, 1.0, QStringLiteral(" deg (Closed 360") + QChar(0x00B0) + QStringLiteral(" Overlap)"),
                    nullptr);
    form->addRow(QStringLiteral("Closed Seam Overlap:"), flowSeamSpin);
    flowStockSpin = doubleField(0.0, 20.0, 0.05, QStringLiteral(" mm"), nullptr);
    form->addRow(QStringLiteral("Stock to Leave (Finish):"), flowStockSpin);
    // Must come last. loadFlowlineRows tests only flowInclineLabel, the first widget created
    // above, and then uses all the others without a check.
    loadFlowlineRows();
}

// Fills the rows from the stored operation and can be called again when that operation changes. It
// returns early for other types and before the section is built. Besides the values, it decides
// which of the overrun and seam fields can be edited.
void CamOperationDialog::loadFlowlineRows()
{
    const auto* flowline = dynamic_cast<const FlowlineOperation*>(operation.get());
    if (!flowline || !flowInclineLabel)
        return;
    flowInclineLabel->setText(QStringLiteral("Face Incline: ") + degreeText(flowline->faceAngle, 1));
    flowStepoverSpin->setValue(flowline->stepDown);
    flowChordSpin->setValue(flowline->chordTolerance);
    // Selected by the stored number, since the order of the list does not follow it.
    selectDataWhenFound(flowStyleCombo, flowline->cuttingStyle);
    cutDirectionCombo->setCurrentIndex(flowline->climbMilling ? 0 : 1);
    flowStartOverrunSpin->setValue(flowline->startExtension);
    flowEndOverrunSpin->setValue(flowline->endExtension);
    flowSeamSpin->setValue(flowline->seamOverlapAngle);
    flowStockSpin->setValue(flowline->stockToLeave);

    // Trimmed faces stop at their boundary; an analytic surface overruns its
    // open edges or overlaps its seam.
    QString startTip, endTip, seamTip;
    // Both start as false, which is the result for trimmed faces. The closed surface case turns on
    // only the seam field and the open surface case only the overruns, so the two kinds are never
    // enabled together.
    bool overrunsOn = false, seamOn = false;
    // Selected faces are tested first and win over the surface flags: a cone picked as a CAD face
    // gets the trimmed tip and no seam overlap, although isConicalSurface is set.
    if (flowline->hasSelectedFaces()) {
        startTip = endTip = seamTip = QString::fromLatin1(kTrimmedTip);
    } else if (flowline->isConicalSurface || flowline->isClosedRevolved) {
        startTip = endTip = QStringLiteral("Bypassed for closed 360") + QChar(0x00B0) +
                            QStringLiteral(" surfaces (Closed Seam Overlap is used instead)");
        seamTip = QStringLiteral("Angle (deg) to overlap past 360") + QChar(0x00B0) +
                  QStringLiteral(" to eliminate start/stop witness mark");
        seamOn = true;
    } else {
        startTip = QStringLiteral("Open-air tangent entry overrun past edge");
        endTip = QStringLiteral("Open-air tangent exit overrun past edge");
        seamTip = QStringLiteral("Only applies to closed 360") + QChar(0x00B0) + QStringLiteral(" surfaces");
        overrunsOn = true;
    }
    // Disabling a field only blocks editing. Its value stays, and applyFlowlineSettings still
    // writes it back, so a stored overrun is not lost while the surface is closed or trimmed.
    flowStartOverrunSpin->setEnabled(overrunsOn);
    flowStartOverrunSpin->setToolTip(startTip);
    flowEndOverrunSpin->setEnabled(overrunsOn);
    flowEndOverrunSpin->setToolTip(endTip);
    flowSeamSpin->setEnabled(seamOn);
    flowSeamSpin->setToolTip(seamTip);
}

// Counterpart of loadFlowlineRows: each value loaded from a field there is written back here, so a
// new row needs a line in both. The test of flowStepoverSpin covers the whole section. The four
// flip settings of the Surface Flow page are not handled here, because their buttons change the
// dialog's operation directly.
void CamOperationDialog::applyFlowlineSettings(Operation& target) const
{
    auto* flowline = dynamic_cast<FlowlineOperation*>(&target);
    if (!flowline || !flowStepoverSpin)
        return;
    flowline->stepDown = flowStepoverSpin->value();
    flowline->chordTolerance = flowChordSpin->value();
    flowline->cuttingStyle = flowStyleCombo->currentData().toInt();
    // This is the Forward and Reverse combo that setupFlowlineSection put in place of the common
    // one; its item data is a bool.
    flowline->climbMilling = cutDirectionCombo->currentData().toBool();
    flowline->startExtension = flowStartOverrunSpin->value();
    flowline->endExtension = flowEndOverrunSpin->value();
    flowline->seamOverlapAngle = flowSeamSpin->value();
    flowline->stockToLeave = flowStockSpin->value();
    // Has its own test because setupFlowlineSection does not create this check box. When it is
    // absent, the target keeps its autoFitPlanarDepth.
    if (flowAutoDepthCheck)
        flowline->autoFitPlanarDepth = flowAutoDepthCheck->isChecked();
}

// Builds the page in three steps that depend on each other: the labels and buttons are created,
// the buttons are connected, and updateSurfaceFlowLabels then writes the texts. The page is
// created without a parent, so it has no owner until it is placed in a container.
void CamOperationDialog::setupSurfaceFlowPage()
{
    surfaceFlowPage = new QWidget();
    auto* layout = new QVBoxLayout(surfaceFlowPage);
    layout->setSpacing(12);
    auto* title = new QLabel(symbol({0x1F30A}) + QStringLiteral(" 3D Surface Flowline Controls"), surfaceFlowPage);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: #38bdf8;"));
    layout->addWidget(title);
    auto* intro = new QLabel(QStringLiteral("3-axis CAD surface finishing: trimmed passes, normal cutter offset and "
                                            "retract links. Verify target gouges and holder clearance before "
                                            "machining."),
                             surfaceFlowPage);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 11px; margin-bottom: 4px;"));
    layout->addWidget(intro);

    auto* card = new QFrame(surfaceFlowPage);
    card->setStyleSheet(
        QStringLiteral("background-color: #1e293b; border: 1px solid #334155; border-radius: 8px; padding: 10px;"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setSpacing(4);
    // Both labels of the card start empty; updateSurfaceFlowLabels writes them according to the
    // kind of surface.
    surfaceTypeLabel = new QLabel(card);
    surfaceTypeLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #f8fafc; font-size: 12px;"));
    surfaceDetailLabel = new QLabel(card);
    surfaceDetailLabel->setStyleSheet(QStringLiteral("color: #cbd5e1; font-size: 11px;"));
    cardLayout->addWidget(surfaceTypeLabel);
    cardLayout->addWidget(surfaceDetailLabel);
    layout->addWidget(card);

    auto* group = new QGroupBox(QStringLiteral("Flowline Orientation & Step Parameters"), surfaceFlowPage);
    group->setStyleSheet(QStringLiteral(
        "QGroupBox { font-weight: bold; color: #e2e8f0; border: 1px solid #334155; border-radius: 8px; margin-top: "
        "8px; padding-top: 14px; }QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setSpacing(10);

    // Builds one row with a name, a value and a flip button. `value` and `flip` are references to
    // pointers, so the calls below store the new widgets straight into the dialog's members. Those
    // members are valid only after the call, which is why the connections come later.
    auto makeRow = [](QWidget* parent, const QString& name, QLabel*& value, QPushButton*& flip,
                      const QString& tip) {
        auto* row = new QWidget(parent);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 4, 6, 4);
        auto* nameLabel = new QLabel(name, row);
        // Each row has a layout of its own, so nothing lines up the columns between rows. The
        // fixed name width makes all values start at the same place.
        nameLabel->setFixedWidth(140);
        nameLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #e2e8f0; font-size: 12px;"));
        value = new QLabel(row);
        value->setStyleSheet(QStringLiteral("color: #38bdf8; font-weight: bold; font-size: 12px;"));
        flip = new QPushButton(symbol({0x1F504}) + QStringLiteral(" Flip"), row);
        flip->setCursor(Qt::PointingHandCursor);
        flip->setToolTip(tip);
        flip->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: #0284c7; color: white; font-weight: bold; border-radius: 4px; padding: "
            "5px 16px; }QPushButton:hover { background-color: #0369a1; }QPushButton:pressed { background-color: "
            "#0c4a6e; }"));
        rowLayout->addWidget(nameLabel, 0);
        // Only the value has a stretch factor, so it takes the spare width and pushes the button
        // to the right edge.
        rowLayout->addWidget(value, 1);
        rowLayout->addWidget(flip, 0);
        return row;
    };
    // The order of the four rows is only visual. What matters is that each label and button pair
    // belongs to the same setting, since the connections and updateSurfaceFlowLabels address them
    // by member.
    groupLayout->addWidget(makeRow(group, QStringLiteral("Tool Offset Side:"), flowOffsetLabel, flowOffsetButton,
                                   QStringLiteral("Tool offset side relative to surface normal. Standard Offset "
                                                  "positions the tool on the free air side for both bosses and "
                                                  "pocket fillets. Invert only if CAD surface normals are flipped.")));
    groupLayout->addWidget(makeRow(group, QStringLiteral("Cutting Direction:"), flowCutDirLabel, flowCutDirButton,
                                   QStringLiteral("Flip between Along Surface (Circumferential/Longitudinal) and "
                                                  "Across Profile (Transverse Scallop)")));
    groupLayout->addWidget(makeRow(group, QStringLiteral("Step Sequence:"), flowStepDirLabel, flowStepDirButton,
                                   QStringLiteral("Flip between Top-to-Bottom (Z-High down to Z-Low) and "
                                                  "Bottom-to-Top (Z-Low up to Z-High)")));
    groupLayout->addWidget(makeRow(group, QStringLiteral("Start Corner / Side:"), flowStartLabel, flowStartButton,
                                   QStringLiteral("Flip start position along the path (Side A vs Side B)")));
    layout->addWidget(group);
    layout->addStretch();

    // A flip changes the stored operation at once, so its old toolpath no
    // longer matches it.
    auto flipper = [this](int FlowlineOperation::*field) {
        // `field` is a pointer to an int member and is captured by value, so the handler stays
        // valid after flipper has returned. One handler body serves all four settings this way.
        return [this, field] {
            // The operation is looked up at each click rather than captured at setup, so a flip
            // acts on the operation the dialog holds at that moment, and does nothing if it is not
            // a Flowline one.
            auto* flowline = dynamic_cast<FlowlineOperation*>(operation.get());
            if (!flowline)
                return;
            // Toggles between 0 and 1, and turns any other value into 0: 0 becomes 1, 1 becomes 0,
            // and 2 would also become 0.
            flowline->*field = flowline->*field == 0 ? 1 : 0;
            // Two flips restore the value but leave the flag set, as the old value is not
            // compared.
            flowline->isDirty = true;
            updateSurfaceFlowLabels();
        };
    };
    // Every field passed here must be an int of FlowlineOperation, because that is the member
    // pointer type flipper accepts.
    connect(flowOffsetButton, &QPushButton::clicked, this, flipper(&FlowlineOperation::flowOffset));
    connect(flowCutDirButton, &QPushButton::clicked, this, flipper(&FlowlineOperation::flowCutDir));
    connect(flowStepDirButton, &QPushButton::clicked, this, flipper(&FlowlineOperation::flowStepDir));
    connect(flowStartButton, &QPushButton::clicked, this, flipper(&FlowlineOperation::flowStart));
    // Gives the labels their first texts; until this call they are empty, and afterwards only a
    // refresh changes them.
    updateSurfaceFlowLabels();
}

// Rewrites the card and the four value labels from the stored operation. It keeps no state of its
// own, so it can be called at any time; the flip handlers call it after each change. For an
// operation of another type the old texts remain.
void CamOperationDialog::updateSurfaceFlowLabels()
{
    const auto* flowline = dynamic_cast<const FlowlineOperation*>(operation.get());
    if (!flowline)
        return;
    if (surfaceTypeLabel && surfaceDetailLabel) {
        // The order of the tests decides: a surface flagged both conical and curved is shown as
        // conical, and one with neither flag is described as planar.
        if (flowline->isConicalSurface) {
            surfaceTypeLabel->setText(symbol({0x1F3AF}) + QStringLiteral(" Conical / Revolved 3D Surface Detected"));
            // Each arg call fills the lowest numbered marker still left, so the calls must follow
            // the order of the markers. A centre at (10, 20) with a 45 degree slope starts as
            // "Center: (10.00, 20.00) | Slope Angle: 45.0°".
            surfaceDetailLabel->setText(QStringLiteral("Center: (%1, %2) | Slope Angle: %3 | Top R: %4 mm, Bot R: %5 mm")
                                            .arg(flowline->coneCenter.x, 0, 'f', 2)
                                            .arg(flowline->coneCenter.y, 0, 'f', 2)
                                            .arg(degreeText(flowline->coneAngleDeg, 1))
                                            .arg(flowline->coneRadiusTop, 0, 'f', 2)
                                            .arg(flowline->coneRadiusBottom, 0, 'f', 2));
        } else if (flowline->isCurvedSurface) {
            surfaceTypeLabel->setText(symbol({0x1F518}) + QStringLiteral(" Cylindrical Fillet Surface Detected"));
            surfaceDetailLabel->setText(QStringLiteral("Fillet Radius: %1 mm | Incline Angle: %2")
                                            .arg(flowline->filletRadius, 0, 'f', 2)
                                            .arg(degreeText(flowline->faceAngle, 1)));
        } else {
            surfaceTypeLabel->setText(symbol({0x1F4D0}) + QStringLiteral(" Planar Chamfer / Sloped Wall Surface"));
            // The normal is printed with two decimals, so small components vanish: 0.004 is shown
            // as 0.00.
            surfaceDetailLabel->setText(QStringLiteral("Incline Angle: %1 | Normal: [%2, %3, %4]")
                                            .arg(degreeText(flowline->faceAngle, 1))
                                            .arg(flowline->faceNormal.x, 0, 'f', 2)
                                            .arg(flowline->faceNormal.y, 0, 'f', 2)
                                            .arg(flowline->faceNormal.z, 0, 'f', 2));
        }
    }
    const QString arrow = QString(QChar(0x2192));
    // Skips a label that has not been created. Zero gives the first text and any other value the
    // second, which fits the flip handler, where every nonzero value returns to 0.
    auto show = [](QLabel* label, int value, const QString& first, const QString& second) {
        if (label)
            label->setText(value == 0 ? first : second);
    };
    show(flowOffsetLabel, flowline->flowOffset,
         symbol({0x1F7E2}) + QStringLiteral(" Normal Offset (Air Side / Standard)"),
         symbol({0x1F504}) + QStringLiteral(" Inverted Offset (Reverse Normal)"));
    // The second code point, 0xFE0F, is a variation selector that asks for the colour emoji form
    // of the arrow before it. It has to follow its symbol directly.
    show(flowCutDirLabel, flowline->flowCutDir,
         symbol({0x27A1, 0xFE0F}) + QStringLiteral(" Along Surface (Longitudinal / Rings)"),
         symbol({0x2B07, 0xFE0F}) + QStringLiteral(" Across Profile (Transverse Scallop Strokes)"));
    show(flowStepDirLabel, flowline->flowStepDir,
         symbol({0x1F53D}) + QStringLiteral(" Top to Bottom (Z-High ") + arrow + QStringLiteral(" Z-Low)"),
         symbol({0x1F53C}) + QStringLiteral(" Bottom to Top (Z-Low ") + arrow + QStringLiteral(" Z-High)"));
    // Start side, with 0 as Side A and 1 as Side B. As with the rows above, the pair of texts must
    // match the meaning of the stored numbers, since the label is all the user sees of them.
    show(flowStartLabel, flowline->flowStart,
         symbol({0x1F170, 0xFE0F}) + QStringLiteral(" Side A (Standard Entry / CCW)"),
         symbol({0x1F171, 0xFE0F}) + QStringLiteral(" Side B (Opposite Corner / CW)"));
}

} // namespace cam

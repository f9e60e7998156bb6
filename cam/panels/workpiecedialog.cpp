/*
 * Edits a private copy of a workpiece. The part, blank and check buttons only emit requests; picks
 * come back through the public slots, change the copy at once and refresh the widgets through
 * updateUIFromWorkpiece. Name, part offset and material stay in their widgets until onAccept
 * writes them to the copy, so a caller reads the result after the dialog is accepted. The eye
 * buttons flip preview flags and signal them. The canvas is touched in one place, when the part
 * selection changes.
 */
#include "cam/panels/workpiecedialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "ui/calculatorspinbox.h"

namespace cam {

namespace {

const char* const kMaterials[] = {"CARBON STEEL", "ALUMINUM 6061", "STAINLESS STEEL 304", "TOOL STEEL D2",
                                  "BRASS",        "CAST IRON",     "TITANIUM Gr5",        "CUSTOM"};
// updateUIFromWorkpiece takes combo items past this count for extras, so the listed materials must
// be added first and in full.
constexpr int kMaterialCount = int(sizeof(kMaterials) / sizeof(kMaterials[0]));

const char* const kEyeOff = "color: #475569;";

QWidget* sectionHeader(const QString& title, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 6, 4, 4);
    row->setSpacing(6);
    // The arrow is a plain label without a click handler; the sections do not fold.
    auto* arrow = new QLabel(QStringLiteral("▾"), header);
    arrow->setStyleSheet(QStringLiteral("color: #38bdf8; font-size: 11px; font-weight: bold;"));
    row->addWidget(arrow);
    auto* label = new QLabel(title, header);
    label->setStyleSheet(QStringLiteral("color: #0284c7; font-weight: bold; font-size: 12px;"));
    row->addWidget(label);
    row->addStretch();
    return header;
}

// Returns the frame and hands its new layout back through the reference, so the caller can go on
// filling it after the frame has been added. The frame owns the layout.
QFrame* panel(QWidget* parent, QVBoxLayout*& layout, int spacing = 8)
{
    auto* frame = new QFrame(parent);
    // QLabel derives from QFrame, so this selector also reaches the labels that end up inside the
    // panel.
    frame->setStyleSheet(QStringLiteral("QFrame { background-color: #1e293b; border-radius: 6px; padding: 6px; }"));
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(spacing);
    return frame;
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #f8fafc; font-weight: 500;"));
    return label;
}

QPushButton* actionButton(const QString& text, const QString& style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(style);
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the name
    // field could then press one of them, starting a pick or closing the dialog.
    button->setAutoDefault(false);
    return button;
}

QPushButton* eyeButton(const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("👁"), parent);
    button->setFixedWidth(32);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

// One decimal, with a point whatever the locale: 12.34 gives 12.3.
QString one(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

// The workpiece is copied, so the caller's object stays as it was while the dialog is open. The
// canvas is not owned and may be null.
WorkpieceDialog::WorkpieceDialog(CanvasWidget* canvas, const WorkpieceManager& workpiece, QWidget* parent)
    : QDialog(parent), m_canvas(canvas), m_workpiece(workpiece)
{
    setWindowTitle(tr("Workpiece"));
    setFixedWidth(380);
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #0f172a; color: #f8fafc; font-family: 'Segoe UI', sans-serif; }"
        "QLabel { color: #94a3b8; font-size: 12px; }"
        "QLineEdit, QDoubleSpinBox, QComboBox { background-color: #1e293b; color: #f8fafc; border: 1px solid #334155;"
        " border-radius: 4px; padding: 4px 8px; font-size: 12px; min-height: 22px; }"
        "QLineEdit:focus, QDoubleSpinBox:focus, QComboBox:focus { border: 1px solid #38bdf8; }"
        "QPushButton { background-color: #1e293b; color: #f8fafc; border: 1px solid #334155; border-radius: 4px;"
        " padding: 5px 10px; font-weight: bold; font-size: 12px; }"
        "QPushButton:hover { background-color: #334155; border: 1px solid #475569; }"
        "QFrame#divider { background-color: #1e293b; max-height: 1px; min-height: 1px; }"));

    const QString primary = QStringLiteral("QPushButton { background-color: #0284c7; color: white; border-radius: 4px; }"
                                           " QPushButton:hover { background-color: #0369a1; }");
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(14, 14, 14, 14);
    main->setSpacing(10);

    main->addWidget(sectionHeader(tr("Workpiece Geometry"), this));
    QVBoxLayout* geometry = nullptr;
    main->addWidget(panel(this, geometry));
    // Rows are built without a parent. Adding one to the panel's layout passes it to that layout
    // and moves its widgets from the dialog to the frame.
    auto* partRow = new QHBoxLayout;
    partRow->addWidget(rowLabel(tr("Specify Part"), this));
    partRow->addStretch();
    m_partButton = actionButton(tr("🧊 Select Part"), primary, this);
    partRow->addWidget(m_partButton);
    m_partEye = eyeButton(tr("Toggle Part Visibility / Highlight"), this);
    partRow->addWidget(m_partEye);
    geometry->addLayout(partRow);
    m_partStatus = new QLabel(this);
    m_partStatus->setObjectName(QStringLiteral("partStatus"));
    geometry->addWidget(m_partStatus);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("divider"));
    geometry->addWidget(divider);
    auto* blankRow = new QHBoxLayout;
    blankRow->addWidget(rowLabel(tr("Specify Blank"), this));
    blankRow->addStretch();
    m_blankButton = actionButton(tr("📦 Define Blank"),
                                 QStringLiteral("QPushButton { background-color: #334155; color: #f59e0b; border-radius: "
                                                "4px; } QPushButton:hover { background-color: #475569; }"),
                                 this);
    blankRow->addWidget(m_blankButton);
    m_blankEye = eyeButton(tr("Toggle Blank Stock Visibility"), this);
    blankRow->addWidget(m_blankEye);
    geometry->addLayout(blankRow);
    m_blankStatus = new QLabel(this);
    m_blankStatus->setObjectName(QStringLiteral("blankStatus"));
    geometry->addWidget(m_blankStatus);

    main->addWidget(sectionHeader(tr("Check Geometry"), this));
    QVBoxLayout* check = nullptr;
    main->addWidget(panel(this, check));
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(rowLabel(tr("Specify Check"), this));
    checkRow->addStretch();
    m_checkButton = actionButton(tr("🛡️ Select Check"),
                                 QStringLiteral("QPushButton { background-color: #334155; color: #f87171; border-radius: "
                                                "4px; } QPushButton:hover { background-color: #475569; }"),
                                 this);
    checkRow->addWidget(m_checkButton);
    m_checkEye = eyeButton(tr("Toggle Check Fixtures Visibility"), this);
    checkRow->addWidget(m_checkEye);
    check->addLayout(checkRow);
    m_checkStatus = new QLabel(this);
    m_checkStatus->setObjectName(QStringLiteral("checkStatus"));
    check->addWidget(m_checkStatus);

    main->addWidget(sectionHeader(tr("Offsets"), this));
    QVBoxLayout* offsets = nullptr;
    main->addWidget(panel(this, offsets));
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(rowLabel(tr("Part Offset"), this));
    offsetRow->addStretch();
    m_partOffset = new ui::CalculatorDoubleSpinBox(this);
    m_partOffset->setObjectName(QStringLiteral("partOffset"));
    m_partOffset->setRange(0.0, 50.0);
    m_partOffset->setDecimals(4);
    m_partOffset->setSingleStep(0.1);
    m_partOffset->setSuffix(QStringLiteral(" mm"));
    m_partOffset->setFixedWidth(110);
    offsetRow->addWidget(m_partOffset);
    offsets->addLayout(offsetRow);

    main->addWidget(sectionHeader(tr("Description"), this));
    QVBoxLayout* description = nullptr;
    main->addWidget(panel(this, description, 6));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("workpieceName"));
    m_name->setPlaceholderText(tr("Workpiece Identifier"));
    description->addWidget(m_name);
    auto* materialRow = new QHBoxLayout;
    auto* materialLabel = new QLabel(tr("Material:"), this);
    materialLabel->setStyleSheet(QStringLiteral("color: #94a3b8;"));
    materialRow->addWidget(materialLabel);
    m_material = new QComboBox(this);
    m_material->setObjectName(QStringLiteral("material"));
    for (const char* material : kMaterials)
        m_material->addItem(QString::fromUtf8(material));
    materialRow->addWidget(m_material);
    description->addLayout(materialRow);

    main->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setFixedWidth(80);
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setFixedWidth(90);
    ok->setStyleSheet(primary);
    ok->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    main->addLayout(buttons);

    connect(m_partButton, &QPushButton::clicked, this, &WorkpieceDialog::onSpecifyPartClicked);
    connect(m_blankButton, &QPushButton::clicked, this, &WorkpieceDialog::onSpecifyBlankClicked);
    connect(m_checkButton, &QPushButton::clicked, this, &WorkpieceDialog::onSpecifyCheckClicked);
    connect(m_partEye, &QPushButton::clicked, this, &WorkpieceDialog::onTogglePartPreview);
    connect(m_blankEye, &QPushButton::clicked, this, &WorkpieceDialog::onToggleBlankPreview);
    connect(m_checkEye, &QPushButton::clicked, this, &WorkpieceDialog::onToggleCheckPreview);
    // Cancel goes straight to reject and so passes by onAccept: the field values never reach the
    // copy, though picks already made remain in it.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &WorkpieceDialog::onAccept);

    // Must come last, since it writes to the status labels and fields and would meet null pointers
    // before they exist.
    updateUIFromWorkpiece();
}

void WorkpieceDialog::setWorkpiece(const WorkpieceManager& workpiece)
{
    m_workpiece = workpiece;
    updateUIFromWorkpiece();
}

// Changes the blank alone: the name, offset and material fields are left as typed, where a full
// refresh would overwrite them.
void WorkpieceDialog::setWorkpieceStock(const Stock& stock)
{
    m_workpiece.setStock(stock);
    updateBlankStatus(stock);
}

void WorkpieceDialog::onPartSelectionChanged(const std::vector<TopoDS_Shape>& shapes, const std::vector<int>& indices,
                                             const QList<QString>& names)
{
    // The automatic blank follows the part. A stock set up round the new
    // part in Stock Setup stays; one that does not hold it is fitted to it.
    const bool automatic = m_workpiece.stockFollowsPart();
    // This and the flag above must be read before setPartShapes, which can change the stock. It is
    // a copy because getStock gives a reference, as onToggleBlankPreview relies on, and a
    // reference would change along with it.
    const Stock before = m_workpiece.getStock();
    m_workpiece.setPartShapes(shapes, indices, names);
    // A difference means that setPartShapes has fitted the blank to the new part. For an automatic
    // blank that is final; for one set up by hand the block below decides.
    bool refitted = !sameStockSetup(before, m_workpiece.getStock());
    if (refitted && !automatic) {
        const Stock fitted = m_workpiece.getStock();
        // The old stock goes back in so that stockEnclosesPart tests it against the new part. Say
        // a block of 100 x 100 x 50 was set up: a new part lying inside it keeps the block, and
        // refitted turns false. A part 120 long does not fit, so the fitted stock returns and its
        // set-up mark is cleared.
        m_workpiece.setStock(before);
        refitted = !m_workpiece.stockEnclosesPart();
        if (refitted) {
            m_workpiece.setStock(fitted);
            m_workpiece.setStockSetUp(false);
        }
    }
    updateUIFromWorkpiece();
    if (m_canvas) {
        // Only a changed stock is sent; the part preview is passed on either way, with the current
        // state of the part eye.
        if (refitted)
            m_canvas->setStock(m_workpiece.getStock());
        m_canvas->setWorkpiecePartPreview(m_previewPart, m_workpiece.getPartSolidIndices());
    }
}

// isSelected is the wanted state, not a flip: true for a solid already held adds nothing, and
// false for one not held does nothing.
void WorkpieceDialog::onCheckSolidToggled(const TopoDS_Shape& shape, int solidIndex, const QString&, bool isSelected)
{
    // A solid is held once, so one toggle always takes it away again, also
    // where an older project lists it twice.
    if (isSelected) {
        if (!m_workpiece.isCheckSolid(solidIndex))
            m_workpiece.addCheckShape(shape, solidIndex);
    } else {
        while (m_workpiece.isCheckSolid(solidIndex))
            m_workpiece.removeCheckShape(solidIndex);
    }
    updateUIFromWorkpiece();
}

void WorkpieceDialog::onBlankSolidSelected(const TopoDS_Shape& shape, int solidIndex, const QString&)
{
    m_workpiece.setBlankSolid(shape, solidIndex);
    updateUIFromWorkpiece();
}

// Stores the stock as well as showing it, so a caller need not set it first. Method 2 is shown as
// diameter by length, 3 as a solid model without sizes, and other values as a block.
void WorkpieceDialog::updateBlankStatus(const Stock& stock)
{
    m_workpiece.setStock(stock);
    m_blankStatus->setStyleSheet(QStringLiteral("color: #fbbf24; font-size: 11px;"));
    if (stock.method == 2)
        m_blankStatus->setText(tr("Cylinder: ⌀%1 x %2 mm").arg(one(stock.finalDiameter()), one(stock.finalCylinderLength())));
    else if (stock.method == 3)
        m_blankStatus->setText(tr("Solid Model Blank"));
    else
        m_blankStatus->setText(tr("Block: %1 x %2 x %3 mm")
                                   .arg(one(stock.finalXLength()), one(stock.finalYLength()), one(stock.finalZLength())));
}

// Writes from the copy to the widgets. The one thing it puts back into the workpiece is the stock,
// through updateBlankStatus.
void WorkpieceDialog::updateUIFromWorkpiece()
{
    if (!m_workpiece.hasPart()) {
        m_partStatus->setText(tr("❌ No solid assigned (Click 'Select Part')"));
        m_partStatus->setStyleSheet(QStringLiteral("color: #f87171; font-size: 11px;"));
        m_partButton->setText(tr("🧊 Select Part"));
    } else {
        const QString name = m_workpiece.getPartName().isEmpty() ? tr("3D Solid Model") : m_workpiece.getPartName();
        m_partStatus->setText(tr("✅ Selected: %1").arg(name));
        m_partStatus->setStyleSheet(QStringLiteral("color: #38bdf8; font-weight: bold; font-size: 11px;"));
        m_partButton->setText(tr("Change Part..."));
    }

    // A copy: setStock drops an assigned blank solid unless the method is 3.
    const Stock stock = m_workpiece.getStock();
    updateBlankStatus(stock);
    // The blank's eye follows the visible flag of the stock, while the part and check eyes go by
    // flags of the dialog that start as true.
    m_previewBlank = stock.isVisible;
    m_blankEye->setStyleSheet(QString::fromLatin1(m_previewBlank ? "color: #fbbf24;" : kEyeOff));

    const std::size_t checks = m_workpiece.getCheckSolidIndices().size();
    if (checks == 0) {
        m_checkStatus->setText(tr("0 Fixtures / Clamps selected"));
        m_checkStatus->setStyleSheet(QStringLiteral("color: #64748b; font-size: 11px;"));
    } else {
        m_checkStatus->setText(tr("✅ %1 Fixtures / Clamps selected").arg(checks));
        m_checkStatus->setStyleSheet(QStringLiteral("color: #fb923c; font-weight: bold; font-size: 11px;"));
    }

    m_partOffset->setValue(m_workpiece.getPartOffset());
    m_name->setText(m_workpiece.getName());
    // A material this program does not list is kept as an extra item, so
    // OK does not replace it by whatever the combo showed.
    while (m_material->count() > kMaterialCount)
        m_material->removeItem(m_material->count() - 1);
    const QString material = m_workpiece.getMaterial();
    // The match is exact and case-sensitive: "brass" is not "BRASS" and gets an item of its own.
    // With eight listed materials such an extra lands at index 8, and the loop above takes it out
    // at the next refresh before the lookup runs again. An empty material adds nothing and leaves
    // the combo where it stands.
    int index = m_material->findText(material, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 && !material.isEmpty()) {
        m_material->addItem(material);
        index = m_material->count() - 1;
    }
    if (index >= 0)
        m_material->setCurrentIndex(index);
}

void WorkpieceDialog::onSpecifyPartClicked()
{
    emit requestSpecifyPart();
}

void WorkpieceDialog::onSpecifyBlankClicked()
{
    emit requestSpecifyBlank();
}

void WorkpieceDialog::onSpecifyCheckClicked()
{
    emit requestSpecifyCheck();
}

// The flag flips first, so the eye's colour and the signal carry the new state. partPreviewEnabled
// and later part changes read the same flag.
void WorkpieceDialog::onTogglePartPreview()
{
    m_previewPart = !m_previewPart;
    m_partEye->setStyleSheet(QString::fromLatin1(m_previewPart ? "color: #38bdf8;" : kEyeOff));
    emit previewPartToggled(m_previewPart);
}

void WorkpieceDialog::onToggleBlankPreview()
{
    m_previewBlank = !m_previewBlank;
    // Written into the stock itself, so the choice leaves the dialog with the workpiece and
    // survives the next refresh, which reads it back from there.
    m_workpiece.getStock().isVisible = m_previewBlank;
    m_blankEye->setStyleSheet(QString::fromLatin1(m_previewBlank ? "color: #fbbf24;" : kEyeOff));
    emit previewBlankToggled(m_previewBlank);
}

// The check preview lives only in this dialog's flag and signal; nothing is stored in the
// workpiece.
void WorkpieceDialog::onToggleCheckPreview()
{
    m_previewCheck = !m_previewCheck;
    m_checkEye->setStyleSheet(QString::fromLatin1(m_previewCheck ? "color: #f87171;" : kEyeOff));
    emit previewCheckToggled(m_previewCheck);
}

void WorkpieceDialog::onAccept()
{
    // All three writes come before accept, which ends the dialog and lets the caller read
    // getWorkpiece. Spaces round the name are dropped, so " Vise 1 " is stored as "Vise 1" and a
    // name of spaces alone becomes empty.
    m_workpiece.setPartOffset(m_partOffset->value());
    m_workpiece.setName(m_name->text().trimmed());
    m_workpiece.setMaterial(m_material->currentText());
    accept();
}

} // namespace cam

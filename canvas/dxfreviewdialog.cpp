/*
 * Shows what was read from a DXF file and collects the choices its import needs: source units,
 * extra scale and destination. The constructor builds the widgets and ties the units and scale
 * fields to updatePreview, which rewrites the preview line from the current multiplier. accept
 * stands between the OK button and closing, and keeps the dialog open until both of its checks
 * pass. The choices are then read through multiplier and toCurrentLevel.
 */
#include "canvas/dxfreviewdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

const char* const kReviewStyle =
    "QDialog { background-color: #1e293b; color: #f8fafc; }"
    "QLabel, QCheckBox { color: #f8fafc; }"
    "QPlainTextEdit { background-color: #0f172a; color: #e2e8f0; border: 1px solid #475569; }";

} // namespace

// The extents do not depend on units or scale, so they are worked out once here and updatePreview
// reuses them with each new multiplier.
DxfReviewDialog::DxfReviewDialog(const geom::DxfImport& import, const QString& path, QWidget* parent)
    : QDialog(parent), m_extents(geom::dxfImportExtents(import))
{
    setWindowTitle(tr("Import DXF - inspect units and warnings"));
    setStyleSheet(QString::fromLatin1(kReviewStyle));
    resize(620, 520);
    auto* layout = new QVBoxLayout(this);

    m_summary = new QPlainTextEdit(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setReadOnly(true);
    m_summary->setPlainText(geom::dxfReviewSummary(import, QFileInfo(path).fileName()));
    layout->addWidget(m_summary);

    auto* form = new QFormLayout;
    m_units = new QComboBox(this);
    m_units->setObjectName(QStringLiteral("sourceUnits"));
    // Item data is millimetres per source unit. The 0.0 of this entry stands for no choice yet,
    // which accept refuses.
    m_units->addItem(tr("Choose source units"), 0.0);
    m_units->addItem(tr("Millimetres"), 1.0);
    m_units->addItem(tr("Inches"), 25.4);
    m_units->addItem(tr("Centimetres"), 10.0);
    m_units->addItem(tr("Metres"), 1000.0);
    // A declared unit goes in last and is preselected. Without one the box stays on the first
    // entry, so OK is refused until the user picks a unit.
    if (import.millimetresPerUnit > 0.0) {
        m_units->addItem(tr("DXF declared units (%1 mm per unit)")
                             .arg(QString::number(import.millimetresPerUnit, 'g', 12)),
                         import.millimetresPerUnit);
        m_units->setCurrentIndex(m_units->count() - 1);
    }
    form->addRow(tr("Source units"), m_units);

    m_scale = new ui::CalculatorDoubleSpinBox(this);
    m_scale->setObjectName(QStringLiteral("extraScale"));
    // Decimals must be set before the range: the spin box rounds its limits to the current
    // decimals, so with the default of 2 the minimum 1e-9 would become 0.
    m_scale->setDecimals(9);
    m_scale->setRange(1e-9, 1e9);
    m_scale->setValue(1.0);
    m_scale->setKeyboardTracking(false);
    form->addRow(tr("Additional uniform scale"), m_scale);

    m_destination = new QComboBox(this);
    m_destination->setObjectName(QStringLiteral("destination"));
    m_destination->addItem(tr("New levels per source layer (recommended)"));
    m_destination->addItem(tr("Current level"));
    form->addRow(tr("Destination"), m_destination);
    layout->addLayout(form);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setWordWrap(true);
    layout->addWidget(m_preview);

    m_acceptLimitations = new QCheckBox(tr("I accept the listed unsupported items / annotation limitations"), this);
    m_acceptLimitations->setObjectName(QStringLiteral("acceptLimitations"));
    // Only something left out needs accepting; the notes (the source layer
    // note is always there) are read, not ticked.
    m_acceptLimitations->setVisible(!import.notImported.isEmpty());
    layout->addWidget(m_acceptLimitations);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &DxfReviewDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &DxfReviewDialog::reject);
    layout->addWidget(m_buttons);

    // Connected after the fields have their starting values, so the direct call below fills the
    // preview the first time. The destination is not connected because the preview does not depend
    // on it.
    connect(m_units, qOverload<int>(&QComboBox::currentIndexChanged), this, &DxfReviewDialog::updatePreview);
    connect(m_scale, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &DxfReviewDialog::updatePreview);
    updatePreview();
}

double DxfReviewDialog::unitValue() const
{
    return m_units->currentData().toDouble();
}

double DxfReviewDialog::multiplier() const
{
    // Inches with an extra scale of 2 give 25.4 * 2 = 50.8.
    return unitValue() * m_scale->value();
}

bool DxfReviewDialog::toCurrentLevel() const
{
    // Relies on the order in which the constructor adds the two entries.
    return m_destination->currentIndex() == 1;
}

void DxfReviewDialog::updatePreview()
{
    m_preview->setText(geom::dxfPreviewLine(m_extents, multiplier()));
}

void DxfReviewDialog::accept()
{
    // The negated comparison refuses NaN as well as 0.
    if (!(unitValue() > 0.0)) {
        ui::Prompter::warning(this, tr("DXF units"), tr("Choose source units explicitly before import."));
        return;
    }
    // Shown or not as the dialog itself decided, whether or not it is on
    // screen yet.
    if (!m_acceptLimitations->isHidden() && !m_acceptLimitations->isChecked()) {
        ui::Prompter::warning(this, tr("DXF import limitations"),
                              tr("Review and accept the listed limitations, or Cancel. No entities have been added."));
        return;
    }
    QDialog::accept();
}

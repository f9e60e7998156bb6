/*
 * Edits the canvas's four dimension-style values in a small form. The constructor copies them from
 * the canvas into spin boxes, and nothing flows back until accept writes them, asks for a redraw
 * and closes the dialog. The canvas is held as a plain pointer, so it must be non-null and outlive
 * the dialog.
 */
#include "app/dimensionsettingsdialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "ui/calculatorspinbox.h"

namespace {

const char* const kDialogSheet =
    "QDialog { background-color: #1e293b; color: #f8fafc; border: 1px solid #475569; }QLabel { color: #f8fafc; "
    "font-weight: bold; font-family: 'Segoe UI'; }QDoubleSpinBox, QSpinBox {  background-color: #0f172a;  border: "
    "1px solid #475569;  color: #38bdf8;  border-radius: 4px;  padding: 4px;  min-width: 80px;}QPushButton {  "
    "background-color: #2563eb;  color: white;  border-radius: 4px;  padding: 6px 14px;  font-weight: bold;  "
    "min-width: 80px;}QPushButton:hover { background-color: #3b82f6; }";

} // namespace

DimensionSettingsDialog::DimensionSettingsDialog(CanvasWidget* canvas, QWidget* parent)
    : QDialog(parent), m_canvas(canvas)
{
    setWindowTitle(tr("Dimension Settings"));
    setStyleSheet(QString::fromLatin1(kDialogSheet));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The form joins the layout while still empty; the rows added later appear above the buttons.
    layout->addLayout(form);

    // A canvas value outside a field's range shows clamped, and OK writes
    // the clamped value.
    const auto number = [this, form](const QString& label, double low, double high, double value) {
        auto* field = new ui::CalculatorDoubleSpinBox(this);
        field->setRange(low, high);
        field->setValue(value);
        form->addRow(label, field);
        return field;
    };
    m_textHeight = number(tr("Text Height:"), 1.0, 100.0, canvas->m_dimTextHeight);
    // A canvas value of 80 shows as 50 here, and OK then stores 50.
    m_arrowSize = number(tr("Arrow Size:"), 0.1, 50.0, canvas->m_dimArrowSize);
    m_lineThickness = number(tr("Line Thickness:"), 0.1, 10.0, canvas->m_dimLineThickness);
    m_decimalPlaces = new ui::CalculatorSpinBox(this);
    m_decimalPlaces->setRange(0, 10);
    m_decimalPlaces->setValue(canvas->m_dimDecimalPlaces);
    form->addRow(tr("Decimal Places:"), m_decimalPlaces);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), this);
    // Lets Enter confirm the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // accept is virtual, so connecting to the QDialog member still runs the override below, which
    // saves the values.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The values are stored before the redraw is requested, so it can use them, and the base call
// comes last to close the dialog with an accepted result.
void DimensionSettingsDialog::accept()
{
    m_canvas->m_dimTextHeight = m_textHeight->value();
    m_canvas->m_dimArrowSize = m_arrowSize->value();
    m_canvas->m_dimLineThickness = m_lineThickness->value();
    m_canvas->m_dimDecimalPlaces = m_decimalPlaces->value();
    m_canvas->triggerUpdate();
    QDialog::accept();
}

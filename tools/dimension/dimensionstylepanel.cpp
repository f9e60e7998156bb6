/*
 * Carries dimension style values from the canvas defaults into a tool's own record, through an
 * editable form group and onto finished dimensions. The form fields write straight into the tool's
 * record through pointers, so an edit takes effect at the next applyTo() and the canvas is only
 * asked to redraw. A helper wraps a finished panel in a scroll area.
 */
#include "tools/dimension/dimensionstylepanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "ui/calculatorspinbox.h"

DimensionStyle DimensionStyle::fromCanvas(const CanvasWidget& canvas)
{
    // The values are matched by position to the struct's field order; two swapped doubles would
    // still compile.
    return {canvas.m_dimTextHeight, canvas.m_dimArrowSize, canvas.m_dimLineThickness, canvas.m_dimDecimalPlaces};
}

void DimensionStyle::applyTo(geom::Dimension& dimension) const
{
    dimension.textHeight = textHeight;
    dimension.arrowSize = arrowSize;
    dimension.lineThickness = lineThickness;
    dimension.decimalPlaces = decimals;
    dimension.plane = "";
}

void addDimensionStylePanel(QVBoxLayout* layout, QObject* context, CanvasWidget* canvas, double& textHeight,
                            double& arrowSize, double& lineThickness, int& decimals)
{
    auto* group = new QGroupBox(QObject::tr("Dimension Appearance"));
    auto* form = new QFormLayout(group);
    const struct {
        const char* label;
        double* value;
        double minimum;
        double maximum;
    } rows[] = {{QT_TR_NOOP("Text Font Size:"), &textHeight, 4.0, 30.0},
                {QT_TR_NOOP("Arrowhead Size:"), &arrowSize, 2.0, 20.0},
                {QT_TR_NOOP("Line Thickness:"), &lineThickness, 0.5, 5.0}};
    for (const auto& row : rows) {
        auto* field = new ui::CalculatorDoubleSpinBox(group);
        field->setRange(row.minimum, row.maximum);
        field->setSingleStep(0.1);
        // Set before connecting: building the panel changes nothing.
        field->setValue(*row.value);
        // The lambda outlives the local table, so it takes a copy of the pointer instead of a
        // reference to the row.
        double* bound = row.value;
        QObject::connect(field, &QDoubleSpinBox::valueChanged, context, [bound, canvas](double value) {
            *bound = value;
            canvas->triggerUpdate();
        });
        form->addRow(QObject::tr(row.label), field);
    }
    auto* places = new QComboBox(group);
    for (int i = 1; i <= 4; ++i)
        places->addItem(QString::number(i), i);
    // Item i sits at index i - 1: 3 decimals select index 2, and the handler below adds the 1
    // back.
    places->setCurrentIndex(decimals - 1);
    int* boundDecimals = &decimals;
    QObject::connect(places, &QComboBox::currentIndexChanged, context, [boundDecimals, canvas](int index) {
        // Qt reports -1 when nothing is selected, which would otherwise store 0 decimals.
        if (index < 0)
            return;
        *boundDecimals = index + 1;
        canvas->triggerUpdate();
    });
    form->addRow(QObject::tr("Decimal Places:"), places);
    layout->addWidget(group, 0);
}

QWidget* scrollDimensionProperties(QWidget* content)
{
    // The scroll area takes ownership of content; the caller must give the scroll area itself a
    // parent.
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

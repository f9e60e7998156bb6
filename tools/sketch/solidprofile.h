#pragma once

// What the extrude and revolve tools share: the hover over sketch entities,
// the profile kept through the entities' selection flags, the commit of the
// built solid and the panel with one value and the apply button.

#include <functional>
#include <vector>

#include <QPoint>
#include <QString>

#include "geometry/geometry.h"
#include "geometry/solidbuilder.h"

class CanvasWidget;
class QObject;
class QPushButton;
class QWidget;

namespace ui {
class CalculatorDoubleSpinBox;
}

namespace solidprofile {

// Screen distance (strictly less) within which an entity is hovered.
constexpr double kHoverTolerance = 15.0;

// The visible entity nearest to the widget point within the tolerance, the
// first on equal distances; only lines when linesOnly. -1 for none.
int hoveredEntity(CanvasWidget* canvas, const QPoint& widgetPoint, bool linesOnly);

// Clears every selection flag and the hover.
void resetSelection(CanvasWidget* canvas);

// Builds the feature's solid off the GUI thread behind a progress dialog and
// adds it as one undo step; a refusal shows the builder's reason under
// `title` and changes nothing, as does Cancel (without a message). True
// when added.
bool commitFeature(CanvasWidget* canvas, const geom::SolidFeature& feature, const QString& title);

// The panel: bold title, grey hint, caption, value field and apply button.
struct PanelSpec {
    QString title;
    QString hint;
    QString caption;
    double minimum = 0.0;
    double maximum = 0.0;
    double value = 0.0;
    QString suffix;
    QString applyText;
};
QWidget* buildPanel(const PanelSpec& spec, QObject* context, ui::CalculatorDoubleSpinBox*& field,
                    QPushButton*& apply, const std::function<void()>& onApply);

} // namespace solidprofile

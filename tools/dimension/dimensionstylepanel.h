#pragma once

#include "geometry/geometry.h"

class CanvasWidget;
class QObject;
class QVBoxLayout;
class QWidget;

// A dimension tool's own copy of the style it gives its dimensions, taken
// from the canvas's defaults when the tool is made.
struct DimensionStyle {
    double textHeight;
    double arrowSize;
    double lineThickness;
    int decimals;

    static DimensionStyle fromCanvas(const CanvasWidget& canvas);
    // Copies the style into the dimension and hands it over plane-local.
    void applyTo(geom::Dimension& dimension) const;
};

// The "Dimension Appearance" group that the ordinate, symmetric and callout
// tools end their panels with. It edits the calling tool's own style values
// (never the canvas's defaults); every connection lives as long as `context`,
// the tool, so a panel left on screen stops writing once the tool is gone.
// The references must stay valid for the tool's lifetime.
void addDimensionStylePanel(QVBoxLayout* layout, QObject* context, CanvasWidget* canvas, double& textHeight,
                            double& arrowSize, double& lineThickness, int& decimals);

// The same group bound to a tool's style record.
inline void addDimensionStylePanel(QVBoxLayout* layout, QObject* context, CanvasWidget* canvas, DimensionStyle& style)
{
    addDimensionStylePanel(layout, context, canvas, style.textHeight, style.arrowSize, style.lineThickness,
                           style.decimals);
}

// A frameless, parentless scroll area around a tool panel.
QWidget* scrollDimensionProperties(QWidget* content);

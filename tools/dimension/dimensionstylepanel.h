#pragma once

class CanvasWidget;
class QObject;
class QVBoxLayout;
class QWidget;

// The "Dimension Appearance" group that the ordinate, symmetric and callout
// tools end their panels with. It edits the calling tool's own style values
// (never the canvas's defaults); every connection lives as long as `context`,
// the tool, so a panel left on screen stops writing once the tool is gone.
// The references must stay valid for the tool's lifetime.
void addDimensionStylePanel(QVBoxLayout* layout, QObject* context, CanvasWidget* canvas, double& textHeight,
                            double& arrowSize, double& lineThickness, int& decimals);

// A frameless, parentless scroll area around a tool panel.
QWidget* scrollDimensionProperties(QWidget* content);

#pragma once

#include "tools/toolbase.h"

// The canvas's default tool (value 1). Picking, window selection, chain
// selection and dimension dragging come with the canvas hit tests; for now it
// carries its look: no panel, no preview of its own, and a dashed blue for a
// drafting preview shown while it is active.
class SelectTool : public ToolBase {
    Q_OBJECT
public:
    explicit SelectTool(CanvasWidget* canvas);

    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    Quantity_NameOfColor getPreviewColor() const override;
    Aspect_TypeOfLine getPreviewLineType() const override;
};

#pragma once

#include <memory>

#include "cam/model/surfaceoperations.h"
#include "cam/tools/cam3dtoolbase.h"

// The tool of flowcut (pencil) operations (value 54). This release holds the
// type back: the tool shows the under-development notice on every
// activation and otherwise changes nothing, also on a loaded operation;
// Escape returns to the selection tool.
class FlowcutTool : public CAM3DToolBase {
    Q_OBJECT
public:
    explicit FlowcutTool(CanvasWidget* canvas);
    FlowcutTool(CanvasWidget* canvas, std::shared_ptr<cam::FlowcutOperation> operation);

    // Picks would rewrite faces, heights and references of an operation
    // that cannot be generated.
    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    std::vector<int> solidSelectionModes() const override;
    void onActivate() override;
    void onFaceSelectionChanged() override;
    void onGenerateToolpath() override;
    void onOpenParameters() override;

    const std::shared_ptr<cam::FlowcutOperation>& operation() const { return m_operation; }
    bool isEditing() const { return m_editing; }

private:
    std::shared_ptr<cam::FlowcutOperation> m_operation;
    bool m_editing = false;
};

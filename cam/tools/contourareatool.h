#pragma once

#include <memory>

#include "cam/model/surfaceoperations.h"
#include "cam/tools/cam3dtoolbase.h"

// Creates or edits a contour area finish (value 53): the picked faces (or
// every face of the target through Full Solid) are the machining surfaces
// the operation dialog lists; a closed drawing chain can be picked as
// machining boundary; generation runs in the background and replaces the
// operation's result only on success.
class ContourAreaTool : public CAM3DToolBase {
    Q_OBJECT
public:
    explicit ContourAreaTool(CanvasWidget* canvas);
    ContourAreaTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourAreaOperation> operation);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Escape cancels a boundary pick instead of ending the tool.
    bool handlesEscape() const override;
    void onActivate() override;
    void onDeactivate() override;
    void selectFullSolid() override;
    void updateGuidanceDialogText() override;
    void onFaceSelectionChanged() override;
    void onGenerateToolpath() override;
    void onOpenParameters() override;
    void onAddChain();
    void displayGeometry();

    const std::shared_ptr<cam::ContourAreaOperation>& operation() const { return m_operation; }
    bool isEditing() const { return m_editing; }
    bool isPickingBoundary() const { return m_pickingBoundary; }
    bool isGenerating() const { return m_generating; }

private:
    bool refusedByGate() const;
    void generate();

    std::shared_ptr<cam::ContourAreaOperation> m_operation;
    bool m_generating = false;
    bool m_editing = false;
    bool m_pickingBoundary = false;
};

#pragma once

#include <memory>

#include "cam/model/surfaceoperations.h"
#include "cam/tools/cam3dtoolbase.h"

// Creates or edits a rest mill (value 51): secondary roughing of what the
// earlier roughing left. A new operation inherits faces, target, window or
// boundary and reference cutter from the latest cavity mill; a closed
// drawing chain can be picked as machining boundary; generation rebuilds
// the in-process stock from the preceding operations, then cuts, in the
// background.
class RestMillTool : public CAM3DToolBase {
    Q_OBJECT
public:
    explicit RestMillTool(CanvasWidget* canvas);
    RestMillTool(CanvasWidget* canvas, std::shared_ptr<cam::RestMillOperation> operation);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    Quantity_NameOfColor getPreviewColor() const override;
    // Escape cancels a boundary pick instead of ending the tool.
    bool handlesEscape() const override;
    void onActivate() override;
    void onDeactivate() override;
    void clearFaceSelection() override;
    void updateGuidanceDialogText() override;
    void onFaceSelectionChanged() override;
    void onGenerateToolpath() override;
    void onOpenParameters() override;
    void onPickMachiningBoundaryRequested();

    const std::shared_ptr<cam::RestMillOperation>& operation() const { return m_operation; }
    bool isEditing() const { return m_editing; }
    bool isPickingBoundary() const { return m_pickingBoundary; }

private:
    void inheritFromLatestCavityMill();
    // The roughing's cutter and allowances as the reference values.
    void takeReference(const cam::CavityMillOperation& cavity);
    // The latest Cavity Mill with a library cutter before this operation in
    // the list (for a new one, in the whole list); null without one.
    std::shared_ptr<cam::CavityMillOperation> latestCavityMill() const;
    void chooseCutter();
    void showRunFinished();

    std::shared_ptr<cam::RestMillOperation> m_operation;
    bool m_editing = false;
    bool m_prepared = false;
    bool m_pickingBoundary = false;
    bool m_generating = false;
};

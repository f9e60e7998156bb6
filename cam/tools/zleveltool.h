#pragma once

#include <memory>

#include "cam/model/surfaceoperations.h"
#include "cam/tools/cam3dtoolbase.h"

// Creates or edits a Z-level profile (value 52): steep wall faces or the
// full solid are picked, the parameters set, and the toolpath generated in
// the background; the result replaces the operation's only on success.
class ZLevelTool : public CAM3DToolBase {
    Q_OBJECT
public:
    explicit ZLevelTool(CanvasWidget* canvas);
    ZLevelTool(CanvasWidget* canvas, std::shared_ptr<cam::ZLevelProfileOperation> operation);

    void onActivate() override;
    void updateGuidanceDialogText() override;
    void onFaceSelectionChanged() override;
    void onGenerateToolpath() override;
    void onOpenParameters() override;

    const std::shared_ptr<cam::ZLevelProfileOperation>& operation() const { return m_operation; }
    bool isEditing() const { return m_editing; }

private:
    bool refusedByGate() const;
    // Before generating: where the Top to Bottom range misses the target's
    // height, the refusal naming both; empty otherwise.
    QString heightsOutsideTarget() const;
    void invalidate();
    // Empties the toolpath, warns, and brings back the values entered, to
    // change them and generate again; the picks stay.
    void refuse(const QString& title, const QString& text);
    void showParametersAgain();

    std::shared_ptr<cam::ZLevelProfileOperation> m_operation;
    bool m_editing = false;
    bool m_generating = false;
};

#pragma once

#include <memory>

#include <QPointer>

#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/model/chainoperations.h"
#include "tools/toolbase.h"

class CanvasWidget;

namespace cam {
class CamOperationDialog;
class ChainPicker;
class Tool;
} // namespace cam

// Creates or edits a 2D contour (value 42) or engraving (value 43)
// operation: chains are picked on the canvas with the chaining dialog, the
// parameters set in the operation dialog, then the toolpath is generated on
// the GUI thread and the operation handed to the canvas.
//
// An existing operation is edited on a copy that is assigned back into it
// only after a successful generation, so cancelling, Escape or a failed
// generation leave the stored operation (chains, toolpath, flags) as it was.
class ContourTool : public ToolBase {
    Q_OBJECT
public:
    explicit ContourTool(CanvasWidget* canvas, bool engraving = false);
    ContourTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourOperation> operation);
    ~ContourTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    void onActivate() override;
    void onDeactivate() override;

    // The operation being built, or the working copy of the edited one.
    std::shared_ptr<cam::ContourOperation> operation() const { return m_operation; }
    bool isEditing() const { return m_editing; }
    // Null until the first activation.
    cam::WireframeChainingDialog* chainingDialog() const { return m_chainingDialog; }
    cam::CamOperationDialog* operationDialog() const;
    cam::ChainPicker& picker() const { return *m_picker; }

public slots:
    void onReselectGeometry();
    void onChainingConfirmed();
    void onChainingCanceled();
    void onAddChainRequested();
    void onGenerateToolpath();
    void onChainingModeChanged(cam::ChainingMode mode);
    void onReverseDirectionClicked();

private:
    bool isEngraving() const;
    void showOperationDialog();
    // Runs the generator; false after the failure was shown.
    bool generate(const std::shared_ptr<cam::Tool>& cutter);
    void commit();

    std::shared_ptr<cam::ContourOperation> m_operation;
    bool m_editing = false;
    // The operation the canvas and the document hold while it is edited.
    std::shared_ptr<cam::ContourOperation> m_stored;
    QPointer<cam::WireframeChainingDialog> m_chainingDialog;
    QPointer<cam::CamOperationDialog> m_operationDialog;
    std::unique_ptr<cam::ChainPicker> m_picker;
};

#pragma once

#include <memory>

#include <QPointer>
#include <QString>

#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/tools/chainpicking.h"
#include "tools/toolbase.h"

class CanvasWidget;

namespace cam {
class CamOperationDialog;
class Operation;
class Tool;
} // namespace cam

// The flow the contour, facing, pocket and taper contour tools share: chains
// picked with the chaining dialog, parameters in the operation dialog,
// generation on a worker thread behind a progress dialog with Cancel (the
// window keeps painting), then the operation handed to the canvas.
//
// An existing operation is edited on a copy that is assigned back into it
// only after a successful generation, so cancelling, Escape or a failed
// generation leave the stored operation (chains, toolpath, flags) as it was.
class ChainOperationTool : public ToolBase {
    Q_OBJECT
public:
    // stored is null for a new operation; working is what the picker and
    // the dialogs change.
    ChainOperationTool(CanvasWidget* canvas, std::shared_ptr<cam::Operation> working,
                       std::shared_ptr<cam::Operation> stored, cam::ChainPickingOptions options);
    ~ChainOperationTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    void onActivate() override;
    void onDeactivate() override;

    bool isEditing() const { return m_stored != nullptr; }
    // Null until the first activation.
    cam::WireframeChainingDialog* chainingDialog() const { return m_chainingDialog; }
    cam::CamOperationDialog* operationDialog() const;
    cam::ChainPicker& picker() const { return *m_picker; }

public slots:
    virtual void onReselectGeometry();
    void onChainingConfirmed();
    void onChainingCanceled();
    virtual void onAddChainRequested();
    void onGenerateToolpath();
    void onChainingModeChanged(cam::ChainingMode mode);
    virtual void onReverseDirectionClicked();

protected:
    // The warning box's title for a generator failure.
    virtual QString failureTitle() const = 0;
    // A refusal text shown before generating, or empty.
    virtual QString refusal() const { return {}; }
    // Called once the dialogs exist, at every activation.
    virtual void activated() {}
    // Called once the generated operation is handed to the canvas.
    virtual void committed() {}

    void showOperationDialog();
    void showChainingDialog();
    const std::shared_ptr<cam::Operation>& workingOperation() const { return m_operation; }

private:
    // False after a failure or a cancel; the tool may be gone afterwards
    // when `self` is null.
    bool generate(const QPointer<ChainOperationTool>& self);
    void commit();

    std::shared_ptr<cam::Operation> m_operation;
    // The operation the canvas and the document hold while it is edited.
    std::shared_ptr<cam::Operation> m_stored;
    QPointer<cam::WireframeChainingDialog> m_chainingDialog;
    QPointer<cam::CamOperationDialog> m_operationDialog;
    std::unique_ptr<cam::ChainPicker> m_picker;
    bool m_generating = false;
};

// A copy of the stored operation to edit, or a new one when the cast fails.
template <typename Op>
std::shared_ptr<Op> editableCopy(const std::shared_ptr<Op>& stored)
{
    std::shared_ptr<Op> copy = stored ? std::dynamic_pointer_cast<Op>(stored->clone()) : nullptr;
    return copy ? copy : std::make_shared<Op>();
}

/*
 * Drives the flow from picking chains to committing a generated operation. Activation creates the
 * dialogs on first use, connects them, hands them to the picker and opens the operation dialog
 * when editing or the chaining dialog otherwise. Mouse events and the chaining signals go straight
 * to the picker, which changes the working operation that the operation dialog also holds.
 * Generate checks the cutter and the subclass's refusal, runs the generator on the working
 * operation and commits only after success, so the stored operation stays untouched until then.
 */
#include "cam/tools/chainoperationtool.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/toolgeneration.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

ChainOperationTool::ChainOperationTool(CanvasWidget* canvas, std::shared_ptr<cam::Operation> working,
                                       std::shared_ptr<cam::Operation> stored, cam::ChainPickingOptions options)
    : ToolBase(canvas), m_operation(std::move(working)), m_stored(std::move(stored)),
      m_picker(std::make_unique<cam::ChainPicker>(canvas, options))
{
    // The picker writes chains straight into this shared working operation, so it needs it before
    // the first mouse event arrives.
    m_picker->setOperation(m_operation);
    connect(m_picker.get(), &cam::ChainPicker::pickingCanceled, this, &ToolBase::toolFinished);
}

ChainOperationTool::~ChainOperationTool()
{
    // Deletion is left to the event loop, so a dialog whose signal is still being delivered is not
    // destroyed underneath it. The QPointer is null when the dialog has already gone.
    if (m_chainingDialog)
        m_chainingDialog->deleteLater();
    if (m_operationDialog)
        m_operationDialog->deleteLater();
}

cam::CamOperationDialog* ChainOperationTool::operationDialog() const
{
    return m_operationDialog.data();
}

void ChainOperationTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    m_picker->mousePress(point, event);
}

void ChainOperationTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    m_picker->mouseMove(point, event);
}

void ChainOperationTool::mouseReleaseEvent(const geom::Point& point, QMouseEvent* event)
{
    m_picker->mouseRelease(point, event);
}

void ChainOperationTool::keyPressEvent(QKeyEvent* event)
{
    // Escape ends the tool without a commit, so whatever was picked stays in the working
    // operation.
    if (event && event->key() == Qt::Key_Escape)
        emit toolFinished();
}

QWidget* ChainOperationTool::getPropertiesPanel()
{
    return nullptr;
}

void ChainOperationTool::onActivate()
{
    // Both dialogs are made and connected once and only hidden on deactivation. A later activation
    // skips these blocks, which keeps every signal connected a single time.
    if (!m_chainingDialog) {
        m_chainingDialog = new cam::WireframeChainingDialog(canvas);
        connect(m_chainingDialog, &cam::WireframeChainingDialog::modeChanged, this,
                &ChainOperationTool::onChainingModeChanged);
        connect(m_chainingDialog, &cam::WireframeChainingDialog::selectionConfirmed, this,
                &ChainOperationTool::onChainingConfirmed);
        connect(m_chainingDialog, &cam::WireframeChainingDialog::selectionCanceled, this,
                &ChainOperationTool::onChainingCanceled);
        connect(m_chainingDialog, &cam::WireframeChainingDialog::reverseDirectionClicked, this,
                &ChainOperationTool::onReverseDirectionClicked);
    }
    if (!m_operationDialog) {
        m_operationDialog = new cam::CamOperationDialog(m_operation, canvas);
        m_operationDialog->hide();
        connect(m_operationDialog, &cam::CamOperationDialog::reselectGeometryRequested, this,
                &ChainOperationTool::onReselectGeometry);
        connect(m_operationDialog, &cam::CamOperationDialog::addChainRequested, this,
                &ChainOperationTool::onAddChainRequested);
        connect(m_operationDialog, &cam::CamOperationDialog::generateToolpathRequested, this,
                &ChainOperationTool::onGenerateToolpath);
        connect(m_operationDialog, &QDialog::rejected, this, &ToolBase::toolFinished);
        // The picker reads the chains afresh each time it builds arrows, so a redraw is enough
        // after a change made in the dialog.
        connect(m_operationDialog, &cam::CamOperationDialog::chainModified, this, [this] {
            m_picker->updateVisualArrows();
            canvas->triggerUpdate();
        });
    }
    // The picker ignores mouse presses until it knows a visible chaining dialog, and the
    // activated() hook may count on both dialogs, so this comes before it.
    m_picker->setDialogs(m_chainingDialog, m_operationDialog);
    activated();
    m_picker->highlightOperationGeometry();
    if (isEditing())
        showOperationDialog();
    else
        showChainingDialog();
}

void ChainOperationTool::onDeactivate()
{
    if (m_chainingDialog)
        m_chainingDialog->hide();
    if (m_operationDialog)
        m_operationDialog->hide();
    // Drops the unfinished pick and the canvas marks; chains already stored in the working
    // operation survive.
    m_picker->endPicking();
    canvas->updateToolpathAIS();
}

void ChainOperationTool::onReselectGeometry()
{
    m_picker->onReselectGeometry();
}

void ChainOperationTool::onChainingConfirmed()
{
    m_picker->onChainingConfirmed();
}

void ChainOperationTool::onChainingCanceled()
{
    m_picker->onChainingCanceled();
}

void ChainOperationTool::onAddChainRequested()
{
    m_picker->onAddChainRequested();
}

void ChainOperationTool::onChainingModeChanged(cam::ChainingMode mode)
{
    m_picker->onChainingModeChanged(mode);
}

void ChainOperationTool::onReverseDirectionClicked()
{
    m_picker->onReverseDirectionClicked();
}

void ChainOperationTool::showOperationDialog()
{
    if (!m_operationDialog)
        return;
    m_operationDialog->show();
    m_operationDialog->raise();
    m_operationDialog->activateWindow();
}

void ChainOperationTool::showChainingDialog()
{
    if (!m_chainingDialog)
        return;
    m_chainingDialog->show();
    m_chainingDialog->raise();
    m_chainingDialog->activateWindow();
}

void ChainOperationTool::onGenerateToolpath()
{
    // A second Generate reaching the tool through the progress dialog's
    // event loop must not start a second run.
    if (m_generating)
        return;
    // Refusals keep the tool and the picked geometry: the user fixes the
    // one missing thing instead of starting over.
    const std::shared_ptr<cam::Tool> cutter = cam::ToolLibrary::instance().getTool(m_operation->toolId);
    if (!cutter) {
        ui::Prompter::warning(canvas, tr("Toolpath"), tr("Select a cutter before generating."));
        showOperationDialog();
        return;
    }
    const QString refused = refusal();
    if (!refused.isEmpty()) {
        ui::Prompter::warning(canvas, tr("Toolpath"), refused);
        showOperationDialog();
        return;
    }
    // Generation may let events through that destroy the tool, so its survival is tracked from
    // outside the object.
    const QPointer<ChainOperationTool> self(this);
    m_generating = true;
    const bool generated = generate(self);
    if (!self)
        return;
    // Reset before looking at the result, so that Generate works again after a failure or a
    // cancel.
    m_generating = false;
    if (!generated) {
        showOperationDialog();
        return;
    }
    // The handover comes before toolFinished, so whoever reacts to that signal finds the operation
    // already committed.
    commit();
    emit toolFinished();
}

bool ChainOperationTool::generate(const QPointer<ChainOperationTool>& self)
{
    return cam::generateToolOperation(canvas, m_operation, failureTitle(), QPointer<QObject>(self.data()));
}

void ChainOperationTool::commit()
{
    cam::handOverOperation(canvas, m_stored, m_operation);
    committed();
}

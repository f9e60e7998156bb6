#include "cam/tools/contourtool.h"

#include <exception>
#include <stdexcept>

#include <QKeyEvent>
#include <QMouseEvent>

#include <Standard_Failure.hxx>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/engravinggenerator.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/chainpicking.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace {

std::shared_ptr<cam::ContourOperation> newOperation(bool engraving)
{
    if (engraving)
        return std::make_shared<cam::EngravingOperation>();
    return std::make_shared<cam::ContourOperation>();
}

} // namespace

ContourTool::ContourTool(CanvasWidget* canvas, bool engraving)
    : ToolBase(canvas), m_operation(newOperation(engraving)), m_picker(std::make_unique<cam::ChainPicker>(canvas))
{
    m_picker->setOperation(m_operation);
    connect(m_picker.get(), &cam::ChainPicker::pickingCanceled, this, &ToolBase::toolFinished);
}

ContourTool::ContourTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourOperation> operation)
    : ToolBase(canvas), m_editing(true), m_stored(std::move(operation)),
      m_picker(std::make_unique<cam::ChainPicker>(canvas))
{
    // Picking and the dialog change the copy only; the stored operation
    // takes it over after a generation succeeded.
    if (m_stored)
        m_operation = std::dynamic_pointer_cast<cam::ContourOperation>(m_stored->clone());
    if (!m_operation)
        m_operation = newOperation(false);
    m_picker->setOperation(m_operation);
    connect(m_picker.get(), &cam::ChainPicker::pickingCanceled, this, &ToolBase::toolFinished);
}

ContourTool::~ContourTool()
{
    if (m_chainingDialog)
        m_chainingDialog->deleteLater();
    if (m_operationDialog)
        m_operationDialog->deleteLater();
}

cam::CamOperationDialog* ContourTool::operationDialog() const
{
    return m_operationDialog.data();
}

bool ContourTool::isEngraving() const
{
    return m_operation->type == cam::OperationType::Engraving ||
           dynamic_cast<const cam::EngravingOperation*>(m_operation.get()) != nullptr;
}

void ContourTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    m_picker->mousePress(point, event);
}

void ContourTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    m_picker->mouseMove(point, event);
}

void ContourTool::mouseReleaseEvent(const geom::Point& point, QMouseEvent* event)
{
    m_picker->mouseRelease(point, event);
}

void ContourTool::keyPressEvent(QKeyEvent* event)
{
    if (event && event->key() == Qt::Key_Escape)
        emit toolFinished();
}

QWidget* ContourTool::getPropertiesPanel()
{
    return nullptr;
}

void ContourTool::onActivate()
{
    const bool first = !m_chainingDialog;
    if (first) {
        m_chainingDialog = new cam::WireframeChainingDialog(canvas);
        connect(m_chainingDialog, &cam::WireframeChainingDialog::modeChanged, this,
                &ContourTool::onChainingModeChanged);
        connect(m_chainingDialog, &cam::WireframeChainingDialog::selectionConfirmed, this,
                &ContourTool::onChainingConfirmed);
        connect(m_chainingDialog, &cam::WireframeChainingDialog::selectionCanceled, this,
                &ContourTool::onChainingCanceled);
        connect(m_chainingDialog, &cam::WireframeChainingDialog::reverseDirectionClicked, this,
                &ContourTool::onReverseDirectionClicked);
    }
    if (m_operation->type == cam::OperationType::Engraving) {
        m_chainingDialog->setWindowTitle(tr("Engraving strokes - Window to add, Ctrl+Window to remove"));
        m_chainingDialog->setMode(cam::ChainingMode::Window);
    }
    if (first) {
        m_operationDialog = new cam::CamOperationDialog(m_operation, canvas);
        m_operationDialog->hide();
        connect(m_operationDialog, &cam::CamOperationDialog::reselectGeometryRequested, this,
                &ContourTool::onReselectGeometry);
        connect(m_operationDialog, &cam::CamOperationDialog::addChainRequested, this,
                &ContourTool::onAddChainRequested);
        connect(m_operationDialog, &cam::CamOperationDialog::generateToolpathRequested, this,
                &ContourTool::onGenerateToolpath);
        connect(m_operationDialog, &QDialog::rejected, this, &ToolBase::toolFinished);
        connect(m_operationDialog, &cam::CamOperationDialog::chainModified, this, [this] {
            m_picker->updateVisualArrows();
            canvas->triggerUpdate();
        });
    }
    m_picker->setDialogs(m_chainingDialog, m_operationDialog);
    m_picker->highlightOperationGeometry();
    if (m_editing) {
        showOperationDialog();
    } else {
        m_chainingDialog->show();
        m_chainingDialog->raise();
        m_chainingDialog->activateWindow();
    }
}

void ContourTool::onDeactivate()
{
    if (m_chainingDialog)
        m_chainingDialog->hide();
    if (m_operationDialog)
        m_operationDialog->hide();
    // Rubber band, drag, pending list, the canvas's selection and arrows.
    m_picker->endPicking();
    canvas->updateToolpathAIS();
}

void ContourTool::onReselectGeometry()
{
    m_picker->onReselectGeometry();
}

void ContourTool::onChainingConfirmed()
{
    m_picker->onChainingConfirmed();
}

void ContourTool::onChainingCanceled()
{
    m_picker->onChainingCanceled();
}

void ContourTool::onAddChainRequested()
{
    m_picker->onAddChainRequested();
}

void ContourTool::onChainingModeChanged(cam::ChainingMode mode)
{
    m_picker->onChainingModeChanged(mode);
}

void ContourTool::onReverseDirectionClicked()
{
    m_picker->onReverseDirectionClicked();
}

void ContourTool::showOperationDialog()
{
    if (!m_operationDialog)
        return;
    m_operationDialog->show();
    m_operationDialog->raise();
    m_operationDialog->activateWindow();
}

void ContourTool::onGenerateToolpath()
{
    const std::shared_ptr<cam::Tool> cutter = cam::ToolLibrary::instance().getTool(m_operation->toolId);
    if (!cutter) {
        ui::Prompter::warning(canvas, tr("Toolpath"), tr("Select a cutter before generating."));
        showOperationDialog();
        return;
    }
    if (!generate(cutter)) {
        showOperationDialog();
        return;
    }
    commit();
    emit toolFinished();
}

bool ContourTool::generate(const std::shared_ptr<cam::Tool>& cutter)
{
    QString error;
    try {
        if (isEngraving()) {
            auto engraving = std::dynamic_pointer_cast<cam::EngravingOperation>(m_operation);
            if (!engraving)
                throw std::runtime_error("Engraving needs an engraving operation.");
            cam::EngravingGenerator::generate(engraving, cutter);
        } else {
            cam::ContourGenerator::generate(m_operation, cutter);
        }
        // The contour generator leaves the flag as it found it; a toolpath
        // just made from the operation is current.
        m_operation->isDirty = false;
        return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (const Standard_Failure& e) {
        const char* text = e.GetMessageString();
        error = text && *text ? QString::fromUtf8(text) : QStringLiteral("The geometry kernel failed.");
    }
    m_operation->toolpath.clear();
    m_operation->isDirty = true;
    canvas->updateToolpathAIS();
    ui::Prompter::warning(canvas, tr("Toolpath generation stopped"), error);
    return false;
}

void ContourTool::commit()
{
    if (m_editing && m_stored) {
        // Same object, id and place in the list: only its content changes.
        cam::assignOperation(*m_stored, *m_operation);
        canvas->setCamOperations(canvas->getCamOperations());
    } else {
        canvas->addCamOperation(m_operation);
    }
    canvas->updateToolpathAIS();
}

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
    : ToolBase(canvas), m_operation(newOperation(engraving))
{
}

ContourTool::ContourTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourOperation> operation)
    : ToolBase(canvas), m_editing(true), m_stored(std::move(operation))
{
    // Picking and the dialog change the copy only; the stored operation
    // takes it over after a generation succeeded.
    if (m_stored)
        m_operation = std::dynamic_pointer_cast<cam::ContourOperation>(m_stored->clone());
    if (!m_operation)
        m_operation = newOperation(false);
}

ContourTool::~ContourTool()
{
    if (m_operationDialog)
        m_operationDialog->deleteLater();
}

bool ContourTool::isEngraving() const
{
    return m_operation->type == cam::OperationType::Engraving ||
           dynamic_cast<const cam::EngravingOperation*>(m_operation.get()) != nullptr;
}

void ContourTool::mousePressEvent(const geom::Point&, QMouseEvent*)
{
}

void ContourTool::mouseMoveEvent(const geom::Point&, QMouseEvent*)
{
    canvas->triggerUpdate();
}

void ContourTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*)
{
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
    if (!m_operationDialog) {
        m_operationDialog = new cam::CamOperationDialog(m_operation, canvas);
        m_operationDialog->hide();
        connect(m_operationDialog, &cam::CamOperationDialog::generateToolpathRequested, this,
                &ContourTool::onGenerateToolpath);
        connect(m_operationDialog, &QDialog::rejected, this, &ToolBase::toolFinished);
    }
    if (m_editing)
        showOperationDialog();
}

void ContourTool::onDeactivate()
{
    if (m_operationDialog)
        m_operationDialog->hide();
    canvas->hideRubberBand();
    canvas->clearSelectedEntities();
    canvas->clearChainingArrows();
    if (const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext(); !context.IsNull())
        context->ClearSelected(false);
    canvas->updateToolpathAIS();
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

#include "cam/tools/toolgeneration.h"

#include <exception>

#include <QCoreApplication>

#include <Standard_Failure.hxx>

#include "cam/model/operations.h"
#include "cam/tools/backgroundgeneration.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace cam {

bool generateToolOperation(CanvasWidget* canvas, const std::shared_ptr<Operation>& operation,
                           const QString& failureTitle, const QPointer<QObject>& tool)
{
    // The run works on the worker's clone of the working operation; the
    // working copy takes the result only on success.
    BackgroundGeneration generation;
    generation.parent = canvas;
    generation.operation = operation;
    generation.stock = canvas->getStock();
    generation.title = QCoreApplication::translate("cam::ToolGeneration", "Generating Toolpath");
    generation.label = QCoreApplication::translate("cam::ToolGeneration", "Calculating toolpath...");
    BackgroundGenerationResult result;
    try {
        result = runBackgroundGeneration(generation);
    } catch (const std::exception& e) {
        result.message = QString::fromUtf8(e.what());
    } catch (const Standard_Failure& e) {
        const char* text = e.GetMessageString();
        result.message = text && *text ? QString::fromUtf8(text) : QStringLiteral("The geometry kernel failed.");
    }
    if (!tool)
        return false;
    if (result.succeeded())
        return true;
    if (result.cancelled()) {
        // Nothing of the run is kept; the user is back in the dialog.
        operation->isDirty = true;
        return false;
    }
    operation->toolpath.clear();
    operation->isDirty = true;
    canvas->updateToolpathAIS();
    ui::Prompter::warning(canvas, failureTitle, result.message);
    return false;
}

void handOverOperation(CanvasWidget* canvas, const std::shared_ptr<Operation>& stored,
                       const std::shared_ptr<Operation>& working)
{
    if (stored) {
        // Same object, id and place in the list: only its content changes.
        assignOperation(*stored, *working);
        canvas->setCamOperations(canvas->getCamOperations());
    } else {
        canvas->addCamOperation(working);
    }
    canvas->updateToolpathAIS();
}

} // namespace cam

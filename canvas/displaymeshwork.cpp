/*
 * Meshes the shapes that still lack a triangulation on a background thread while the caller waits
 * for the result. The worker and the caller share one atomic stop flag: the caller raises it when
 * the run did not finish, and the worker sees it between shapes and, through the progress
 * indicator, inside the mesher.
 */
#include "canvas/displaymeshwork.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include <QCoreApplication>

#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <Standard_Failure.hxx>

#include "canvas/displaymesh.h"

namespace {

// Stops the mesher part way once the window has given up on its result.
class StopIndicator : public Message_ProgressIndicator {
public:
    explicit StopIndicator(std::shared_ptr<std::atomic<bool>> stop) : m_stop(std::move(stop)) {}
    // Polled by the mesher, which works on faces in parallel, so the flag has to be atomic.
    Standard_Boolean UserBreak() override { return m_stop->load(); }
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
    std::shared_ptr<std::atomic<bool>> m_stop;
};

} // namespace

namespace canvas {

ui::BackgroundWorkResult meshForDisplayAside(QWidget* parent, const QString& title,
                                             const std::vector<TopoDS_Shape>& shapes)
{
    std::vector<TopoDS_Shape> bare;
    for (const TopoDS_Shape& shape : shapes)
        if (!shape.IsNull() && !hasDisplayMesh(shape))
            bare.push_back(shape);
    ui::BackgroundWorkResult result;
    // With nothing to mesh, the run counts as finished and no thread or dialog is started.
    if (bare.empty()) {
        result.outcome = ui::BackgroundWorkResult::Outcome::Finished;
        return result;
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    result = ui::runInBackground(
        {parent, title, QCoreApplication::translate("canvas", "Preparing the solids for display..."), 300},
        [bare, stop] {
            const opencascade::handle<StopIndicator> indicator = new StopIndicator(stop);
            Message_ProgressScope scope(indicator->Start(), "Meshing", static_cast<double>(bare.size()));
            for (const TopoDS_Shape& shape : bare) {
                if (stop->load())
                    return;
                try {
                    meshForDisplay(shape, scope.Next());
                } catch (const Standard_Failure& e) {
                    const char* text = e.GetMessageString();
                    // Passes the kernel's message on as a standard exception.
                    throw std::runtime_error(text && *text ? text : "The geometry kernel failed.");
                }
            }
        });
    if (!result.finished())
        stop->store(true);
    return result;
}

} // namespace canvas

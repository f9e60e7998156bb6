/*
 * Turns left presses on the canvas into whole chains for a taper contour, and refuses to generate
 * while there are none. Both public constructors end in the private one, so the base and m_taper
 * share one working operation.
 */
#include "cam/tools/tapercontourtool.h"

#include <QMouseEvent>


namespace {

cam::ChainPickingOptions taperOptions()
{
    cam::ChainPickingOptions options;
    options.sampledSplineEquality = false;
    return options;
}

} // namespace

TaperContourTool::TaperContourTool(CanvasWidget* canvas)
    : TaperContourTool(canvas, std::make_shared<cam::TaperContourOperation>(), nullptr)
{
}

TaperContourTool::TaperContourTool(CanvasWidget* canvas, std::shared_ptr<cam::TaperContourOperation> operation)
    : TaperContourTool(canvas, editableCopy(operation), operation)
{
}

// Bases are built before members, so working is copied for ChainOperationTool first and moved into
// m_taper last; moving it into the base would leave m_taper null.
TaperContourTool::TaperContourTool(CanvasWidget* canvas, std::shared_ptr<cam::TaperContourOperation> working,
                                   std::shared_ptr<cam::TaperContourOperation> stored)
    : ChainOperationTool(canvas, working, std::move(stored), taperOptions()), m_taper(std::move(working))
{
}

void TaperContourTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton || !chainingDialog() || !chainingDialog()->isVisible())
        return;
    picker().handleChainSelection(point, event);
}

// Replaces the base's release handling with nothing, since the press has already picked the chain.
void TaperContourTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

QString TaperContourTool::failureTitle() const
{
    return tr("Taper contour generation stopped");
}

QString TaperContourTool::refusal() const
{
    // Without a chain the generator returns no moves, which would list an
    // empty operation as generated.
    if (m_taper->chains.empty())
        return tr("Pick at least one chain before generating.");
    return {};
}

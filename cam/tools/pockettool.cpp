/*
 * Collects a pocket's chains from canvas clicks and keeps the chaining dialog's boundary and
 * island display in step with them. The base tool runs the general flow; this class gives a left
 * click two meanings. A pending entry point pick takes the click first, otherwise the picker
 * handles it, and the chain count before and after tells what changed.
 */
#include "cam/tools/pockettool.h"

#include <QMouseEvent>

#include "cam/dialogs/camoperationdialog.h"

namespace {

cam::ChainPickingOptions pocketOptions()
{
    cam::ChainPickingOptions options;
    options.joinTolerance = 0.5;
    options.growFromCircles = false;
    options.stopWhenClosed = true;
    options.sampledSplineEquality = false;
    options.partialPicking = false;
    options.windowSelectsStrokes = false;
    options.strictTolerance = true;
    return options;
}

} // namespace

PocketTool::PocketTool(CanvasWidget* canvas) : PocketTool(canvas, std::make_shared<cam::PocketOperation>(), nullptr) {}

PocketTool::PocketTool(CanvasWidget* canvas, std::shared_ptr<cam::PocketOperation> operation)
    : PocketTool(canvas, editableCopy(operation), operation)
{
}

// The base receives a copy of the pointer before the member takes it by move, so both work on the
// same operation.
PocketTool::PocketTool(CanvasWidget* canvas, std::shared_ptr<cam::PocketOperation> working,
                       std::shared_ptr<cam::PocketOperation> stored)
    : ChainOperationTool(canvas, working, std::move(stored), pocketOptions()), m_pocket(std::move(working))
{
}

void PocketTool::activated()
{
    // Activation can happen more than once. The flag keeps the signal connected once, or a single
    // request would run the slot several times.
    if (!m_connected && operationDialog()) {
        m_connected = true;
        connect(operationDialog(), &cam::CamOperationDialog::pickEntryPointRequested, this,
                &PocketTool::onPickEntryPointRequested);
    }
    if (chainingDialog())
        chainingDialog()->setPocketingMode(true);
}

void PocketTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton)
        return;
    // Comes before the chaining dialog's visibility test, since an entry point can be picked while
    // that dialog is hidden.
    if (m_pickingEntryPoint) {
        m_pocket->useManualEntryPoint = true;
        m_pocket->manualEntryPoint = point;
        m_pickingEntryPoint = false;
        showOperationDialog();
        return;
    }
    if (!chainingDialog() || !chainingDialog()->isVisible() || picker().mode() != cam::ChainingMode::Chain)
        return;
    // Picking may add a chain, remove one or miss. An equal count leaves the display alone.
    const std::size_t before = m_pocket->chains.size();
    picker().handleChainSelection(point, event);
    const std::size_t after = m_pocket->chains.size();
    if (after != before)
        showChainRoles(after > before);
}

// Keeps the base's release handling from running; the press has already done the picking.
void PocketTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void PocketTool::showChainRoles(bool added)
{
    cam::WireframeChainingDialog* dialog = chainingDialog();
    if (!dialog)
        return;
    const int n = static_cast<int>(m_pocket->chains.size());
    // An added chain updates only what changes: going from two chains to three sets the island
    // count to 2. After a removal the whole display is set again, as the remaining count may be
    // anything down to zero.
    if (added) {
        if (n == 1) {
            dialog->setBoundarySelected(true);
            dialog->setIslandsMode(true);
        } else {
            dialog->setIslandCount(n - 1);
        }
    } else if (n == 0) {
        dialog->setBoundarySelected(false);
        dialog->setIslandsMode(false);
    } else {
        dialog->setBoundarySelected(true);
        dialog->setIslandCount(n - 1);
        dialog->setIslandsMode(true);
    }
}

void PocketTool::onReselectGeometry()
{
    ChainOperationTool::onReselectGeometry();
    if (chainingDialog())
        chainingDialog()->setPocketingMode(true);
}

void PocketTool::onAddChainRequested()
{
    ChainOperationTool::onAddChainRequested();
    if (chainingDialog())
        chainingDialog()->setPocketingMode(true);
    // Passing false takes the branch that restates the full display, which existing chains need:
    // three chains show a boundary and two islands.
    if (!m_pocket->chains.empty())
        showChainRoles(false);
}

void PocketTool::onPickEntryPointRequested()
{
    if (operationDialog())
        operationDialog()->hide();
    m_pickingEntryPoint = true;
}

QString PocketTool::failureTitle() const
{
    return tr("Pocket generation stopped");
}

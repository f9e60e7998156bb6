/*
 * Keeps a thread operation's holes and its single diameter in step with the hole selection.
 * storedHoles() and storedDiameter() hand out the values held and writeHoles() takes in what was
 * chosen; all three work on m_thread, the same working object that HoleTool is given.
 */
#include "cam/tools/threadtool.h"

#include "cam/dialogs/drillholeselectiondialog.h"
#include "cam/tools/chainoperationtool.h"

namespace {

// Compares exactly and in order, so the same holes in another order count as a change.
bool samePoints(const std::vector<geom::Point>& a, const std::vector<geom::Point>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return false;
    return true;
}

} // namespace

ThreadTool::ThreadTool(CanvasWidget* canvas) : ThreadTool(canvas, std::make_shared<cam::ThreadOperation>(), nullptr)
{
}

ThreadTool::ThreadTool(CanvasWidget* canvas, std::shared_ptr<cam::ThreadOperation> operation)
    : ThreadTool(canvas, editableCopy(operation), operation)
{
}

ThreadTool::ThreadTool(CanvasWidget* canvas, std::shared_ptr<cam::ThreadOperation> working,
                       std::shared_ptr<cam::ThreadOperation> stored)
    : HoleTool(canvas, working, std::move(stored)), m_thread(std::move(working))
{
}

std::vector<geom::Point> ThreadTool::storedHoles() const
{
    return m_thread->holeCenters;
}

double ThreadTool::storedDiameter(std::size_t) const
{
    return m_thread->threadDiameter;
}

void ThreadTool::writeHoles(const std::vector<geom::Point>& points, const std::vector<double>& diameters)
{
    // Every generation writes the selection again: only a new choice or
    // order may take the first hole's diameter, never the same one.
    const bool changed = !samePoints(points, m_thread->holeCenters);
    m_thread->holeCenters = points;
    // Newly chosen holes of 6.8 and 8.5 set the diameter to 6.8; if 8 is typed afterwards and the
    // same holes are written again, it stays 8. A first diameter of 0.1 or less is not taken.
    if (changed && !points.empty()) {
        m_thread->center = points.front();
        if (!diameters.empty() && diameters.front() > 0.1)
            m_thread->threadDiameter = diameters.front();
    }
    std::vector<std::vector<geom::Point>> chains;
    for (const geom::Point& p : points)
        chains.push_back({p});
    setPointChains(*m_thread, chains);
}

QString ThreadTool::failureTitle() const
{
    return tr("Thread generation stopped");
}

void ThreadTool::holeDialogCreated()
{
    holeDialog()->setWindowTitle(tr("Toolpath Hole Definition - Thread Mill"));
}

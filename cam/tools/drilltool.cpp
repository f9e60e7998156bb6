/*
 * Connects the hole picking of HoleTool to a drill operation. The overrides read holes and
 * diameters from m_drill and write the picked ones back. The sort method travels both ways:
 * presetSortMethod() puts it into the dialog, writeHoles() takes it from there.
 */
#include "cam/tools/drilltool.h"

#include "cam/dialogs/drillholeselectiondialog.h"
#include "cam/generation2d/drillgenerator.h"
#include "cam/tools/chainoperationtool.h"

DrillTool::DrillTool(CanvasWidget* canvas) : DrillTool(canvas, std::make_shared<cam::DrillOperation>(), nullptr) {}

DrillTool::DrillTool(CanvasWidget* canvas, std::shared_ptr<cam::DrillOperation> operation)
    : DrillTool(canvas, editableCopy(operation), operation)
{
}

DrillTool::DrillTool(CanvasWidget* canvas, std::shared_ptr<cam::DrillOperation> working,
                     std::shared_ptr<cam::DrillOperation> stored)
    : HoleTool(canvas, working, std::move(stored)), m_drill(std::move(working))
{
}

std::vector<geom::Point> DrillTool::storedHoles() const
{
    return m_drill->holePoints;
}

double DrillTool::storedDiameter(std::size_t index) const
{
    // The diameter list may be shorter than the point list: with two diameters, index 2 reads 0.0.
    return index < m_drill->holeDiameters.size() ? m_drill->holeDiameters[index] : 0.0;
}

void DrillTool::writeHoles(const std::vector<geom::Point>& points, const std::vector<double>& diameters)
{
    m_drill->holePoints = points;
    m_drill->holeDiameters = diameters;
    if (holeDialog())
        m_drill->sortMethod = static_cast<int>(holeDialog()->getSortMethod());
    setPointChains(*m_drill, {points});
}

QString DrillTool::failureTitle() const
{
    return tr("Drill generation stopped");
}

std::vector<geom::Point> DrillTool::machiningOrder(const std::vector<geom::Point>& points) const
{
    // Sorts by the method stored in the operation, not the dialog's current one, so a new choice
    // counts only after writeHoles() has stored it.
    return cam::DrillGenerator::sortHoles(points, static_cast<cam::HoleSortMethod>(m_drill->sortMethod));
}

void DrillTool::presetSortMethod()
{
    if (holeDialog())
        holeDialog()->setSortMethod(static_cast<cam::HoleSortMethod>(m_drill->sortMethod));
}

#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/tools/holetool.h"

// Creates or edits a drilling operation (value 45) on holes found in the
// drawing and on the imported bodies; the markers number the holes in the
// order the chosen sort method drills them.
class DrillTool : public HoleTool {
    Q_OBJECT
public:
    explicit DrillTool(CanvasWidget* canvas);
    DrillTool(CanvasWidget* canvas, std::shared_ptr<cam::DrillOperation> operation);

    // The operation being built, or the working copy of the edited one.
    std::shared_ptr<cam::DrillOperation> operation() const { return m_drill; }

protected:
    std::vector<geom::Point> storedHoles() const override;
    double storedDiameter(std::size_t index) const override;
    void writeHoles(const std::vector<geom::Point>& points, const std::vector<double>& diameters) override;
    QString failureTitle() const override;
    std::vector<geom::Point> machiningOrder(const std::vector<geom::Point>& points) const override;
    void presetSortMethod() override;

private:
    DrillTool(CanvasWidget* canvas, std::shared_ptr<cam::DrillOperation> working,
              std::shared_ptr<cam::DrillOperation> stored);

    std::shared_ptr<cam::DrillOperation> m_drill;
};

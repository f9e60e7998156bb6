#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/tools/holetool.h"

// Creates or edits a thread-milling operation (value 47) on the holes
// chosen as the drill tool chooses them. One thread diameter serves every
// hole; it follows the first chosen hole only when the choice changes, so
// a major diameter typed over a tap-drill hole stays.
class ThreadTool : public HoleTool {
    Q_OBJECT
public:
    explicit ThreadTool(CanvasWidget* canvas);
    ThreadTool(CanvasWidget* canvas, std::shared_ptr<cam::ThreadOperation> operation);

    // The operation being built, or the working copy of the edited one.
    std::shared_ptr<cam::ThreadOperation> operation() const { return m_thread; }

protected:
    std::vector<geom::Point> storedHoles() const override;
    double storedDiameter(std::size_t index) const override;
    void writeHoles(const std::vector<geom::Point>& points, const std::vector<double>& diameters) override;
    QString failureTitle() const override;
    void holeDialogCreated() override;
    bool idleClickToggles() const override { return true; }
    bool returnAccepts() const override { return false; }

private:
    ThreadTool(CanvasWidget* canvas, std::shared_ptr<cam::ThreadOperation> working,
               std::shared_ptr<cam::ThreadOperation> stored);

    std::shared_ptr<cam::ThreadOperation> m_thread;
};

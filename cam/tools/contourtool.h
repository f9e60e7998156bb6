#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/tools/chainoperationtool.h"

// Creates or edits a 2D contour (value 42) or engraving (value 43)
// operation: chains are picked on the canvas with the chaining dialog, the
// parameters set in the operation dialog, then the toolpath is generated in
// the background and the operation handed to the canvas.
class ContourTool : public ChainOperationTool {
    Q_OBJECT
public:
    explicit ContourTool(CanvasWidget* canvas, bool engraving = false);
    ContourTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourOperation> operation);

    // The operation being built, or the working copy of the edited one.
    std::shared_ptr<cam::ContourOperation> operation() const { return m_contour; }

protected:
    QString failureTitle() const override;
    void activated() override;

private:
    ContourTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourOperation> working,
                std::shared_ptr<cam::ContourOperation> stored);

    std::shared_ptr<cam::ContourOperation> m_contour;
};

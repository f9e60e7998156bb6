#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/tools/chainoperationtool.h"

// Creates or edits a taper-wall contour operation (value 46). Every left
// press picks a whole chain, whatever mode the chaining dialog shows; the
// generator takes one chain per operation.
class TaperContourTool : public ChainOperationTool {
    Q_OBJECT
public:
    explicit TaperContourTool(CanvasWidget* canvas);
    TaperContourTool(CanvasWidget* canvas, std::shared_ptr<cam::TaperContourOperation> operation);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;

    std::shared_ptr<cam::TaperContourOperation> operation() const { return m_taper; }

protected:
    QString failureTitle() const override;
    QString refusal() const override;

private:
    TaperContourTool(CanvasWidget* canvas, std::shared_ptr<cam::TaperContourOperation> working,
                     std::shared_ptr<cam::TaperContourOperation> stored);

    std::shared_ptr<cam::TaperContourOperation> m_taper;
};

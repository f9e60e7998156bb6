#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/tools/chainoperationtool.h"

// Creates or edits a facing operation (value 41). Chains are optional: the
// generator faces each picked chain's bounding rectangle, or the stock's.
class FacingTool : public ChainOperationTool {
    Q_OBJECT
public:
    explicit FacingTool(CanvasWidget* canvas);
    FacingTool(CanvasWidget* canvas, std::shared_ptr<cam::FacingOperation> operation);

    // The operation being built, or the working copy of the edited one.
    std::shared_ptr<cam::FacingOperation> operation() const { return m_facing; }

protected:
    QString failureTitle() const override;

private:
    FacingTool(CanvasWidget* canvas, std::shared_ptr<cam::FacingOperation> working,
               std::shared_ptr<cam::FacingOperation> stored);

    std::shared_ptr<cam::FacingOperation> m_facing;
};

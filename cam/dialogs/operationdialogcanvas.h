#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

namespace core {
class CadCamDocument;
}

namespace cam {

class Operation;

// What the operation dialog needs of the canvas it edits for. The canvas
// widget implements it; the dialog never includes the canvas itself.
class OperationDialogCanvas {
public:
    virtual ~OperationDialogCanvas() {}

    // The shared project document; may be null.
    virtual std::shared_ptr<core::CadCamDocument> getDocument() const = 0;
    // The canvas's operation list (the document's), in program order.
    virtual std::vector<std::shared_ptr<cam::Operation>>& getCamOperations() = 0;
    // The next pick on the canvas reports an absolute Z; cancelling calls
    // onCancelled.
    virtual void startZCoordinatePicking(const QString& prompt, std::function<void(double)> onPicked,
                                         std::function<void()> onCancelled) = 0;
    // Removes the temporary entities shown while picking.
    virtual void clearDraftingPreview() = 0;
};

} // namespace cam

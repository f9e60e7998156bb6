#pragma once

#include <memory>

#include <QPointer>

class CanvasWidget;

namespace cam {

class Operation;

// A stored operation as it was when a face tool took it for editing. These
// tools edit in place: the parameters dialog writes its values and cutter
// into the operation and a refused run empties its toolpath. An edit that
// ends without a result (Cancel, Escape, another tool) therefore puts this
// back, whatever was written or refused in between. Nothing is held for a
// new operation.
class EditSnapshot {
public:
    EditSnapshot() = default;
    // Still held: the operation is put back and the canvas shows it on its
    // next turn (a tool is destroyed while the canvas switches tools).
    ~EditSnapshot();
    EditSnapshot(const EditSnapshot&) = delete;
    EditSnapshot& operator=(const EditSnapshot&) = delete;

    void hold(CanvasWidget* canvas, const std::shared_ptr<Operation>& operation);
    // The edit gave its result: there is nothing to put back.
    void release();
    // Puts the operation back now and refreshes the list and the view;
    // false when nothing is held.
    bool restore();
    bool isHeld() const { return m_before != nullptr; }

private:
    bool putBack();

    QPointer<CanvasWidget> m_canvas;
    std::shared_ptr<Operation> m_operation;
    std::shared_ptr<Operation> m_before;
};

} // namespace cam

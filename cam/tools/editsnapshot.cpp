/*
 * Keeps a clone of an operation under edit and writes it back into the same object on restore() or
 * destruction, unless release() came first.
 */
#include "cam/tools/editsnapshot.h"

#include <QTimer>

#include "cam/model/operations.h"
#include "canvas/canvaswidget.h"

namespace cam {

namespace {

void showOperations(CanvasWidget* canvas)
{
    canvas->setCamOperations(canvas->getCamOperations());
}

} // namespace

EditSnapshot::~EditSnapshot()
{
    if (!putBack() || !m_canvas)
        return;
    CanvasWidget* canvas = m_canvas;
    // The canvas is the timer's context object, so the call is dropped if the canvas dies first.
    QTimer::singleShot(0, canvas, [canvas] { showOperations(canvas); });
}

void EditSnapshot::hold(CanvasWidget* canvas, const std::shared_ptr<Operation>& operation)
{
    m_canvas = canvas;
    m_operation = operation;
    m_before = operation ? operation->clone() : nullptr;
}

void EditSnapshot::release()
{
    m_before.reset();
    m_operation.reset();
}

bool EditSnapshot::restore()
{
    if (!putBack())
        return false;
    if (m_canvas)
        showOperations(m_canvas);
    return true;
}

bool EditSnapshot::putBack()
{
    if (!m_before || !m_operation)
        return false;
    // Same object, id and place in the list: only its content goes back.
    const bool done = assignOperation(*m_operation, *m_before);
    // Let go even when the assignment failed, so the destructor does not try again after
    // restore().
    release();
    return done;
}

} // namespace cam

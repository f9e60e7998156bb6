#pragma once

// The body part under the pointer for the tools that pick solids through
// the view: only the shapes of the drawing's bodies count, never the stock
// or a toolpath that happens to lie nearer.

#include <functional>

#include <QPoint>
#include <QString>
#include <QStringList>

#include <TopoDS_Shape.hxx>

class CanvasWidget;
class QObject;
class QWidget;

namespace solidpick {

struct Hit {
    int body = -1;        // index in the canvas's body list, -1 for none
    TopoDS_Shape part;    // the detected sub-shape (the whole body in mode 0)
    bool found() const { return body >= 0; }
};

// Moves the view's detection to the widget point (device pixels for the
// kernel) and walks the detected owners nearest first; the first that
// belongs to a body wins. Nothing without a view.
Hit pickBody(CanvasWidget* canvas, const QPoint& widgetPoint);

// The pick tools' panel: title, caption, two or more exclusive choices
// (`checked` on; `chosen` gets the index switched on), a hint and a stretch.
QWidget* choicePanel(const QString& title, const QString& caption, const QStringList& choices, int checked,
                     const QString& hint, QObject* context, const std::function<void(int)>& chosen);

} // namespace solidpick

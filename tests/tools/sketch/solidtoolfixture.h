#pragma once

// The offscreen drawing fixture with what the solid tools' tests share:
// a rectangle drawn on the active plane, the panel's buttons and the
// volume of a body.

#include <QCoreApplication>
#include <QPushButton>

#include <TopoDS_Shape.hxx>

#include "tests/support/shapemeasure.h"
#include "tests/tools/sketch/sketchcanvas.h"

namespace sketchtest {

class SolidToolTest : public SketchCanvasTest {
protected:
    // The four sides of the rectangle (x0, y0)-(x1, y1) on the active plane,
    // bottom, right, top, left.
    void drawRectangle(double x0, double y0, double x1, double y1)
    {
        const geom::Point a(x0, y0, 0), b(x1, y0, 0), c(x1, y1, 0), d(x0, y1, 0);
        canvas.addEntities({geom::Line(a, b), geom::Line(b, c), geom::Line(c, d), geom::Line(d, a)});
    }
    void clickButton(const QString& text)
    {
        QPushButton* button = withText<QPushButton>(text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        button->click();
    }
    // The tool the canvas holds after the event loop's next turn.
    ToolType toolAfterNextTurn()
    {
        QCoreApplication::processEvents();
        return canvas.getActiveToolType();
    }
    static double volume(const TopoDS_Shape& shape) { return shapemeasure::volume(shape); }
    static double area(const TopoDS_Shape& shape) { return shapemeasure::area(shape); }
    static bool isSelected(const geom::Entity& entity)
    {
        return std::visit([](const auto& v) { return v.selected; }, entity);
    }
    int selectedCount()
    {
        int n = 0;
        for (const geom::Entity& e : entities())
            n += isSelected(e) ? 1 : 0;
        return n;
    }
};

} // namespace sketchtest

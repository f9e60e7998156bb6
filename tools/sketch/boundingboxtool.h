#pragma once

#include <vector>

#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

#include "tools/toolbase.h"

// Draws the axis-aligned box of a clicked body (value 38): the X-Y
// rectangle at the construction depth, or the twelve edges of the 3D box,
// as lines on the active level, one undo step per box. The tool stays until
// the canvas replaces it.
class BoundingBoxTool : public ToolBase {
    Q_OBJECT
public:
    enum Mode { Rectangle2D = 0, Wireframe3D = 1 };

    explicit BoundingBoxTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;

    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }

    // The lines of the shape's box in the current mode, without zero-length
    // and repeated lines; empty for a void box.
    std::vector<geom::Entity> boxLines(const TopoDS_Shape& shape) const;
    // Adds them as one undo step; false when there is nothing to add or the
    // measuring was cancelled. The box is measured off the GUI thread behind
    // a progress dialog.
    bool addBoxOf(const TopoDS_Shape& shape);

    // The shape's exact box (void for a null shape); any thread.
    static Bnd_Box exactBox(const TopoDS_Shape& shape);

private:
    std::vector<geom::Entity> linesOfBox(const Bnd_Box& box) const;

    int m_mode = Wireframe3D;
};

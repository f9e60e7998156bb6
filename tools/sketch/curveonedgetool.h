#pragma once

#include <optional>
#include <vector>

#include <TopoDS_Edge.hxx>

#include "tools/toolbase.h"

// Copies edges of the drawing's bodies into the drawing (value 36): the
// clicked edge, or every boundary edge of the clicked face, as lines,
// circles, arcs or splines on the active level, one undo step per click.
// Seams and degenerated edges are never copied. The tool stays until the
// canvas replaces it.
class CurveOnEdgeTool : public ToolBase {
    Q_OBJECT
public:
    enum SelectionMode { EdgeMode = 2, FaceMode = 4 };

    explicit CurveOnEdgeTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<int> solidSelectionModes() const override;

    int selectionMode() const { return m_selectionMode; }
    // Stores the mode and gives the bodies the matching picks.
    void setSelectionMode(int mode);

    // The drawing entity of one edge in model coordinates, or none when the
    // edge has no 3D curve or the kernel cannot read it.
    static std::optional<geom::Entity> edgeEntity(const TopoDS_Edge& edge);
    // Adds the entities of these edges as one undo step, leaving out those
    // the drawing holds already (the status bar says so); false when none
    // was added.
    bool addEdges(const std::vector<TopoDS_Edge>& edges);
    // What a click on `part` of the body `whole` copies in the current mode:
    // an edge that is no seam or degenerated one, or a face's boundary.
    bool addPicked(const TopoDS_Shape& part, const TopoDS_Shape& whole);

private:
    int m_selectionMode = EdgeMode;
};

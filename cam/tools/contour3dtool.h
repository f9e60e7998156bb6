#pragma once

#include <memory>
#include <vector>

#include <TopoDS_Edge.hxx>

#include "cam/model/chainoperations.h"
#include "cam/tools/chainoperationtool.h"
#include "canvas/canvaswidget.h"

// Creates or edits a 3D wireframe chamfer operation (value 48). A click on an
// edge of an imported solid brings in the boundary wire of a face holding it
// (the edge alone in Point mode) as straight drawing lines on the plane "3D",
// which also become a new chain; other clicks chain drawing entities with
// wider, 3D tolerances. Generation runs on a worker behind the progress
// dialog, as for the other chain tools.
class Contour3DTool : public ChainOperationTool {
    Q_OBJECT
public:
    explicit Contour3DTool(CanvasWidget* canvas);
    Contour3DTool(CanvasWidget* canvas, std::shared_ptr<cam::Contour3DOperation> operation);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void onDeactivate() override;
    std::vector<int> solidSelectionModes() const override;

    // The operation being built, or the working copy of the edited one.
    std::shared_ptr<cam::Contour3DOperation> operation() const { return m_contour; }
    // The next chain made from solid edges runs backwards.
    bool isPendingReversed() const { return m_pendingReversed; }

    // Turns the clicked edge (its face's wire outside Point mode) into
    // drawing lines and one new chain, after one undo snapshot. False when
    // nothing could be made. The lines stay with a generated operation; a
    // tool that ends without one takes them back (and their undo steps).
    bool addSolidEdgeChain(const TopoDS_Edge& edge);

public slots:
    void onReselectGeometry() override;
    void onAddChainRequested() override;
    void onReverseDirectionClicked() override;

protected:
    QString failureTitle() const override;
    QString refusal() const override;
    void activated() override;
    void committed() override;

private:
    Contour3DTool(CanvasWidget* canvas, std::shared_ptr<cam::Contour3DOperation> working,
                  std::shared_ptr<cam::Contour3DOperation> stored);
    // The edge under the widget position, null when none.
    TopoDS_Edge detectedEdge(const QPoint& widgetPoint) const;
    bool chainingVisible() const;

    std::shared_ptr<cam::Contour3DOperation> m_contour;
    bool m_pendingReversed = false;
    // The lines each solid-edge pick put into the drawing, until the
    // operation is handed over.
    std::vector<CanvasWidget::AppendedStep> m_madeLines;
};

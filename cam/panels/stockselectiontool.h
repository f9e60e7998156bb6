#pragma once

#include <QPoint>

#include <unordered_set>
#include <utility>
#include <vector>

#include <AIS_InteractiveObject.hxx>
#include <AIS_Point.hxx>
#include <Standard_Handle.hxx>
#include <TColStd_ListOfInteger.hxx>

#include "cam/model/stock.h"
#include "tools/toolbase.h"

namespace cam {

// One pick on the canvas for the stock dialog, reported by one signal and
// then toolFinished: two corners of a rectangle, the box of picked objects,
// a body (by its index in the body list), a point on the stock box, or the
// bounds of the drawing inside a dragged window.
class StockSelectionTool : public ToolBase {
    Q_OBJECT
public:
    enum SelectionMode : int {
        ManualRectangle = 0,
        BoundingBox = 1,
        SolidModel = 2,
        Origin = 3,
        DrawingBounds = 4,
    };

    StockSelectionTool(CanvasWidget* canvas, SelectionMode mode);
    ~StockSelectionTool() override;

    SelectionMode mode() const { return m_mode; }
    void setPreviewStock(const Stock& stock) { m_previewStock = stock; }
    const std::vector<opencascade::handle<AIS_Point>>& markers() const { return m_markers; }
    bool isDragging() const { return m_dragging; }

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paint(QPainter& painter, float zoom) override;
    bool isDrawing() const override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool previewInModelCoordinates() const override { return true; }
    std::vector<int> solidSelectionModes() const override;
    bool handlesEscape() const override { return true; }
    // A right click ends the pick.
    bool handlesRightClick() const override { return true; }
    void onActivate() override;
    void onDeactivate() override;

signals:
    void manualRectangleSelected(double xLen, double yLen, double xOrg, double yOrg);
    void boundingBoxSelected(double dx, double dy, double dz, double xOrg, double yOrg, double zOrg);
    void drawingBoundsSelected(double dx, double dy, double xMin, double yMin);
    void solidModelSelected(int solidLevelId);
    void originSelected(double xOrg, double yOrg, double zOrg);

private:
    void showOriginMarkers();
    void removeMarkers();
    void computeBoundingBox();
    // The presentations of the drawing's entities and of the bodies: all
    // that the box pick may take, never the view's axes or other aids.
    std::unordered_set<const AIS_InteractiveObject*> boxObjects() const;
    void selectSolidModel();
    void selectDrawingBounds();
    // Selects what lies under the cursor, or in the dragged window when it
    // is 3 pixels or more across.
    void selectAtRelease();

    SelectionMode m_mode;
    Stock m_previewStock;
    std::vector<opencascade::handle<AIS_Point>> m_markers;
    // Objects the box pick made pickable, given back their state after it.
    std::vector<opencascade::handle<AIS_InteractiveObject>> m_unpickable;
    // Other objects the box pick made unpickable, with the modes they had.
    std::vector<std::pair<opencascade::handle<AIS_InteractiveObject>, TColStd_ListOfInteger>> m_withheld;
    bool m_firstCornerSet = false;
    geom::Point m_firstCorner;
    geom::Point m_currentPoint;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_dragCurrent;
};

} // namespace cam

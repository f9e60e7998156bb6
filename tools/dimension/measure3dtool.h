#pragma once

#include <QPointer>

#include <AIS_Shape.hxx>
#include <TopoDS_Shape.hxx>

#include "tools/toolbase.h"

class QLabel;

// Inspects solids in the 3D view: the first picked vertex, edge or face is
// described in the panel, a second one adds the minimum distance between the
// two, drawn as a dashed line. Creates no entity and takes no undo snapshot.
class Measure3DTool : public ToolBase {
    Q_OBJECT
public:
    explicit Measure3DTool(CanvasWidget* canvas);
    ~Measure3DTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;
    // 7 picks vertices, edges and faces at once.
    std::vector<int> solidSelectionModes() const override;
    void onActivate() override;
    void onDeactivate() override;

    void clearSelection();
    void applySelectionFilter();
    void updatePropertiesPanel();

private:
    void pick(QMouseEvent* event);
    void removeDistanceLine();
    // One distance computation per completed pair feeds the line and the panel.
    void measure();

    TopoDS_Shape firstPick;
    TopoDS_Shape secondPick;
    opencascade::handle<AIS_Shape> distanceLine;
    int selectionFilter = 7;
    QPointer<QLabel> infoLabel;
    // The result of measure() for the current pair.
    bool distanceDone = false;
    double distance = 0.0;
};

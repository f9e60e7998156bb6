#pragma once

#include <QWidget>

class CanvasWidget;
class QTableWidget;

// The Planes page of the Manager dock: the six drawing planes, which one is
// the construction plane, and a button per plane that turns the view to it.
// The table is filled at construction and after its own plane clicks only.
class PlanesDockWidget : public QWidget {
    Q_OBJECT

public:
    PlanesDockWidget(CanvasWidget* canvas, QWidget* parent = nullptr);
    ~PlanesDockWidget() override;

public slots:
    void onCellClicked(int row, int column);
    void refreshPlanesTable();

private:
    CanvasWidget* m_canvas = nullptr;
    QTableWidget* m_table = nullptr;
    bool m_updating = false;
};

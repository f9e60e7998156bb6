#pragma once

#include <QPointF>
#include <QWidget>

#include <vector>

namespace cam {

// An isometric picture of the stock block with 19 clickable nodes (the nine
// of the bottom face, the centre, the nine of the top face). A click on a
// node reports its fractions of the block along X, Y and Z.
class StockOriginSelectorWidget : public QWidget {
    Q_OBJECT
public:
    struct Node {
        double u = 0.0;
        double v = 0.0;
        double w = 0.0;
        QPointF screen;
    };

    explicit StockOriginSelectorWidget(QWidget* parent = nullptr);

    void setSelection(double u, double v, double w);
    // No node is marked (none lies at program zero).
    void clearSelection();
    bool hasSelection() const { return m_hasSelection; }
    double selectedU() const { return m_selectedU; }
    double selectedV() const { return m_selectedV; }
    double selectedW() const { return m_selectedW; }
    const std::vector<Node>& nodes() const { return m_nodes; }

signals:
    void nodeSelected(double u, double v, double w);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // A block point with coordinates from -1 to 1 in widget pixels.
    QPointF project(double x, double y, double z) const;
    void updateNodePositions();

    std::vector<Node> m_nodes;
    double m_selectedU = 0.5;
    double m_selectedV = 0.5;
    double m_selectedW = 1.0;
    bool m_hasSelection = true;
};

} // namespace cam

#pragma once

#include <QDialog>

#include "cam/model/stock.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {
class CalculatorDoubleSpinBox;
}

namespace cam {

class StockOriginSelectorWidget;

// Defines the raw material: a typed or fitted block, a fitted cylinder or an
// imported solid, with allowances and an origin. Every pick on the canvas
// is asked for by a signal; the owner answers through the data slots and
// reads the result back with getStock on OK.
class StockSetupDialog : public QDialog {
    Q_OBJECT
public:
    StockSetupDialog(const Stock& stock, QWidget* parent = nullptr);

    void loadStock(const Stock& stock);
    Stock getStock() const;

    StockOriginSelectorWidget* originSelector() const { return m_originSelector; }

signals:
    void requestManualRectangleSelection();
    void requestAutoRectangleSelection();
    void requestDrawingRectangleSelection();
    void requestAutoCylinderSelection();
    void requestSolidSelection();
    void requestOriginSelection();

public slots:
    void setManualRectangleData(double xLen, double yLen, double xOrg, double yOrg);
    void setBoundingBoxData(double dx, double dy, double dz, double xOrg, double yOrg, double zOrg);
    void setDrawingBoundsData(double dx, double dy, double xMin, double yMin);
    void setSolidModelData(int solidLevelId);
    void setOriginData(double xOrg, double yOrg, double zOrg);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onMethodChanged();
    void onManualRectangleClicked();
    void onAutoRectangleClicked();
    void onAutoCylinderClicked();
    void onSolidClicked();
    void onOriginClicked();

private:
    int currentMethod() const;
    void onOriginNodeSelected(double u, double v, double w);
    // The picture marks the node of the block that lies at program zero for
    // the rectangle's fields, or none when no node does.
    void syncOriginPicture();

    int m_solidLevelId = -1;
    QComboBox* m_method = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_manualButton = nullptr;
    QPushButton* m_autoButton = nullptr;
    StockOriginSelectorWidget* m_originSelector = nullptr;

    ui::CalculatorDoubleSpinBox* m_xLength = nullptr;
    ui::CalculatorDoubleSpinBox* m_yLength = nullptr;
    ui::CalculatorDoubleSpinBox* m_zLength = nullptr;
    ui::CalculatorDoubleSpinBox* m_xOrigin = nullptr;
    ui::CalculatorDoubleSpinBox* m_yOrigin = nullptr;
    ui::CalculatorDoubleSpinBox* m_zOrigin = nullptr;
    ui::CalculatorDoubleSpinBox* m_offXPlus = nullptr;
    ui::CalculatorDoubleSpinBox* m_offXMinus = nullptr;
    ui::CalculatorDoubleSpinBox* m_offYPlus = nullptr;
    ui::CalculatorDoubleSpinBox* m_offYMinus = nullptr;
    ui::CalculatorDoubleSpinBox* m_offZPlus = nullptr;
    ui::CalculatorDoubleSpinBox* m_offZMinus = nullptr;

    ui::CalculatorDoubleSpinBox* m_diameter = nullptr;
    ui::CalculatorDoubleSpinBox* m_cylLength = nullptr;
    ui::CalculatorDoubleSpinBox* m_cylX = nullptr;
    ui::CalculatorDoubleSpinBox* m_cylY = nullptr;
    ui::CalculatorDoubleSpinBox* m_cylZ = nullptr;
    ui::CalculatorDoubleSpinBox* m_offDiameter = nullptr;
    ui::CalculatorDoubleSpinBox* m_offLength = nullptr;

    QLabel* m_solidStatus = nullptr;
    ui::CalculatorDoubleSpinBox* m_solidXPlus = nullptr;
    ui::CalculatorDoubleSpinBox* m_solidXMinus = nullptr;
    ui::CalculatorDoubleSpinBox* m_solidYPlus = nullptr;
    ui::CalculatorDoubleSpinBox* m_solidYMinus = nullptr;
    ui::CalculatorDoubleSpinBox* m_solidZPlus = nullptr;
    ui::CalculatorDoubleSpinBox* m_solidZMinus = nullptr;
};

} // namespace cam

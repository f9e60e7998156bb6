#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <vector>

#include <TopoDS_Shape.hxx>

#include "cam/model/workpiecemanager.h"

class CanvasWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class CalculatorDoubleSpinBox;
}

namespace cam {

// What is being machined: the part solids, the blank (the stock) and the
// check solids, with a part offset, an identifier and a material. Edits a
// copy of the workpiece, handed back by getWorkpiece on OK; picks are asked
// for by signals and answered through the slots.
class WorkpieceDialog : public QDialog {
    Q_OBJECT
public:
    WorkpieceDialog(CanvasWidget* canvas, const WorkpieceManager& workpiece, QWidget* parent = nullptr);

    WorkpieceManager getWorkpiece() const { return m_workpiece; }
    bool partPreviewEnabled() const { return m_previewPart; }
    void setWorkpiece(const WorkpieceManager& workpiece);
    void setWorkpieceStock(const Stock& stock);
    void setStockSetUp(bool setUp) { m_workpiece.setStockSetUp(setUp); }

signals:
    void requestSpecifyPart();
    void requestSpecifyBlank();
    void requestSpecifyCheck();
    void previewPartToggled(bool show);
    void previewBlankToggled(bool show);
    void previewCheckToggled(bool show);

public slots:
    void onPartSelectionChanged(const std::vector<TopoDS_Shape>& shapes, const std::vector<int>& indices,
                                const QList<QString>& names);
    void onCheckSolidToggled(const TopoDS_Shape& shape, int solidIndex, const QString& name, bool isSelected);
    void onBlankSolidSelected(const TopoDS_Shape& shape, int solidIndex, const QString& name);
    void updateBlankStatus(const Stock& stock);

private slots:
    void onSpecifyPartClicked();
    void onSpecifyBlankClicked();
    void onSpecifyCheckClicked();
    void onTogglePartPreview();
    void onToggleBlankPreview();
    void onToggleCheckPreview();
    void onAccept();

private:
    void updateUIFromWorkpiece();

    CanvasWidget* m_canvas = nullptr;
    WorkpieceManager m_workpiece;
    bool m_previewPart = true;
    bool m_previewBlank = true;
    bool m_previewCheck = true;

    QLabel* m_partStatus = nullptr;
    QLabel* m_blankStatus = nullptr;
    QLabel* m_checkStatus = nullptr;
    QPushButton* m_partButton = nullptr;
    QPushButton* m_blankButton = nullptr;
    QPushButton* m_checkButton = nullptr;
    QPushButton* m_partEye = nullptr;
    QPushButton* m_blankEye = nullptr;
    QPushButton* m_checkEye = nullptr;
    ui::CalculatorDoubleSpinBox* m_partOffset = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_material = nullptr;
};

} // namespace cam

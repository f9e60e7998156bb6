#pragma once

#include <memory>
#include <vector>

#include <QDialog>

#include "cam/model/operations.h"

class CanvasWidget;
class QComboBox;
class QDoubleSpinBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace cam {

class ToolpathCanvas;

// Edits one Toolpath Transform: its sources among the operations before it
// and how it translates, rotates or mirrors them. Not modal, so that points
// can be picked on the canvas while it waits: the caller blocks in
// runWithCanvasPicking. The operation changes only in save().
class ToolpathTransformDialog : public QDialog {
public:
    ToolpathTransformDialog(TransformOperation& operation, const std::vector<std::shared_ptr<Operation>>& operations,
                            CanvasWidget* canvas, QWidget* parent = nullptr);
    // The same over a canvas seam (null: no picking), which the caller keeps
    // alive until the dialog is gone.
    ToolpathTransformDialog(TransformOperation& operation, const std::vector<std::shared_ptr<Operation>>& operations,
                            ToolpathCanvas* canvas, QWidget* parent = nullptr);
    ~ToolpathTransformDialog() override;

    // 1 after a successful save, 0 after Cancel, Esc or closing the window.
    int runWithCanvasPicking();
    // Validates and writes every field back; false keeps the dialog open.
    bool save();

    QDoubleSpinBox* coordinate(double value);
    QSpinBox* count(int value, int minimum, int maximum);
    QWidget* pointRow(QDoubleSpinBox* x, QDoubleSpinBox* y);

private:
    void build(const std::vector<std::shared_ptr<Operation>>& operations);
    void applyCopiesRule();
    void pick(QDoubleSpinBox* x, QDoubleSpinBox* y);

    TransformOperation& m_operation;
    std::unique_ptr<ToolpathCanvas> m_ownedCanvas;
    ToolpathCanvas* m_canvas = nullptr;

    QListWidget* m_sources = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_method = nullptr;
    QStackedWidget* m_kindPages = nullptr;
    QStackedWidget* m_methodPages = nullptr;
    QDoubleSpinBox* m_fromX = nullptr;
    QDoubleSpinBox* m_fromY = nullptr;
    QDoubleSpinBox* m_toX = nullptr;
    QDoubleSpinBox* m_toY = nullptr;
    QDoubleSpinBox* m_deltaX = nullptr;
    QDoubleSpinBox* m_deltaY = nullptr;
    QDoubleSpinBox* m_centreX = nullptr;
    QDoubleSpinBox* m_centreY = nullptr;
    QDoubleSpinBox* m_angle = nullptr;
    QDoubleSpinBox* m_axisFirstX = nullptr;
    QDoubleSpinBox* m_axisFirstY = nullptr;
    QDoubleSpinBox* m_axisSecondX = nullptr;
    QDoubleSpinBox* m_axisSecondY = nullptr;
    QDoubleSpinBox* m_spacingX = nullptr;
    QDoubleSpinBox* m_spacingY = nullptr;
    QSpinBox* m_copies = nullptr;
    QSpinBox* m_columns = nullptr;
    QSpinBox* m_rows = nullptr;
};

} // namespace cam

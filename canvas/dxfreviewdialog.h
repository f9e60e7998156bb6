#pragma once

#include <QDialog>
#include <QString>

#include "exchange/dxf/drawingexchange.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

namespace ui {
class CalculatorDoubleSpinBox;
}

// The review of one DXF file before anything is added: what was found and
// left out, the source units (never guessed), an extra scale, where the
// entities go, and an explicit acceptance of the listed limitations. OK
// closes it only once units are chosen and the limitations accepted.
class DxfReviewDialog : public QDialog {
    Q_OBJECT

public:
    DxfReviewDialog(const geom::DxfImport& import, const QString& path, QWidget* parent = nullptr);

    // Millimetres per source unit times the extra scale; 0 while no unit is
    // chosen.
    double multiplier() const;
    // True for "Current level", false for one new level per source layer.
    bool toCurrentLevel() const;

    void accept() override;

private:
    double unitValue() const;
    void updatePreview();

    geom::DxfExtents m_extents;
    QPlainTextEdit* m_summary = nullptr;
    QComboBox* m_units = nullptr;
    ui::CalculatorDoubleSpinBox* m_scale = nullptr;
    QComboBox* m_destination = nullptr;
    QLabel* m_preview = nullptr;
    QCheckBox* m_acceptLimitations = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

#pragma once

#include <vector>

#include <QPointer>
#include <QString>

#include "tools/sketch/lettering/textlayout.h"
#include "tools/toolbase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Writes a line of text as single-line or outline lettering (value 0). The
// text follows the cursor until a base point is clicked, or sits on a picked
// chain of curves; "Create text geometry" adds it as lines and cubic splines
// on the active plane and level, as one undo step. Points arrive in the
// active plane's 2D frame.
class TextTool : public ToolBase {
    Q_OBJECT
public:
    explicit TextTool(CanvasWidget* canvas);
    ~TextTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Built on the first call and again after its owner destroyed it.
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    void onDeactivate() override;

    const lettering::Settings& textSettings() const { return settings; }
    bool isPicking() const { return picking; }
    bool anchored() const { return hasAnchor; }
    const std::vector<geom::Entity>& previewList() const { return preview; }

    // Lays the text out again and refreshes the status line and preview.
    void rebuild();
    // "Create text geometry".
    void place();
    // "Load outline font file…".
    void loadFontFile();

    // Nearest visible curve within this many widget pixels.
    static constexpr double kPickPixels = 12.0;

private:
    void buildPanel();
    void relayout(bool refresh);
    int hitCurve(const QPoint& pos) const;
    void pickChain(int index);
    void refillFonts();
    void refreshStyles();
    void applyFont();
    void applyLayout(int index);
    void resetPick();
    void setStatus(const QString& text);

    lettering::Settings settings;
    QPointer<QWidget> panel;
    QPointer<QLabel> statusLabel;
    std::vector<geom::Entity> preview;
    bool picking = true;
    bool hasAnchor = false;

    QPointer<QComboBox> fontTypeBox;
    QPointer<QComboBox> fontBox;
    QPointer<QComboBox> styleBox;
    QPointer<QLabel> fontHint;
    QPointer<ui::CalculatorDoubleSpinBox> rotationField;
    QPointer<ui::CalculatorDoubleSpinBox> arcRadiusField;
    QPointer<ui::CalculatorDoubleSpinBox> chainStartField;
    QPointer<QComboBox> sideBox;
    QPointer<QCheckBox> reverseBox;
    QPointer<QPushButton> pickButton;
};

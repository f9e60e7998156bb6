#pragma once

#include <QPoint>
#include <QPointer>

#include "geometry/chain.h"
#include "tools/toolbase.h"

class QRadioButton;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Offset (value 15): entities are picked (click or window), a side point
// follows the cursor and then stays, and Apply adds the offsets as copies
// or puts them in place of the picked entities, as one undo step. Starts
// over after each apply until Finish.
class OffsetTool : public ToolBase {
    Q_OBJECT
public:
    enum Step { Select = 0, PickSide = 1, Adjust = 2 };

    explicit OffsetTool(CanvasWidget* canvas);

    void onActivate() override;
    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool previewInModelCoordinates() const override { return true; }

    int step() const { return m_step; }
    double offsetDistance() const { return m_offsetDistance; }
    void setOffsetDistance(double distance) { m_offsetDistance = distance; }
    bool copyMode() const { return m_copyMode; }
    void setCopyMode(bool copy) { m_copyMode = copy; }
    const geom::Point& sidePoint() const { return m_sidePoint; }
    void setSidePoint(const geom::Point& point) { m_sidePoint = point; }
    const std::vector<geom::Entity>& selectedEntities() const { return m_selectedEntities; }

    // Whether the offset hit test takes the entity at this model point.
    bool hits(const geom::Entity& entity, const geom::Point& point) const;

public slots:
    void applyOffset();
    void finishTool();
    void acceptSelection();
    void startReselectSide();

private:
    void collectSelection();
    void reissuePanel();
    void setStep(int step);
    // Offsets of every chain of the snapshot; false when one chain fails.
    // With `skipFailed` a failing chain is left out instead.
    bool offsetChains(std::vector<geom::Entity>& out, bool skipFailed) const;
    // Whether the flagged entities are still the snapshot the offsets are
    // made from.
    bool selectionUnchanged() const;

    int m_step = Select;
    double m_offsetDistance = 10.0;
    geom::Point m_sidePoint{0.0, 0.0, 0.0};
    bool m_copyMode = true;
    bool m_windowDragging = false;
    QPoint m_dragStart;
    QPoint m_dragEnd;
    QPointer<ui::CalculatorDoubleSpinBox> m_distanceField;
    QPointer<QRadioButton> m_inPlaceRadio;
    QPointer<QRadioButton> m_copyRadio;
    std::vector<geom::Entity> m_selectedEntities;
    // Grouping depends only on the snapshot; the preview offsets these on
    // every move.
    mutable std::vector<geom::GeometryChain> m_chains;
    mutable bool m_chainsValid = false;
};

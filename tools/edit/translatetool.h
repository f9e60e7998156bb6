#pragma once

#include <array>
#include <vector>

#include <QPoint>
#include <QPointer>

#include <AIS_Manipulator.hxx>
#include <AIS_Point.hxx>
#include <AIS_Shape.hxx>

#include "tools/toolbase.h"

class QCheckBox;
class QRadioButton;

namespace ui {
class CalculatorDoubleSpinBox;
class CalculatorSpinBox;
} // namespace ui

// Moves the selected entities and bodies by a vector, or adds copies spaced
// by it (value 11). The vector comes from dragging an arrow of the
// translation manipulator at the base point (snapping onto a target while
// dragging) or from the delta fields. Steps: 0 select, 1 base point set,
// 2 pick the base point, 3 dragging, 4 adjusted; Finish and Enter commit in
// steps 3 and 4 only. A move carries along every operation that machines a
// moved entity, as one undo step with the drawing. Entity copies keep their
// source's plane name; body copies keep the level and are named "_CopyN".
class TranslateTool : public ToolBase {
    Q_OBJECT
public:
    explicit TranslateTool(CanvasWidget* canvas);
    ~TranslateTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    std::vector<geom::Entity> getSnapEntities() const override;
    Quantity_NameOfColor getPreviewColor() const override;
    Aspect_TypeOfLine getPreviewLineType() const override;
    bool previewInModelCoordinates() const override { return true; }
    void onActivate() override;
    void onDeactivate() override;

    int step() const { return m_step; }
    geom::Point basePoint() const { return m_basePoint; }
    double deltaX() const { return m_deltaX; }
    double deltaY() const { return m_deltaY; }
    double deltaZ() const { return m_deltaZ; }
    bool isCopy() const { return m_isCopy; }
    int copyCount() const { return m_copyCount; }
    int activeAxis() const { return m_activeAxis; }
    opencascade::handle<AIS_Manipulator> manipulator() const { return m_manipulator; }
    const std::vector<int>& selectedSolidIndices() const { return m_selectedSolidIndices; }
    const std::vector<opencascade::handle<AIS_Shape>>& solidCopyPreviews() const { return m_solidCopyPreviews; }

public slots:
    void onDimensionUIChanged();
    void updateUIFromState();
    void applyMove();
    void resetTool();
    void acceptSelection();
    void startReselectBasePoint();

private:
    void updateManipulator();
    void removeManipulator();
    void clearSolidCopyPreview();
    void updateSolidCopyPreview();
    void calculateDefaultBasePoint();
    void collectSelection();
    void rebuildPanel();
    void endDrag(bool readMarker);
    void placeManipulatorAtDeltas();
    void showMovePreview();
    QPoint devicePosition(QMouseEvent* event) const;
    double axisParameter(int axis, const QPoint& device) const;

    // The commit's two modes.
    void applyCopies();
    void applyInPlace();
    void finishCommit(bool bodiesChanged);

    int m_step = 0;
    bool m_ignoreNextRelease = false;
    geom::Point m_basePoint{0.0, 0.0, 0.0};
    double m_deltaX = 0.0;
    double m_deltaY = 0.0;
    double m_deltaZ = 0.0;
    bool m_isCopy = false;
    int m_copyCount = 1;
    std::array<double, 3> m_dragStartDeltas{0.0, 0.0, 0.0};
    std::array<bool, 3> m_locks{false, false, false};
    int m_activeAxis = -1;
    bool m_restartManipulatorTransform = false;
    double m_axisParamAtPress = 0.0;
    opencascade::handle<AIS_Manipulator> m_manipulator;
    opencascade::handle<AIS_Point> m_basePointMarker;
    std::vector<opencascade::handle<AIS_Shape>> m_solidCopyPreviews;
    bool m_rubberBandActive = false;
    QPoint m_rubberBandStart;
    QPoint m_rubberBandEnd;
    std::vector<geom::Entity> m_selectedEntities;
    std::vector<int> m_selectedSolidIndices;
    bool m_hasSelectedSolids = false;
    QMetaObject::Connection m_viewConnection;

    std::array<QPointer<ui::CalculatorDoubleSpinBox>, 3> m_deltaFields;
    std::array<QPointer<QCheckBox>, 3> m_lockChecks;
    QPointer<QRadioButton> m_moveRadio;
    QPointer<QRadioButton> m_copyRadio;
    QPointer<ui::CalculatorSpinBox> m_copiesField;
};

#pragma once

#include <cstdint>
#include <vector>

#include <QPointer>

#include "tools/toolbase.h"

class QDoubleSpinBox;
class QPushButton;

// Scales the entities selected when it opened (value 14) uniformly about a
// base point; bodies and other entities stay. The factor is typed or
// derived as required over measured length; the base point is typed or
// picked. "Apply selected scale" replaces the entities as one undo step,
// marks the operations that used them for regeneration and ends the tool.
class ScaleTool : public ToolBase {
    Q_OBJECT
public:
    explicit ScaleTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool previewInModelCoordinates() const override { return true; }
    void onActivate() override;

    geom::Point base() const;
    double factor() const;
    void apply();
    const std::vector<std::uint64_t>& selectedIndices() const { return m_selectedIndices; }
    bool isPickingBasePoint() const { return m_pickingBasePoint; }

private:
    void useRatio(double measured, double required);

    std::vector<std::uint64_t> m_selectedIndices;
    std::vector<geom::Entity> m_selectedEntities;
    QPointer<QDoubleSpinBox> m_factorField;
    QPointer<QDoubleSpinBox> m_baseXField;
    QPointer<QDoubleSpinBox> m_baseYField;
    QPointer<QDoubleSpinBox> m_baseZField;
    bool m_pickingBasePoint = false;
    std::uint64_t m_entityCountAtActivation = 0;
};

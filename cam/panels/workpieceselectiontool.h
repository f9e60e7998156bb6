#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <vector>

#include <AIS_Shape.hxx>
#include <Quantity_Color.hxx>
#include <Quantity_NameOfColor.hxx>
#include <Standard_Handle.hxx>
#include <TopoDS_Shape.hxx>

#include "tools/toolbase.h"

class QDialog;
class QLabel;

namespace cam {

// Picks bodies in the 3D view as the part, the check solids or the blank of
// the workpiece, reporting every pick at once. A small panel over the canvas
// names the task, counts the picks and offers "Done / Finish".
class WorkpieceSelectionTool : public ToolBase {
    Q_OBJECT
public:
    enum SelectionTarget : int {
        PartSolids = 0,
        CheckSolids = 1,
        BlankSolid = 2,
    };

    WorkpieceSelectionTool(CanvasWidget* canvas, SelectionTarget target);
    ~WorkpieceSelectionTool() override;

    SelectionTarget target() const { return m_target; }
    // The check solids the workpiece holds before the pick: check picking
    // starts from them, so that a click on one of them removes it.
    void setCheckSolids(const std::vector<int>& indices);
    const std::vector<int>& checkSolids() const { return m_checkIndices; }
    // The guidance panel; null before the first activation.
    QDialog* guidancePanel() const { return m_panel; }
    QLabel* messageLabel() const { return m_message; }

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    std::vector<int> solidSelectionModes() const override;
    bool handlesEscape() const override { return true; }
    // A right click ends the pick.
    bool handlesRightClick() const override { return true; }
    void onActivate() override;
    void onDeactivate() override;

    void applyHighlight(const opencascade::handle<AIS_Shape>& shape, Quantity_NameOfColor color);
    void restoreHighlight(const opencascade::handle<AIS_Shape>& shape);

signals:
    void partSelectionChanged(const std::vector<TopoDS_Shape>& shapes, const std::vector<int>& indices,
                              const QList<QString>& names);
    void checkSolidToggled(const TopoDS_Shape& shape, int solidIndex, const QString& name, bool isSelected);
    void blankSolidSelected(const TopoDS_Shape& shape, int solidIndex, const QString& name);

private:
    void buildPanel();
    void updatePanelText();
    opencascade::handle<AIS_Shape> bodyPresentation(int index) const;
    void showCheck(int index, bool selected);

    SelectionTarget m_target;
    QPointer<QDialog> m_panel;
    QLabel* m_message = nullptr;
    std::vector<int> m_checkIndices;
    std::vector<TopoDS_Shape> m_partShapes;
    std::vector<int> m_partIndices;
    QList<QString> m_partNames;
    struct SavedColor {
        opencascade::handle<AIS_Shape> shape;
        Quantity_Color color;
        bool hadColor = false;
    };
    std::vector<SavedColor> m_savedColors;
};

} // namespace cam

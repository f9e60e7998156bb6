#pragma once

#include <memory>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QString>

#include "cam/dialogs/holecandidate.h"
#include "cam/tools/holepicking.h"
#include "tools/toolbase.h"

namespace cam {
class CamOperationDialog;
class DrillHoleSelectionDialog;
class Operation;
class Tool;
} // namespace cam

// The flow the drill and thread tools share: every hole of the model is
// scanned, the user chooses among them in the hole manager or by canvas
// picks, numbered markers show the choice, the operation dialog sets the
// rest and "Generate Toolpath" generates the operation behind a progress
// dialog with Cancel, the interface staying live.
//
// An existing operation is edited on a copy that is assigned back only
// after a successful generation, so Cancel, Escape or a failure leave the
// stored operation (holes, toolpath, flags) as it was.
class HoleTool : public ToolBase {
    Q_OBJECT
public:
    // 0 idle, 1 Window Select, 2 Mask on Arc, 3 Pick Single.
    enum PickMode { Idle = 0, WindowSelect = 1, MaskOnArc = 2, PickSingle = 3 };

    ~HoleTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    bool handlesEscape() const override;
    // A right click ends a pick mode, or brings the dialogs back.
    bool handlesRightClick() const override { return true; }
    void onActivate() override;
    void onDeactivate() override;

    bool isEditing() const { return m_stored != nullptr; }
    // Null until the first activation.
    cam::DrillHoleSelectionDialog* holeDialog() const;
    cam::CamOperationDialog* operationDialog() const;
    const std::vector<cam::HoleCandidate>& candidates() const { return m_candidates; }
    const cam::HoleMarkers& markers() const { return m_markers; }
    int pickMode() const { return m_pickMode; }
    // The operation being built, or the working copy of the edited one.
    const std::shared_ptr<cam::Operation>& workingOperation() const { return m_operation; }

public slots:
    void onReselectGeometry();
    void onGenerateToolpath();
    void onMaskOnArcRequested();
    void onWindowSelectRequested();
    void onPickHoleRequested();
    void onHoleSelectionUpdated();
    void openHoleSelectionDialog();
    void applySelectedHolesToOperation();

protected:
    // stored is null for a new operation; working is what the dialogs change.
    HoleTool(CanvasWidget* canvas, std::shared_ptr<cam::Operation> working, std::shared_ptr<cam::Operation> stored);

    // The holes the working operation holds, and the diameter a stored hole
    // the model lost is shown with.
    virtual std::vector<geom::Point> storedHoles() const = 0;
    virtual double storedDiameter(std::size_t index) const = 0;
    // Writes the chosen holes (list order) and their chains.
    virtual void writeHoles(const std::vector<geom::Point>& points, const std::vector<double>& diameters) = 0;
    // The warning box's title for a generator failure.
    virtual QString failureTitle() const = 0;
    // The order the holes are machined in, which the markers number.
    virtual std::vector<geom::Point> machiningOrder(const std::vector<geom::Point>& points) const { return points; }
    // Called once, right after the hole dialog was made.
    virtual void holeDialogCreated() {}
    // Hands the operation's sort method to the hole dialog.
    virtual void presetSortMethod() {}
    // Thread: an idle left click toggles a hole; Return does nothing.
    virtual bool idleClickToggles() const { return false; }
    virtual bool returnAccepts() const { return true; }

    static void setPointChains(cam::Operation& op, const std::vector<std::vector<geom::Point>>& chains);

private:
    void onHolesAccepted();
    void onHolesRejected();
    void showOperationDialog();
    // Scans into the candidate list, pre-selecting the stored holes and
    // keeping those the model no longer shows.
    void rescan(bool preselect);
    void endPickMode();
    void setPickMode(int mode, int display, Qt::CursorShape cursor);
    void toggleNearest(const QPoint& pos);
    void takeDialogList();
    void updateMarkers();

    std::shared_ptr<cam::Operation> m_operation;
    // The operation the canvas and the document hold while it is edited.
    std::shared_ptr<cam::Operation> m_stored;
    QPointer<cam::CamOperationDialog> m_operationDialog;
    QPointer<cam::DrillHoleSelectionDialog> m_holeDialog;
    // True while a generation runs; a second Generate then does nothing.
    bool m_generating = false;
    int m_pickMode = Idle;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_dragEnd;
    std::vector<cam::HoleCandidate> m_candidates;
    cam::HoleMarkers m_markers;
};

#pragma once

#include "tools/edit/entitypick.h"
#include "tools/toolbase.h"

// What the chamfer and fillet tools share: a first and a second entity
// picked one after the other, then adjusted in the panel. The picks keep
// copies of their entities; when the list changes underneath (an undo, the
// canvas's Delete key) they are dropped and nothing is applied.
class PairPickTool : public ToolBase {
    Q_OBJECT
public:
    enum Step { PickFirst = 0, PickSecond = 1, Adjust = 2 };

    explicit PairPickTool(CanvasWidget* canvas);

    void onActivate() override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    bool previewInModelCoordinates() const override { return true; }
    // Installed on the panel and its controls: Escape there ends the tool
    // with nothing applied.
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual void updateHoverState(const geom::Point& point) = 0;

    int step() const { return m_step; }
    int firstIndex() const { return m_first.index; }
    int secondIndex() const { return m_second.index; }
    int hoveredIndex() const { return m_hover.index; }

protected:
    // Forgets the computed chamfer or fillet.
    virtual void invalidateResult() = 0;

    // False when a pick no longer names its entity: the picks are dropped,
    // the tool is back at its first step and the panel says so.
    bool picksCurrent();
    // Back to the first step after an apply; the picked entities' flags are
    // the caller's.
    void clearPicks();
    // The first pick's flag off, while it is still the entity at its index.
    void deselectFirst();
    // The press of the first step: the hovered entity becomes the first pick.
    void pickFirst(const geom::Point& point);
    void clearHover();
    void reissuePanel();
    // The commit after the caller's undo snapshot: `added` goes to the end
    // of the list; with `trim` the picked entities are replaced by the
    // trimmed ones, which keep their own level and plane name.
    void commitPair(geom::Entity added, const geom::Entity& trimmed1, const geom::Entity& trimmed2, bool trim);

    int m_step = PickFirst;
    EntityPick m_first;
    EntityPick m_second;
    EntityPick m_hover;
    geom::Point m_firstPick{0.0, 0.0, 0.0};
    geom::Point m_secondPick{0.0, 0.0, 0.0};
};

/*
 * Holds the pick state of a two-entity tool and the steps that a derived tool calls from its own
 * mouse handling. A hovered entity becomes the first pick and gets the selection flag, a second
 * follows, and the commit writes the result and starts over. Picks are indices into the canvas's
 * list, so they are checked against it before use, and clearing them also drops the derived tool's
 * computed result.
 */
#include "tools/edit/pairpicktool.h"

#include <QKeyEvent>

#include "canvas/canvaswidget.h"
#include "tools/edit/editsupport.h"

PairPickTool::PairPickTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void PairPickTool::onActivate()
{
    clearPicks();
    canvas->setHoveredEntity(-1);
    edit::clearSelection(canvas->getEntities());
    canvas->triggerUpdate();
}

void PairPickTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void PairPickTool::clearPicks()
{
    m_step = PickFirst;
    m_first.clear();
    m_second.clear();
    m_hover.clear();
    invalidateResult();
}

void PairPickTool::clearHover()
{
    m_hover.clear();
    canvas->setHoveredEntity(-1);
}

// After an undo or a deletion the index may name another entity or none, so the flag is touched
// only while the pick still matches.
void PairPickTool::deselectFirst()
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    if (m_first.matches(entities))
        edit::setSelected(entities[m_first.index], false);
}

bool PairPickTool::picksCurrent()
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    // A pick not made yet counts as current, so this can be called in any step.
    if ((!m_first.isSet() || m_first.matches(entities)) && (!m_second.isSet() || m_second.matches(entities)))
        return true;
    // Must come before the picks are cleared, since it needs the first pick's index.
    deselectFirst();
    clearPicks();
    canvas->setHoveredEntity(-1);
    reissuePanel();
    canvas->triggerUpdate();
    return false;
}

// Needs a hovered entity: its index is used here without a check. The hover is worked out again
// after the step has changed, so it already follows the rules for the second pick.
void PairPickTool::pickFirst(const geom::Point& point)
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    m_first = m_hover;
    m_firstPick = point;
    edit::setSelected(entities[m_first.index], true);
    clearHover();
    m_step = PickSecond;
    reissuePanel();
    updateHoverState(point);
    canvas->triggerUpdate();
}

void PairPickTool::commitPair(geom::Entity added, const geom::Entity& trimmed1, const geom::Entity& trimmed2,
                              bool trim)
{
    edit::setSelected(added, false);
    canvas->addModelEntity(std::move(added));
    // After the append, which takes the display as current: the refresh
    // then sees the two replaced entities change.
    std::vector<geom::Entity>& entities = canvas->getEntities();
    if (trim) {
        geom::Entity first = trimmed1;
        geom::Entity second = trimmed2;
        edit::takeOver(first, entities[m_first.index]);
        edit::takeOver(second, entities[m_second.index]);
        entities[m_first.index] = first;
        entities[m_second.index] = second;
    }
    // Appending left the picked indices valid, but clearing the picks forgets them, so the flag is
    // taken off first.
    edit::setSelected(entities[m_first.index], false);
    clearPicks();
    canvas->updateLevelCounts();
    canvas->triggerUpdate();
}

void PairPickTool::reissuePanel()
{
    emit propertiesPanelChanged(getPropertiesPanel());
}

bool PairPickTool::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        deselectFirst();
        canvas->triggerUpdate();
        emit toolFinished();
        return true;
    }
    return ToolBase::eventFilter(watched, event);
}

/*
 * Manages the life cycle of the canvas's interactive tool: creating it through a factory,
 * connecting its signals, and handing over from one tool to the next. The active tool is owned by
 * m_activeTool, and a second slot, m_toolAside, can hold an interrupted tool until it is resumed.
 * On activation the selection flags are recorded first, so that what was selected during the
 * tool's run can later be told from what was selected before it.
 */
#include "canvas/canvaswidget.h"

#include <QTimer>

#include <Standard_Failure.hxx>

#include "services/logger.h"
#include "tools/toolregistry.h"

namespace {

void logToolFailure(ToolType type, const char* what)
{
    vortak::core::Logger::instance().error("Tool " + std::to_string(static_cast<int>(type)) +
                                           " could not be started: " + what);
}

} // namespace

std::unique_ptr<ToolBase> CanvasWidget::makeTool(ToolType type)
{
    // A type without a factory and a factory that throws both end in nullptr; only the throw is
    // logged.
    const ToolFactory factory = toolFactory(type);
    if (!factory)
        return nullptr;
    try {
        return factory(this);
    } catch (const Standard_Failure& e) {
        logToolFailure(type, e.GetMessageString());
    } catch (const std::exception& e) {
        logToolFailure(type, e.what());
    }
    return nullptr;
}

void CanvasWidget::installTool(std::unique_ptr<ToolBase> tool)
{
    // The assignment destroys the previous tool, so its onDeactivate has to have run by now.
    m_activeTool = std::move(tool);
    connectTool(m_activeTool.get());
}

void CanvasWidget::connectTool(ToolBase* tool)
{
    if (!tool)
        return;
    // The switch back waits for the next event-loop turn, so the finishing
    // tool returns from its handler first.
    connect(tool, &ToolBase::toolFinished, this,
            [this]() { QTimer::singleShot(0, this, [this]() { setTool(Tool_Select); }); });
    connect(tool, &ToolBase::propertiesPanelChanged, this, &CanvasWidget::propertiesPanelRequested);
}

void CanvasWidget::setTool(ToolType type)
{
    // Starting another tool gives up the one set aside. Tool_Select spares it, which setToolAside
    // relies on when it ends by calling setTool.
    if (type != Tool_Select)
        m_toolAside.reset();
    m_activeToolType = type;
    m_drawingDepth = m_constructionDepth;
    if (m_activeTool)
        m_activeTool->onDeactivate();

    // This type runs as a one-off action and then falls back to a new select tool, whether or not
    // the action threw.
    if (type == Tool_AutoDimension) {
        // The old tool stays installed, deactivated, while the action runs.
        if (const ToolAction action = toolAction(type)) {
            try {
                action(this);
            } catch (const Standard_Failure& e) {
                logToolFailure(type, e.GetMessageString());
            } catch (const std::exception& e) {
                logToolFailure(type, e.what());
            }
        }
        m_activeToolType = Tool_Select;
        installTool(makeTool(Tool_Select));
    } else if (std::unique_ptr<ToolBase> tool = makeTool(type)) {
        installTool(std::move(tool));
    }
    // A value without a tool keeps the current one: it is activated again
    // and its panel announced again, its signals stay connected once.

    rememberSelectionAtToolStart();
    if (m_activeTool) {
        m_activeTool->onActivate();
        emit propertiesPanelRequested(m_activeTool->getPropertiesPanel());
    }
    applySolidSelectionModes();
    m_hoveredEntity = -1;
    // At once, not at the next move: the old tool's preview and hover go.
    triggerUpdate();
}

void CanvasWidget::rememberSelectionAtToolStart()
{
    const std::vector<geom::Entity>& entities = getEntities();
    // Flags are matched by index, so they hold only while the entity order stays the same.
    m_selectionAtToolStart.assign(entities.size(), false);
    for (std::size_t i = 0; i < entities.size(); ++i)
        m_selectionAtToolStart[i] = std::visit([](const auto& e) { return e.selected; }, entities[i]);
}

// Deselects what was selected since the tool started and reports whether anything changed. An
// index beyond the recorded flags counts as unselected before: with 5 flags recorded, a selected
// entity at index 5 is cleared.
bool CanvasWidget::clearToolSelection()
{
    bool changed = false;
    std::vector<geom::Entity>& entities = getEntities();
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const bool before = i < m_selectionAtToolStart.size() && m_selectionAtToolStart[i];
        std::visit(
            [&](auto& e) {
                if (e.selected && !before) {
                    e.selected = false;
                    changed = true;
                }
            },
            entities[i]);
    }
    if (changed) {
        syncAISEntities();
        emit selectionChanged();
        triggerUpdate();
    }
    return changed;
}

void CanvasWidget::setToolAside()
{
    if (m_activeTool && m_activeToolType != Tool_Select) {
        // Aside before it is deactivated: it may ask whether it goes for good.
        m_toolAside = std::move(m_activeTool);
        m_toolAsideType = m_activeToolType;
        m_toolAside->onDeactivate();
    }
    // After the move above m_activeTool is null, so setTool does not deactivate the tool a second
    // time.
    setTool(Tool_Select);
}

// Returns false when no tool is waiting. The resumed tool is the same object, so its signal
// connections still stand and connectTool must not run again. The selection is recorded afresh, so
// anything selected in the meantime counts as there before.
bool CanvasWidget::resumeToolSetAside()
{
    if (!m_toolAside)
        return false;
    if (m_activeTool)
        m_activeTool->onDeactivate();
    m_activeToolType = m_toolAsideType;
    m_activeTool = std::move(m_toolAside);
    rememberSelectionAtToolStart();
    m_activeTool->onActivate();
    emit propertiesPanelRequested(m_activeTool->getPropertiesPanel());
    applySolidSelectionModes();
    triggerUpdate();
    return true;
}

// Takes ownership of the raw pointer; the previous tool is deactivated first and then deleted.
// Null leaves no active tool and announces an empty panel.
void CanvasWidget::setActiveTool(ToolBase* tool)
{
    if (m_activeTool)
        m_activeTool->onDeactivate();
    m_activeTool.reset(tool);
    rememberSelectionAtToolStart();
    if (m_activeTool) {
        m_activeTool->onActivate();
        emit propertiesPanelRequested(m_activeTool->getPropertiesPanel());
    } else {
        emit propertiesPanelRequested(nullptr);
    }
    applySolidSelectionModes();
    triggerUpdate();
}

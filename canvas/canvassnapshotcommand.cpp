/*
 * Undoes and redoes a canvas edit by trading the held drawing state for the current one, so a
 * single swap serves both directions. Levels the edit added are handled around that swap. If the
 * canvas is gone or shows another document, nothing is touched.
 */
#include "canvas/canvassnapshotcommand.h"

#include <QCoreApplication>

#include <set>

#include "canvas/entitypresentation.h"
#include "document/levelsmanager.h"

namespace {

// Counts from 1, so 0 is never handed out.
std::uint64_t nextSerial()
{
    // GUI thread only, like every undo step.
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

CanvasSnapshotCommand::CanvasSnapshotCommand(CanvasWidget* canvas_, CanvasWidget::UndoState state_)
    : QUndoCommand(QCoreApplication::translate("CanvasWidget", "Drawing Edit")), canvas(canvas_),
      document(canvas_ ? canvas_->getDocument().get() : nullptr), state(std::move(state_)),
      serialNumber(nextSerial())
{
}

CanvasSnapshotCommand::~CanvasSnapshotCommand() = default;

void CanvasSnapshotCommand::setAddedLevels(std::vector<std::pair<int, QString>> levels)
{
    addedLevels = std::move(levels);
}

void CanvasSnapshotCommand::undo()
{
    swap();
    if (addedLevels.empty() || !onItsDocument())
        return;
    // Collected after the swap, so this reflects the restored drawing; a level still in use there
    // stays.
    std::set<int> used;
    for (const geom::Entity& entity : canvas->getEntities())
        used.insert(canvas::entityLevel(entity));
    for (const ImportedSolidBody& body : canvas->getImportedSolids())
        used.insert(body.level);
    for (const auto& [id, name] : addedLevels) {
        if (!used.count(id))
            geom::LevelsManager::instance()->removeLevel(id);
    }
}

void CanvasSnapshotCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    if (onItsDocument()) {
        // Levels come back before the entities and bodies that lie on them.
        for (const auto& [id, name] : addedLevels)
            geom::LevelsManager::instance()->addLevel(id, name.toStdString());
    }
    swap();
}

bool CanvasSnapshotCommand::onItsDocument() const
{
    // The document pointer is only compared, never dereferenced, so it may outlive its object.
    return canvas && canvas->getDocument().get() == document;
}

void CanvasSnapshotCommand::swap()
{
    if (!onItsDocument())
        return;
    CanvasWidget::UndoState current = canvas->captureUndoState();
    canvas->restoreUndoState(state);
    state = std::move(current);
}

/*
 * Imports a DXF file into the drawing in two phases. The first reads the file, shows the review
 * dialog, scales the entities and plans their levels without touching the drawing. The second tags
 * the new entities with level and selection, merges them with the present ones, adds the planned
 * levels and commits the result as one undoable edit. Refreshing the view comes last and does not
 * affect the returned success.
 */
#include "canvas/canvaswidget.h"

#include <exception>
#include <utility>

#include <QUndoStack>

#include <Standard_Failure.hxx>

#include "canvas/canvassnapshotcommand.h"
#include "canvas/dxfreviewdialog.h"
#include "document/levelsmanager.h"
#include "exchange/dxf/drawingexchange.h"
#include "services/logger.h"
#include "ui/prompter.h"

namespace {

// One runner for the whole process, shared by all canvases. While it is empty, the dialog is
// executed normally.
CanvasWidget::DxfReviewRunner& reviewRunner()
{
    static CanvasWidget::DxfReviewRunner runner;
    return runner;
}

QString kernelMessage(const Standard_Failure& failure)
{
    const char* text = failure.GetMessageString();
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("CAD kernel failure.");
}

} // namespace

CanvasWidget::DxfReviewRunner CanvasWidget::setDxfReviewRunner(DxfReviewRunner runner)
{
    // Returns the previous runner, so a caller can put it back afterwards.
    return std::exchange(reviewRunner(), std::move(runner));
}

// Read, reviewed, scaled and planned aside: the drawing, the levels, the
// active tool and the undo history change only after all of that went
// through, so a cancelled or refused import (even one that is to replace
// the drawing) leaves everything as it was.
bool CanvasWidget::importDxf(const QString& path, bool replaceDrawing)
{
    // The error is carried out of the handlers, so logging and the message box happen once for
    // both exception types.
    bool failed = false;
    QString failure;
    try {
        geom::DxfImport import = geom::readDxfFile(path);
        double multiplier = 0.0;
        bool toCurrentLevel = false;
        {
            // The inner block destroys the dialog, which was built on the import data, before that
            // data is scaled and emptied.
            DxfReviewDialog dialog(import, path, this);
            const DxfReviewRunner& runner = reviewRunner();
            if ((runner ? runner(dialog) : dialog.exec()) != QDialog::Accepted)
                return false;
            multiplier = dialog.multiplier();
            toCurrentLevel = dialog.toCurrentLevel();
        }

        std::vector<geom::Entity> imported = geom::scaledImport(import, multiplier);
        geom::LevelsManager* levels = geom::LevelsManager::instance();
        geom::DxfLevelPlan plan;
        if (!toCurrentLevel) {
            // When replacing, the plan reckons with level 1 alone; otherwise with the ids of the
            // levels now present. For the current level no plan is made, so no level is added
            // below.
            std::vector<int> existing{1};
            if (!replaceDrawing) {
                existing.clear();
                for (const geom::Level& level : levels->getLevels())
                    existing.push_back(level.id);
            }
            plan = geom::planDxfLevels(import.sourceLayers, existing, path);
        }
        import = geom::DxfImport();

        // Nothing can be refused from here on.
        setTool(Tool_Select);
        if (replaceDrawing)
            clearAll();
        // Read after a possible clearAll, so it is the level active at that point.
        const int active = levels->activeLevel();
        for (std::size_t i = 0; i < imported.size(); ++i) {
            // Entities beyond the plan's list fall back to the active level: with three planned
            // levels and five entities, the last two land there.
            const int level = toCurrentLevel || i >= plan.entityLevels.size() ? active : plan.entityLevels[i];
            std::visit(
                [level](auto& e) {
                    e.level = level;
                    e.selected = true;
                },
                imported[i]);
        }
        std::vector<geom::Entity> drawing;
        drawing.reserve(getEntities().size() + imported.size());
        for (const geom::Entity& entity : getEntities()) {
            drawing.push_back(entity);
            // Existing entities are deselected in the copy, leaving just the imported ones
            // selected.
            std::visit([](auto& e) { e.selected = false; }, drawing.back());
        }
        drawing.insert(drawing.end(), std::make_move_iterator(imported.begin()),
                       std::make_move_iterator(imported.end()));
        // Added before the commit, so the levels exist when entities referring to them enter the
        // drawing.
        for (const auto& [id, name] : plan.newLevels)
            levels->addLevel(id, name.toStdString());
        commitDrawingEdit(drawing, tr("Import DXF drawing"));
        // The levels came with the drawing: its undo takes them along.
        if (QUndoStack* stack = m_document->getUndoStack(); stack && stack->index() > 0) {
            // The command just executed sits one below the stack's index. The cast yields null for
            // another command type, and the levels are then not attached; the stack hands out
            // const pointers, hence the const_cast.
            if (auto* command = dynamic_cast<const CanvasSnapshotCommand*>(stack->command(stack->index() - 1)))
                const_cast<CanvasSnapshotCommand*>(command)->setAddedLevels(plan.newLevels);
        }
    } catch (const Standard_Failure& e) {
        failed = true;
        failure = kernelMessage(e);
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (failed) {
        vortak::core::Logger::instance().warning(
            QStringLiteral("DXF import of %1 failed: %2").arg(path, failure).toStdString());
        ui::Prompter::critical(this, tr("DXF import failed"),
                               failure + tr("\nThe existing drawing was not replaced."));
        return false;
    }

    // The drawing is in: a display that fails now only leaves the view as
    // far as it got.
    try {
        // False skips a redraw here, since the update follows.
        if (!m_context.IsNull())
            m_context->ClearSelected(false);
        triggerUpdate();
        emitSelectionChanged();
        zoomToFit();
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().warning(
            ("Display after DXF import incomplete: " + kernelMessage(e)).toStdString());
    }
    return true;
}

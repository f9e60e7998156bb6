/*
 * Keeps three things in step: the document's list of entities and solid bodies, the viewer objects
 * drawn for them, and the state that refers to entities by list index. An added entity is stamped
 * with level and plane, appended to the document and drawn on its own if the display was up to
 * date. A removal takes the viewer objects away while their old keys still hold, changes the
 * document, then shifts the remaining keys, visual states, chain and hover index. Whether the
 * display was current has to be read before the list changes, because that test compares the
 * cached count with the list size. Level counts, level visibility and solid snap points are
 * brought up to date after such changes.
 */
#include "canvas/canvaswidget.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>

#include <Graphic3d_NameOfMaterial.hxx>
#include <Prs3d_Drawer.hxx>
#include <QUndoCommand>
#include <QUndoStack>
#include <Prs3d_LineAspect.hxx>
#include <Standard_Failure.hxx>
#include <gp_Trsf.hxx>

#include "canvas/displaymesh.h"
#include "canvas/entitypresentation.h"
#include "canvas/planecoordinates.h"
#include "canvas/screensnap.h"
#include "document/levelsmanager.h"
#include "geometry/presentation/solidpresentation.h"
#include "geometry/solidbuilder.h"
#include "services/logger.h"
#include "ui/backgroundwork.h"
#include "ui/prompter.h"

namespace {

using PresentationMap = std::map<std::size_t, opencascade::handle<AIS_InteractiveObject>>;

// Keys above a removed index move down by the number of removed keys below
// them; `removed` is sorted and its own keys are already gone.
void renumber(PresentationMap& map, const std::vector<std::size_t>& removed)
{
    // A fresh map is filled because the keys of a std::map cannot be altered in place. With
    // removed {1, 3}, keys 0, 2 and 5 become 0, 1 and 3.
    PresentationMap moved;
    for (auto& [key, object] : map) {
        if (std::binary_search(removed.begin(), removed.end(), key))
            continue;
        // lower_bound gives the position of the first removed index not less than key, which
        // equals the number of removed indices below it. This holds only while the list is sorted
        // and has no duplicates.
        const std::size_t below = std::lower_bound(removed.begin(), removed.end(), key) - removed.begin();
        moved.emplace(key - below, object);
    }
    map.swap(moved);
}

// Same shift for a single stored index. A negative index means none and passes through, and an
// index that was itself removed becomes -1. With removed {1, 3}, 5 gives 3, 3 gives -1 and 0 stays
// 0.
int renumberIndex(int index, const std::vector<std::size_t>& removed)
{
    if (index < 0)
        return index;
    const auto key = static_cast<std::size_t>(index);
    if (std::binary_search(removed.begin(), removed.end(), key))
        return -1;
    return index - static_cast<int>(std::lower_bound(removed.begin(), removed.end(), key) - removed.begin());
}

void setSelected(geom::Entity& entity, bool selected)
{
    std::visit([selected](auto& v) { v.selected = selected; }, entity);
}

} // namespace

bool CanvasWidget::entityLevelVisible(const geom::Entity& entity) const
{
    return geom::LevelsManager::instance()->isLevelVisible(canvas::entityLevel(entity));
}

// Works on its own copy and returns it ready for the document: plane-local coordinates are
// converted with the active plane and drawing depth, then the active level is stamped on it.
geom::Entity CanvasWidget::placedEntity(geom::Entity entity) const
{
    const QString& plane = m_activeDrawingPlane;
    // The conversion comes first because the plane it tests is overwritten by the visit below.
    if (canvas::isPlaneLocal(canvas::entityPlane(entity)))
        entity = canvas::entityTo3D(entity, plane, m_drawingDepth);
    const std::string name = plane.toStdString();
    const int level = geom::LevelsManager::instance()->activeLevel();
    std::visit(
        [&name, level](auto& v) {
            v.level = level;
            // An entity marked "3D" keeps that mark; any other takes the name of the active
            // drawing plane.
            if (v.plane != "3D")
                v.plane = name;
        },
        entity);
    return entity;
}

void CanvasWidget::addEntity(geom::Entity entity)
{
    appendEntity(placedEntity(std::move(entity)));
    afterEntitiesAdded();
}

// An empty batch returns early, so neither the level counts nor the display are touched.
void CanvasWidget::addEntities(std::vector<geom::Entity> entities)
{
    if (entities.empty())
        return;
    for (geom::Entity& entity : entities)
        entity = placedEntity(std::move(entity));
    appendEntities(std::move(entities));
}

// For geometry already in model coordinates: unlike addEntity, nothing is converted. The active
// level is stamped, and only an empty or "top" plane is rewritten to "Top"; other plane names
// stay.
void CanvasWidget::addModelEntity(geom::Entity entity)
{
    std::visit(
        [](auto& v) {
            v.level = geom::LevelsManager::instance()->activeLevel();
            if (v.plane.empty() || v.plane == "top")
                v.plane = "Top";
        },
        entity);
    appendEntity(std::move(entity));
    afterEntitiesAdded();
}

void CanvasWidget::addModelEntities(std::vector<geom::Entity> entities)
{
    if (entities.empty())
        return;
    for (geom::Entity& entity : entities) {
        std::visit(
            [](auto& v) {
                v.level = geom::LevelsManager::instance()->activeLevel();
                if (v.plane.empty() || v.plane == "top")
                    v.plane = "Top";
            },
            entity);
    }
    appendEntities(std::move(entities));
}

// Appends a batch with one cache update at the end, since rememberDisplayed is handed the points
// of the whole list and doing that per entity would grow costly. The second test of m_displayStale
// matters: a build that failed during the loop sets it, and the cache must then not claim the list
// as displayed.
void CanvasWidget::appendEntities(std::vector<geom::Entity> entities)
{
    std::vector<geom::Entity>& list = getEntities();
    const bool current = !m_displayStale && m_displayCache.entityCount == list.size();
    for (geom::Entity& entity : entities)
        appendEntity(std::move(entity), false);
    // The new presentations are built; the refresh learns so once.
    if (!m_context.IsNull() && current && !m_displayStale)
        canvas::rememberDisplayed(m_displayCache, list, canvas::getEntityPoints(list));
    afterEntitiesAdded();
    triggerUpdate();
}

// With remember false the cache is left alone and m_pendingPresented counts the entities built so
// far in the batch. If the cache knows 10 entities, the second append of a batch finds 11 in the
// list and 10 + 1 on the cache side, so it still counts as current.
void CanvasWidget::appendEntity(geom::Entity entity, bool remember)
{
    std::vector<geom::Entity>& entities = getEntities();
    // Presentations are current when the last refresh saw the whole list:
    // then only the new one is built and the refresh is told so.
    const bool current = !m_displayStale && m_displayCache.entityCount + (remember ? 0 : m_pendingPresented) ==
                                                entities.size();
    m_document->addEntity(entity);
    // The entity just added is the last one in the list; its index becomes the key of its
    // presentation.
    const std::size_t index = entities.size() - 1;
    if (!m_context.IsNull() && current) {
        try {
            presentEntity(index, entities[index], getViewScale());
            if (remember)
                canvas::rememberDisplayed(m_displayCache, entities, canvas::getEntityPoints(entities));
            else
                ++m_pendingPresented;
        } catch (const Standard_Failure& e) {
            vortak::core::Logger::instance().error(std::string("Entity display failed: ") + e.GetMessageString());
            // The entity stays in the document even though drawing it failed. Marking the display
            // stale also stops the rest of the batch from being built one by one.
            m_displayStale = true;
        }
    } else if (!m_context.IsNull()) {
        // The display was already behind, so building only this entity would not make it complete;
        // the work is left to the next refresh.
        m_displayStale = true;
    }
}

void CanvasWidget::afterEntitiesAdded()
{
    m_pendingPresented = 0;
    // Appending keeps every index: the looks applied so far still hold and
    // only the new entries are styled by the next refresh.
    m_visualStates.resize(std::min(m_visualStates.size(), getEntities().size()));
    updateLevelCounts();
    update();
}

// Removes one entity as its own undo step. An index out of range returns before the snapshot, so
// no empty step is left on the stack.
void CanvasWidget::removeEntity(int index)
{
    if (index < 0 || index >= static_cast<int>(getEntities().size()))
        return;
    pushUndoState();
    const std::size_t key = static_cast<std::size_t>(index);
    const bool current = !m_displayStale && m_displayCache.entityCount == getEntities().size();
    // Must run before the document changes and before renumbering, while key still names this
    // entity's presentation.
    dropPresentations({key});
    m_document->removeEntity(index);
    afterEntitiesRemoved({key});
    if (current)
        canvas::rememberDisplayed(m_displayCache, getEntities(), canvas::getEntityPoints(getEntities()));
    validateCamOperationsGeometry();
    updateLevelCounts();
    update();
}

// Takes the entity and label objects of the given keys out of the viewer and the maps, without
// redrawing. The remaining keys are not shifted, so afterEntitiesRemoved has to follow. A key
// without an object is skipped.
void CanvasWidget::dropPresentations(const std::vector<std::size_t>& keys)
{
    if (m_context.IsNull())
        return;
    for (std::size_t key : keys) {
        if (auto it = m_aisEntities.find(key); it != m_aisEntities.end()) {
            m_context->Remove(it->second, false);
            m_aisEntities.erase(it);
        }
        if (auto it = m_aisTextLabels.find(key); it != m_aisTextLabels.end()) {
            m_context->Remove(it->second, false);
            m_aisTextLabels.erase(it);
        }
    }
}

// Expects removed to be sorted and free of duplicates, since each step below relies on binary
// search.
void CanvasWidget::afterEntitiesRemoved(const std::vector<std::size_t>& removed)
{
    renumber(m_aisEntities, removed);
    renumber(m_aisTextLabels, removed);
    // The looks applied to the others still hold and move down with them:
    // the next refresh restyles only what changed.
    std::vector<VisualState> states;
    states.reserve(m_visualStates.size());
    // States are stored by position, so dropping the removed positions shifts the rest by itself:
    // A, B, C, D with removed {1, 3} leaves A, C.
    for (std::size_t i = 0; i < m_visualStates.size(); ++i)
        if (!std::binary_search(removed.begin(), removed.end(), i))
            states.push_back(m_visualStates[i]);
    m_visualStates.swap(states);
    // Chain order and hover name entities by index: they follow the list.
    std::vector<int> chain;
    // The order of the chain is kept and removed members fall out: chain 5, 1, 2 with removed {1}
    // becomes 4, 1.
    for (int i : m_orderedChainIndices) {
        const int moved = renumberIndex(i, removed);
        if (moved >= 0)
            chain.push_back(moved);
    }
    m_orderedChainIndices = std::move(chain);
    // Becomes -1 if the hovered entity was itself removed.
    m_hoveredEntity = renumberIndex(m_hoveredEntity, removed);
}

// Removes many entities in one pass. The indices may arrive unsorted, repeated or out of range. No
// undo snapshot is taken here, so a caller that wants one has to push it first, as deleteSelection
// does.
void CanvasWidget::eraseEntities(std::vector<std::size_t> indices)
{
    std::vector<geom::Entity>& entities = getEntities();
    // Sorting must come first, as both unique and lower_bound depend on it. With 5 entities, {7,
    // 2, 2} is reduced to {2}.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    indices.erase(std::lower_bound(indices.begin(), indices.end(), entities.size()), indices.end());
    if (indices.empty())
        return;
    const bool current = !m_displayStale && m_displayCache.entityCount == entities.size();
    std::vector<geom::Entity> kept;
    kept.reserve(entities.size() - indices.size());
    // One cursor is enough because the indices are sorted and unique: next moves on only when its
    // index is reached. Kept entities are moved out, so the old list must not be read again until
    // setEntities has replaced it.
    for (std::size_t i = 0, next = 0; i < entities.size(); ++i) {
        if (next < indices.size() && indices[next] == i)
            ++next;
        else
            kept.push_back(std::move(entities[i]));
    }
    dropPresentations(indices);
    m_document->setEntities(kept);
    afterEntitiesRemoved(indices);
    // The other presentations are still right, only renumbered: the next
    // refresh need not rebuild them.
    if (current)
        canvas::rememberDisplayed(m_displayCache, getEntities(), canvas::getEntityPoints(getEntities()));
    else
        m_displayStale = true;
    update();
}

// One snapshot covers both entities and solids, so a single undo brings back everything deleted
// here.
void CanvasWidget::deleteSelection()
{
    pushUndoState();
    std::vector<std::size_t> removed;
    const std::vector<geom::Entity>& entities = getEntities();
    for (std::size_t i = 0; i < entities.size(); ++i)
        if (canvas::entitySelected(entities[i]))
            removed.push_back(i);
    // eraseEntities works on its own copy, so removed still tells below whether any entity was
    // selected.
    eraseEntities(removed);

    const bool solidsRemoved = eraseSelectedSolidBodies();

    if (!removed.empty() || solidsRemoved) {
        rebuildSolidSnapEntities();
        validateCamOperationsGeometry();
        updateLevelCounts();
        emit selectionChanged();
        triggerUpdate();
    }
}

// Runs change and redraws the toolpaths only if fewer operations hold a non-empty toolpath
// afterwards. Going from 3 to 2 triggers the redraw; an equal or higher count does not.
void CanvasWidget::changeBodies(const std::function<void()>& change)
{
    const auto generated = [this] {
        const std::vector<std::shared_ptr<cam::Operation>>& operations = getCamOperations();
        return std::count_if(operations.begin(), operations.end(),
                             [](const std::shared_ptr<cam::Operation>& op) { return op && !op->toolpath.empty(); });
    };
    const auto before = generated();
    change();
    if (generated() < before)
        updateToolpathAIS();
}

// Takes the body out of the viewer first and then out of the document. It pushes no undo step;
// that is up to the caller.
void CanvasWidget::eraseSolidBody(int index)
{
    std::vector<ImportedSolidBody>& solids = getImportedSolids();
    if (index < 0 || index >= static_cast<int>(solids.size()))
        return;
    // A handle of its own keeps the viewer object reachable whatever happens to the body's entry
    // in the list.
    const opencascade::handle<AIS_Shape> shape = solids[index].aisShape;
    if (!m_context.IsNull() && !shape.IsNull())
        m_context->Remove(shape, true);
    changeBodies([this, index] { m_document->removeSolid(index); });
    // Once the last body is gone, the imported shape is released as well.
    if (getImportedSolids().empty())
        m_nativeImportedShape.Nullify();
    // The operations that machined it are marked at once.
    emit camOperationsLoaded(getCamOperations());
}

// Selection of bodies is held by the viewer, not by a flag on the body, so without a context there
// is nothing to ask and the answer is false.
bool CanvasWidget::eraseSelectedSolidBodies()
{
    if (m_context.IsNull())
        return false;
    bool removed = false;
    // From the back, so the indices still to visit stay put.
    for (int i = static_cast<int>(getImportedSolids().size()) - 1; i >= 0; --i) {
        const opencascade::handle<AIS_Shape> shape = getImportedSolids()[i].aisShape;
        if (shape.IsNull() || !m_context->IsSelected(shape))
            continue;
        eraseSolidBody(i);
        removed = true;
    }
    return removed;
}

std::vector<geom::Entity> CanvasWidget::getSelectedEntities() const
{
    return m_document->getSelectedEntities();
}

void CanvasWidget::clearSelectedEntities()
{
    m_orderedChainIndices.clear();
    bool changed = false;
    for (geom::Entity& entity : getEntities()) {
        // Read before the flag is cleared, so the signal goes out only if something really was
        // selected.
        changed = changed || canvas::entitySelected(entity);
        setSelected(entity, false);
    }
    clearChainingArrows();
    triggerUpdate();
    // The CAM tools clear the selection while they run too: the Properties
    // page must not keep showing it.
    if (changed)
        emit selectionChanged();
}

// Steps back by one pick: the newest index leaves the chain and its entity loses the selected
// flag. With an empty chain only the arrows and the display are refreshed.
void CanvasWidget::unselectLastEntity()
{
    if (!m_orderedChainIndices.empty()) {
        const int last = m_orderedChainIndices.back();
        m_orderedChainIndices.pop_back();
        std::vector<geom::Entity>& entities = getEntities();
        if (last >= 0 && last < static_cast<int>(entities.size()))
            setSelected(entities[last], false);
    }
    refreshChainingArrows();
    triggerUpdate();
}

// Turns the direction of travel around without changing the geometry: the chain order is reversed
// and each selected line and arc swaps its ends. Other entity types are left as they are.
void CanvasWidget::reverseSelectedEntities()
{
    std::reverse(m_orderedChainIndices.begin(), m_orderedChainIndices.end());
    for (geom::Entity& entity : getEntities()) {
        if (auto* line = std::get_if<geom::Line>(&entity); line && line->selected) {
            std::swap(line->start, line->end);
        } else if (auto* arc = std::get_if<geom::Arc>(&entity); arc && arc->selected) {
            std::swap(arc->startAngle, arc->endAngle);
            // Swapping the angles alone would describe the complementary arc. Flipping ccw too
            // keeps the same curve: from a to b with ccw true becomes b to a with ccw false.
            arc->ccw = !arc->ccw;
        }
    }
    refreshChainingArrows();
    triggerUpdate();
}

// A preview only: the viewer objects are shifted while the coordinates in the document stay
// unchanged. SetLocation replaces the earlier location, so offsets count from the original
// position; calls with dx 5 and then 8 show the objects at 8, not 13.
void CanvasWidget::transformSelectedEntities(double dx, double dy, double dz, bool)
{
    if (m_context.IsNull())
        return;
    gp_Trsf move;
    move.SetTranslation(gp_Vec(dx, dy, dz));
    const std::vector<geom::Entity>& entities = getEntities();
    for (auto& [key, object] : m_aisEntities) {
        // The map may hold keys beyond the current list, so the range is checked before the entity
        // is read.
        if (key >= entities.size() || !canvas::entitySelected(entities[key]))
            continue;
        m_context->SetLocation(object, TopLoc_Location(move));
        if (auto label = m_aisTextLabels.find(key); label != m_aisTextLabels.end())
            m_context->SetLocation(label->second, TopLoc_Location(move));
    }
    for (ImportedSolidBody& body : getImportedSolids())
        if (!body.aisShape.IsNull() && m_context->IsSelected(body.aisShape))
            m_context->SetLocation(body.aisShape, TopLoc_Location(move));
    m_context->UpdateCurrentViewer();
}

// Ends the preview of transformSelectedEntities. Only entities still selected are put back, so it
// has to run before their selection is cleared.
void CanvasWidget::clearSelectedEntitiesTransformations()
{
    if (m_context.IsNull())
        return;
    const std::vector<geom::Entity>& entities = getEntities();
    for (auto& [key, object] : m_aisEntities) {
        if (key >= entities.size() || !canvas::entitySelected(entities[key]))
            continue;
        m_context->ResetLocation(object);
        if (auto label = m_aisTextLabels.find(key); label != m_aisTextLabels.end())
            m_context->ResetLocation(label->second);
    }
    // Bodies are reset whether selected or not, so one that lost its selection after being shifted
    // returns too.
    for (ImportedSolidBody& body : getImportedSolids())
        if (!body.aisShape.IsNull())
            m_context->ResetLocation(body.aisShape);
    m_context->UpdateCurrentViewer();
}

// Gives a body that has a shape a new viewer object and stores it in the passed body. Without a
// context or a shape the body is left untouched.
void CanvasWidget::presentRestoredBody(ImportedSolidBody& body)
{
    if (m_context.IsNull() || body.shape.IsNull())
        return;
    // Shown from the body's own mesh: imports and saved projects bring one,
    // and the view's far finer sampling would mesh it again here. Project
    // open and undo come here outside any guard: a body the mesher refuses
    // is left to the presentation's own meshing.
    canvas::ensureDisplayMesh(body.shape);
    body.aisShape = new AIS_Shape(body.shape);
    geom::configureSolidPresentation(body.aisShape);
    body.aisShape->SetColor(Quantity_Color(0.35, 0.38, 0.42, Quantity_TOC_RGB));
    body.aisShape->SetMaterial(Graphic3d_MaterialAspect(static_cast<Graphic3d_NameOfMaterial>(11)));
    canvas::useDisplayMesh(body.aisShape);
    const opencascade::handle<Prs3d_Drawer>& drawer = body.aisShape->Attributes();
    drawer->SetFaceBoundaryDraw(true);
    drawer->SetFaceBoundaryAspect(
        new Prs3d_LineAspect(static_cast<Quantity_NameOfColor>(0), static_cast<Aspect_TypeOfLine>(0), 1.5));
    // A body on a hidden level is displayed and erased at once: the viewer then knows the object
    // but does not show it, and updateLevelCounts can display it when the level is turned on.
    if (!geom::LevelsManager::instance()->isLevelVisible(body.level)) {
        m_context->Display(body.aisShape, false);
        m_context->Erase(body.aisShape, false);
        return;
    }
    m_context->Display(body.aisShape, AIS_Shaded, 0, false);
    m_context->SetDisplayMode(body.aisShape, AIS_Shaded, false);
}

// Builds a planar face from the selected entities and adds it as a body on the active level.
// Returns false on cancel or failure, in both cases before any undo step is pushed.
bool CanvasWidget::createSheetSurface()
{
    struct Built {
        TopoDS_Shape face;
        std::string error;
    };
    // Built and meshed for display on a pool thread from its own copy of
    // the boundary: a long spline keeps the window live behind the progress
    // dialog, and Cancel leaves the model as it was.
    ui::BackgroundWorkResult run;
    std::optional<Built> built = ui::runInBackground<Built>(
        {this, tr("Sheet Surface"), tr("Building the surface..."), 300},
        [selected = getSelectedEntities()] {
            Built made;
            // A kernel failure is turned into an error text inside the job, so it reaches the
            // window thread as part of the result.
            try {
                made.face = geom::SolidBuilder::buildPlanarSheet(selected, made.error);
            } catch (const Standard_Failure& e) {
                // The message pointer is tested because building a std::string from a null pointer
                // is undefined.
                made.error = e.GetMessageString() ? e.GetMessageString() : "";
                made.face.Nullify();
            }
            canvas::ensureDisplayMesh(made.face);
            return made;
        },
        &run);
    if (run.cancelled())
        return false;
    // Two kinds of failure meet here. Without a result the run's own message is shown; with a
    // result but a null face, the builder's error is.
    if (!built || built->face.IsNull()) {
        ui::Prompter::warning(this, tr("Sheet Surface"),
                              built ? QString::fromStdString(built->error) : run.message);
        return false;
    }
    ImportedSolidBody body;
    body.shape = built->face;
    body.name = "Sheet Surface";
    body.level = geom::LevelsManager::instance()->activeLevel();
    // The snapshot has to come before the body is added, or undo would restore a model that
    // already contains it.
    pushUndoState();
    addSolidBody(body);
    return true;
}

// Shows a body and puts it in the document. A viewer object that came with the body is kept,
// otherwise one is made with default colour and material. No undo step is pushed here;
// createSheetSurface does so before calling.
void CanvasWidget::addSolidBody(ImportedSolidBody body)
{
    if (!m_context.IsNull() && !body.shape.IsNull()) {
        // The tools mesh a new body aside; one that comes bare is meshed
        // here, at the display values, never at the view's sampling.
        canvas::ensureDisplayMesh(body.shape);
        if (body.aisShape.IsNull()) {
            body.aisShape = new AIS_Shape(body.shape);
            geom::configureSolidPresentation(body.aisShape);
            body.aisShape->SetColor(Quantity_NOC_GRAY80);
            body.aisShape->SetMaterial(Graphic3d_MaterialAspect(Graphic3d_NOM_ALUMINIUM));
        }
        canvas::useDisplayMesh(body.aisShape);
        m_context->Display(body.aisShape, AIS_Shaded, 0, false);
        m_context->SetDisplayMode(body.aisShape, AIS_Shaded, false);
        if (!geom::LevelsManager::instance()->isLevelVisible(body.level))
            m_context->Erase(body.aisShape, false);
    }
    // Comes after the viewer object is set, because later steps reach that object through the
    // document's list of bodies.
    m_document->addSolid(body);
    applySolidSelectionModes();
    rebuildSolidSnapEntities();
    updateLevelCounts();
    triggerUpdate();
}

// Replaces the whole entity list as one undo step carrying the given title.
void CanvasWidget::commitDrawingEdit(const std::vector<geom::Entity>& entities, const QString& text)
{
    pushUndoState();
    // The snapshot is the canvas's one undo path; only its title differs.
    if (QUndoStack* stack = m_document->getUndoStack(); stack && stack->index() > 0)
        const_cast<QUndoCommand*>(stack->command(stack->index() - 1))->setText(text);
    {
        // The inner block ends the scope before the refresh below starts.
        core::CadCamDocument::CommandScope scope(m_document.get());
        m_document->getEntities() = entities;
    }
    refreshAfterUndo();
}

// Recounts entities and bodies per level, then matches what is shown to the level visibility. Four
// entities and one body on level 2 give a count of 5.
void CanvasWidget::updateLevelCounts()
{
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    levels->clearEntityCounts();
    // Only levels in use get an entry here; the others keep what clearEntityCounts left them with.
    std::map<int, int> counts;
    for (const geom::Entity& entity : getEntities())
        ++counts[canvas::entityLevel(entity)];
    for (const ImportedSolidBody& body : getImportedSolids())
        ++counts[body.level];
    for (const auto& [level, count] : counts)
        levels->setEntityCount(level, count);

    // Level visibility applied to what is shown; geometry is rebuilt only by
    // the refresh, when it changed. Presentations are built to their level's
    // visibility, so the walk is needed only when a visibility changed.
    std::vector<std::pair<int, bool>> visibility;
    for (const geom::Level& level : levels->getLevels())
        visibility.emplace_back(level.id, level.visible);
    // The pairs are compared in order, so an added, removed or reordered level counts as a change
    // too.
    const bool visibilityChanged = visibility != m_appliedLevelVisibility;
    m_appliedLevelVisibility = std::move(visibility);
    // A display refresh: a kernel failure leaves the counts right and the
    // shown set as far as it got.
    try {
        if (!m_context.IsNull()) {
            const std::vector<geom::Entity>& entities = getEntities();
            for (auto& [key, object] : m_aisEntities) {
                if (!visibilityChanged)
                    break;
                if (key >= entities.size())
                    continue;
                const bool visible = entityLevelVisible(entities[key]);
                if (visible != m_context->IsDisplayed(object)) {
                    if (visible)
                        displayUnselectable(object);
                    else
                        m_context->Erase(object, false);
                }
                if (auto label = m_aisTextLabels.find(key); label != m_aisTextLabels.end()) {
                    if (!visible && m_context->IsDisplayed(label->second))
                        m_context->Erase(label->second, false);
                    else if (visible && !m_context->IsDisplayed(label->second))
                        displayUnselectable(label->second);
                }
            }
            // Bodies are checked on each call, even when no visibility changed. While a simulation
            // is active, hidden bodies are not brought back, but bodies on hidden levels are still
            // erased.
            for (ImportedSolidBody& body : getImportedSolids()) {
                if (body.aisShape.IsNull())
                    continue;
                const bool visible = levels->isLevelVisible(body.level);
                if (!visible && m_context->IsDisplayed(body.aisShape))
                    m_context->Erase(body.aisShape, false);
                else if (visible && !m_simulationActive && !m_context->IsDisplayed(body.aisShape))
                    m_context->Display(body.aisShape, false);
            }
        }
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string("Level visibility failed: ") + e.GetMessageString());
    }
    emit levels->levelsChanged();
    update();
}

// Collects snap points from bodies on visible levels and reuses earlier work where it can. With A,
// B known, a list of A, B, C only adds the points of C, while A, C or A alone clears everything
// and starts over.
void CanvasWidget::rebuildSolidSnapEntities()
{
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    // Every recount asks again; a large body is walked only when the shown
    // bodies changed.
    std::vector<TopoDS_Shape> shown;
    for (const ImportedSolidBody& body : getImportedSolids())
        if (!body.shape.IsNull() && levels->isLevelVisible(body.level))
            shown.push_back(body.shape);
    // Bodies appended one by one (copies) only add their own points.
    bool prefix = shown.size() >= m_solidSnapShapes.size();
    for (std::size_t i = 0; prefix && i < m_solidSnapShapes.size(); ++i)
        prefix = shown[i].IsEqual(m_solidSnapShapes[i]);
    if (prefix && shown.size() == m_solidSnapShapes.size())
        return;
    const std::size_t first = prefix ? m_solidSnapShapes.size() : 0;
    if (!prefix)
        m_solidSnapEntities.clear();
    // Stored before the walk, so a body whose points fail is logged once and not tried again until
    // the shown list changes.
    m_solidSnapShapes = shown;
    for (std::size_t i = first; i < shown.size(); ++i) {
        // The guard sits inside the loop, so one failing body does not cost the others their snap
        // points.
        try {
            canvas::appendSolidSnapPoints(shown[i], m_solidSnapEntities);
        } catch (const Standard_Failure& e) {
            vortak::core::Logger::instance().warning(std::string("Solid snap points skipped: ") +
                                                     e.GetMessageString());
        }
    }
}

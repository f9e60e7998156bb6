/*
 * Keeps the 3D view in step with the drawing: entities, dimension labels, imported solids and the
 * preview of the active tool. Each refresh compares the drawing with a cache of what was last
 * displayed and then does as little as it can: a full rebuild, new dimensions only, or new colours
 * only. Presentations and labels are kept in maps keyed by entity index, with a list of applied
 * styles beside them, so these must change together whenever entities move to other indices.
 * Context calls pass false for their redraw argument, and the visible redraw is left to the
 * widget's paint event.
 */
#include "canvas/canvaswidget.h"

#include <cmath>

#include <AIS_Shape.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include "canvas/dimensionlabels.h"
#include "canvas/dimensionpresentation.h"
#include "canvas/entitypresentation.h"
#include "canvas/planecoordinates.h"
#include "canvas/previewsegments.h"
#include "canvas/printablepath.h"
#include "document/levelsmanager.h"
#include "services/logger.h"

namespace {

bool levelVisible(int level)
{
    return geom::LevelsManager::instance()->isLevelVisible(level);
}

// Dimension text positions are tested with this before a label is made, so that NaN or infinite
// coordinates never reach the viewer.
bool finitePoint(const geom::Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

opencascade::handle<AIS_TextLabel> makeLabel(const QString& text, const geom::Point& position,
                                             const Quantity_Color& color, double height)
{
    opencascade::handle<AIS_TextLabel> label = new AIS_TextLabel();
    // The second argument makes the constructor read the bytes as UTF-8; read byte by byte, a
    // character outside ASCII would turn into several wrong ones.
    label->SetText(TCollection_ExtendedString(text.toUtf8().constData(), Standard_True));
    label->SetPosition(gp_Pnt(position.x, position.y, position.z));
    label->SetColor(color);
    label->SetHeight(height);
    return label;
}

// The label of a dimension, stood clear of its own line.
opencascade::handle<AIS_TextLabel> makeDimensionLabel(const geom::Dimension& dimension, const QString& text,
                                                      const Quantity_Color& color,
                                                      const opencascade::handle<V3d_View>& view)
{
    // A few pixels between the line and the number, whatever the zoom.
    const double gap = view.IsNull() ? 0.0 : view->Convert(Standard_Integer(4));
    // The view converts 4 pixels to a model length: at 0.1 units per pixel the gap is 0.4.
    const canvas::DimensionLabelPlacement placement = canvas::dimensionLabelPlacement(dimension, gap);
    const gp_Pnt& p = placement.position;
    opencascade::handle<AIS_TextLabel> label =
        makeLabel(text, geom::Point(p.X(), p.Y(), p.Z()), color, canvas::dimensionLabelHeight(dimension));
    if (placement.justified) {
        label->SetHJustification(placement.horizontal);
        label->SetVJustification(placement.vertical);
    }
    return label;
}

} // namespace

// Refreshes in a fixed order: presentations first, then colours, then the tool's preview. Colours
// must follow the rebuild because new presentations are built in their unhovered look.
void CanvasWidget::triggerUpdate()
{
    // Called from every pointer handler of every tool: a failure here must
    // not reach them.
    try {
        const std::vector<geom::Entity>& entities = getEntities();
        std::vector<geom::Point> points = canvas::getEntityPoints(entities);
        const canvas::DisplayChange change =
            canvas::detectDisplayChange(m_displayCache, entities, points, getViewScale());
        // A selection change only recolours (below) and a zoom only rebuilds
        // the dimensions: on a large drawing a full rebuild takes seconds.
        const bool rebuild = change.geometry || m_displayStale;
        m_displayStale = false;
        if (rebuild)
            syncAISEntities();
        else if (change.scale)
            rebuildDimensionPresentations();
        // The cache is renewed only after the rebuild has returned. An exception above skips this
        // step, so the cache never claims that something is displayed when its rebuild failed. The
        // points are moved into it and must not be used afterwards.
        if (rebuild || change.any()) {
            canvas::rememberDisplayed(m_displayCache, entities, std::move(points));
            ++m_displayChanges;
        }

        // On a plain pointer move nothing needs recolouring: the walk over
        // every presentation is skipped.
        const bool recolour = rebuild || change.any() || m_visualsDirty || m_hoveredEntity != m_appliedHover ||
                              m_visualStates.size() != entities.size();
        if (!m_context.IsNull() && recolour) {
            m_visualsDirty = false;
            m_appliedHover = m_hoveredEntity;
            // The old entries describe presentations that the rebuild has just replaced.
            if (rebuild)
                m_visualStates.clear();
            if (m_visualStates.size() != entities.size())
                m_visualStates.resize(entities.size());
            for (auto& [index, object] : m_aisEntities) {
                // Guards the lookups below, which index the entity list and the style list with
                // the map's key.
                if (index >= entities.size())
                    continue;
                const canvas::EntityLook look =
                    canvas::entityLook(entities[index], static_cast<int>(index) == m_hoveredEntity);
                VisualState& state = m_visualStates[index];
                // Redisplaying is the costly part, so an entity whose applied colour and line type
                // already match is left alone unless it was marked dirty.
                if (!state.dirty && state.color.IsEqual(look.color) && state.lineType == look.lineType)
                    continue;
                canvas::setAISObjectAspects(object, look.color, look.lineType, look.width);
                // An entity on a hidden level has a presentation that is not displayed. It takes
                // the new style but must not be redisplayed here.
                if (m_context->IsDisplayed(object))
                    m_context->Redisplay(object, false);
                auto label = m_aisTextLabels.find(index);
                if (label != m_aisTextLabels.end()) {
                    label->second->SetColor(look.color);
                    m_context->Redisplay(label->second, false);
                }
                state.color = look.color;
                state.lineType = look.lineType;
                state.dirty = false;
            }
        }

        if (m_activeTool) {
            // A drafting preview, while set, replaces the tool's own. The tool's claim to work in
            // model coordinates then does not apply, which is why the last argument tests for it
            // again.
            const std::vector<geom::Entity> preview =
                m_draftingPreview.empty() ? m_activeTool->getPreviewEntities() : m_draftingPreview;
            updatePreviewAIS(preview, m_activeDrawingPlane, m_drawingDepth, m_activeTool->getPreviewColor(),
                             m_activeTool->getPreviewLineType(),
                             m_draftingPreview.empty() && m_activeTool->previewInModelCoordinates());
        }
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string("Display refresh failed: ") + e.GetMessageString());
    } catch (const std::exception& e) {
        vortak::core::Logger::instance().error(std::string("Display refresh failed: ") + e.what());
    }
    // The view redraws in the paint event, once per event-loop turn however
    // many refreshes ran.
    update();
}

// Discards the presentations of all entities and builds them again from the list. Without a
// context it only drops the old handles.
void CanvasWidget::syncAISEntities()
{
    m_visualStates.clear();
    removeEntityPresentations();
    if (m_context.IsNull())
        return;

    const std::vector<geom::Entity>& entities = getEntities();
    const double scale = getViewScale();
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        presentEntity(i, entity, scale);
    }

    // Solids are treated differently from entities: their presentations survive a rebuild and are
    // only created when absent, then shown or hidden.
    for (ImportedSolidBody& body : getImportedSolids()) {
        // Bodies restored before the view existed get their presentation now.
        if (body.aisShape.IsNull())
            presentRestoredBody(body);
        if (body.aisShape.IsNull())
            continue;
        if (!levelVisible(body.level)) {
            // Erase hides the body but keeps its presentation in the context, ready to be shown
            // again when the level returns.
            if (m_context->IsDisplayed(body.aisShape))
                m_context->Erase(body.aisShape, false);
            continue;
        }
        // The simulated stock stands in for the bodies until the simulation stops.
        if (!m_simulationActive && !m_context->IsDisplayed(body.aisShape))
            m_context->Display(body.aisShape, false);
    }
    // Must come after the loop, since it passes over bodies that are not on display.
    applySolidSelectionModes();
    update();
}

// Decides what can be picked on each displayed solid. Activated modes add up, so the old ones are
// cleared first. Without a tool the mode is 0, the whole shape; a tool that returns an empty list
// makes the bodies unpickable.
void CanvasWidget::applySolidSelectionModes()
{
    if (m_context.IsNull())
        return;
    const std::vector<int> modes = m_activeTool ? m_activeTool->solidSelectionModes() : std::vector<int>{0};
    for (ImportedSolidBody& body : getImportedSolids()) {
        if (body.aisShape.IsNull() || !m_context->IsDisplayed(body.aisShape))
            continue;
        m_context->Deactivate(body.aisShape);
        for (const int mode : modes)
            m_context->Activate(body.aisShape, mode);
        // A Z pick under way keeps its face picks whatever the tool asks.
        if (m_pickingZCoordinate)
            m_context->Activate(body.aisShape, AIS_Shape::SelectionMode(TopAbs_FACE));
    }
}

// Builds and registers the presentation of one entity. The context must exist, and the caller must
// have removed any earlier presentation at this index: the map entry is overwritten, and the old
// object would stay in the view with no handle left to remove it.
void CanvasWidget::presentEntity(std::size_t index, const geom::Entity& entity, double scale)
{
    ++m_presentationsBuilt;
    const opencascade::handle<AIS_InteractiveObject> object = canvas::createAISObject(entity, scale);
    if (object.IsNull())
        return;
    // Registered before the level test, so an entity on a hidden level has an entry too, though it
    // is neither displayed nor given a label.
    m_aisEntities[index] = object;
    const canvas::EntityLook look = canvas::entityLook(entity, false);
    canvas::setAISObjectAspects(object, look.color, look.lineType, look.width);
    if (!levelVisible(canvas::entityLevel(entity)))
        return;
    displayUnselectable(object);
    if (const auto* dimension = std::get_if<geom::Dimension>(&entity))
        syncDimensionTextLabel(index, *dimension);
}

// Replaces only the dimensions after a zoom, because they are built for a given view scale.
// Indices do not change, so all other entries stay valid.
void CanvasWidget::rebuildDimensionPresentations()
{
    if (m_context.IsNull())
        return;
    const std::vector<geom::Entity>& entities = getEntities();
    const double scale = getViewScale();
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const auto* dimension = std::get_if<geom::Dimension>(&entities[i]);
        // Imported text outlines do not depend on the view scale.
        if (!dimension || dimension->dimType == geom::ImportedText)
            continue;
        auto it = m_aisEntities.find(i);
        if (it != m_aisEntities.end()) {
            m_context->Remove(it->second, false);
            m_aisEntities.erase(it);
        }
        auto label = m_aisTextLabels.find(i);
        if (label != m_aisTextLabels.end()) {
            m_context->Remove(label->second, false);
            m_aisTextLabels.erase(label);
        }
        presentEntity(i, entities[i], scale);
        // The new presentation has the unhovered look, so its recorded style no longer holds. The
        // dirty marks make the colour pass, which follows in the same refresh, apply the current
        // one.
        if (i < m_visualStates.size())
            m_visualStates[i].dirty = true;
    }
    m_visualsDirty = true;
}

void CanvasWidget::displayUnselectable(const opencascade::handle<AIS_InteractiveObject>& object)
{
    // Selection mode -1: shown, never activated, so no pick data is built.
    // Objects without a shaded look (points, labels) fall back to their
    // first mode: shown in a mode they lack, they would draw nothing.
    int mode = object->HasDisplayMode() ? object->DisplayMode() : m_context->DisplayMode();
    if (!object->AcceptDisplayMode(mode))
        mode = 0;
    m_context->Display(object, mode, -1, false);
}

// Empties both maps, and takes the objects out of the view if there is a context. The applied
// styles are not touched; callers that rebuild must reset them too.
void CanvasWidget::removeEntityPresentations()
{
    if (!m_context.IsNull()) {
        for (auto& [index, object] : m_aisEntities)
            if (!object.IsNull())
                m_context->Remove(object, false);
        for (auto& [index, object] : m_aisTextLabels)
            if (!object.IsNull())
                m_context->Remove(object, false);
    }
    m_aisEntities.clear();
    m_aisTextLabels.clear();
}

// Replaces the label of one dimension. The old label goes before the tests below, so a dimension
// whose level has been hidden or whose text position is no longer finite loses its label.
void CanvasWidget::syncDimensionTextLabel(std::size_t index, const geom::Dimension& dimension)
{
    if (m_context.IsNull())
        return;
    auto it = m_aisTextLabels.find(index);
    if (it != m_aisTextLabels.end()) {
        m_context->Remove(it->second, false);
        m_aisTextLabels.erase(it);
    }
    if (dimension.dimType == geom::ImportedText || !levelVisible(dimension.level) ||
        !finitePoint(dimension.textPosition))
        return;
    const opencascade::handle<AIS_TextLabel> label =
        makeDimensionLabel(dimension, canvas::dimensionLabelText(dimension), canvas::dimensionColor(), m_view);
    m_aisTextLabels[index] = label;
    displayUnselectable(label);
}

// Replaces the presentation of a single entity without a full rebuild. An index past the end of
// the list is ignored.
void CanvasWidget::updateAISObject(std::size_t index)
{
    const std::vector<geom::Entity>& entities = getEntities();
    if (m_context.IsNull() || index >= entities.size())
        return;
    try {
        auto it = m_aisEntities.find(index);
        if (it != m_aisEntities.end()) {
            m_context->Remove(it->second, false);
            m_aisEntities.erase(it);
        }
        auto label = m_aisTextLabels.find(index);
        if (label != m_aisTextLabels.end()) {
            m_context->Remove(label->second, false);
            m_aisTextLabels.erase(label);
        }
        const geom::Entity& entity = entities[index];
        // The next refresh restyles it.
        if (index < m_visualStates.size())
            m_visualStates[index].dirty = true;
        // The style set below is provisional. This flag makes the next refresh run its colour pass
        // even if it finds no other change.
        m_visualsDirty = true;
        const opencascade::handle<AIS_InteractiveObject> object = canvas::createAISObject(entity, getViewScale());
        if (object.IsNull())
            return;
        m_aisEntities[index] = object;
        const bool selected = canvas::entitySelected(entity);
        const auto* dimension = std::get_if<geom::Dimension>(&entity);
        Quantity_Color color = dimension ? canvas::dimensionColor() : Quantity_Color(Quantity_NOC_GREEN);
        double width = selected ? 3.0 : 1.5;
        if (selected)
            color = Quantity_Color(1.0, 0.8, 0.0, Quantity_TOC_RGB);
        // The dimension's own thickness wins over the selection width: a selected dimension of
        // thickness 0.5 turns yellow but stays 0.5 wide.
        if (dimension)
            width = dimension->lineThickness;
        canvas::setAISObjectAspects(object, color, Aspect_TOL_SOLID, width);
        displayUnselectable(object);
        if (dimension)
            syncDimensionTextLabel(index, *dimension);
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string("Entity display failed: ") + e.GetMessageString());
    }
}

// Replaces the whole preview with the given entities; an empty list just clears it. Entities in
// plane coordinates are first moved to the given plane and depth, unless the caller states that
// they are in model coordinates already.
void CanvasWidget::updatePreviewAIS(const std::vector<geom::Entity>& entities, const QString& plane, double depth,
                                    Quantity_NameOfColor color, Aspect_TypeOfLine lineType,
                                    bool modelCoordinates)
{
    if (!m_context.IsNull())
        for (const auto& object : m_previewObjects)
            m_context->Remove(object, false);
    m_previewObjects.clear();
    if (m_context.IsNull())
        return;

    // A large preview (a long text) shows its plain line work as one
    // presentation: one per entity would make it trail the cursor.
    const bool grouped = entities.size() > kGroupedPreviewSize;
    // The handle stays null for a small preview, and the tests on it below then send every entity
    // to a presentation of its own.
    Handle(canvas::PreviewSegments) segments = grouped ? new canvas::PreviewSegments() : nullptr;
    for (const geom::Entity& entity : entities) {
        const std::string& name = canvas::entityPlane(entity);
        const geom::Entity placed =
            !modelCoordinates && canvas::isPlaneLocal(name) ? canvas::entityTo3D(entity, plane, depth) : entity;
        Quantity_Color look(color);
        double width = 1.5;
        // These three plane names mark axes, which keep their own colour and a heavier line
        // whatever colour the tool asks for.
        if (name == "X_Gizmo" || name == "Y_Gizmo" || name == "Z_Gizmo") {
            look = Quantity_Color(name == "X_Gizmo"   ? Quantity_NOC_RED
                                  : name == "Y_Gizmo" ? Quantity_NOC_GREEN
                                                      : Quantity_NOC_BLUE1);
            width = 2.5;
        }
        const auto* dimension = std::get_if<geom::Dimension>(&placed);
        if (dimension)
            width = dimension->lineThickness;
        // The group is drawn in one colour and one width, so dimensions and the 2.5 wide axes stay
        // out of it. An entity that the group does not accept falls through and gets its own
        // presentation.
        if (segments && !dimension && width == 1.5 && segments->add(placed))
            continue;
        const opencascade::handle<AIS_InteractiveObject> object = canvas::createAISObject(placed);
        if (!object.IsNull()) {
            canvas::setAISObjectAspects(object, look, lineType, width);
            displayUnselectable(object);
            m_previewObjects.push_back(object);
        }
        if (dimension && dimension->dimType != geom::ImportedText && finitePoint(dimension->textPosition)) {
            const opencascade::handle<AIS_TextLabel> label =
                makeDimensionLabel(*dimension, canvas::dimensionLabelText(*dimension, true),
                                   Quantity_Color(Quantity_NOC_GREEN), m_view);
            displayUnselectable(label);
            m_previewObjects.push_back(label);
        }
    }
    // Displayed only now, when all its segments have been collected.
    if (segments && !segments->isEmpty()) {
        canvas::setAISObjectAspects(segments, Quantity_Color(color), lineType, 1.5);
        displayUnselectable(segments);
        m_previewObjects.push_back(segments);
    }
}

// Shows the entities at once and also keeps them, because the next refresh with an active tool
// redraws the preview and would otherwise put the tool's own in their place.
void CanvasWidget::setDraftingPreview(const std::vector<geom::Entity>& entities)
{
    m_draftingPreview = entities;
    try {
        updatePreviewAIS(m_draftingPreview, m_activeDrawingPlane, m_drawingDepth, Quantity_NOC_CYAN,
                         Aspect_TOL_SOLID);
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string("Preview display failed: ") + e.GetMessageString());
    }
    update();
}

void CanvasWidget::clearDraftingPreview()
{
    m_draftingPreview.clear();
    // The refresh below touches the preview only when a tool is active, so the objects are removed
    // here first. With a tool, the refresh then brings back the tool's own preview.
    updatePreviewAIS({}, m_activeDrawingPlane, m_drawingDepth, Quantity_NOC_GREEN, Aspect_TOL_SOLID);
    triggerUpdate();
}

// Leaves the display cache as it is, so the entities come back only with a refresh that finds
// changed geometry or the stale flag set, or with a direct rebuild.
void CanvasWidget::clear2DAISVisuals()
{
    removeEntityPresentations();
}

QPainterPath CanvasWidget::printableEntityPath(const geom::Entity& entity, const QString& planeName) const
{
    return canvas::printableEntityPath(entity, planeName);
}

// Returns a null handle when the entity has no presentation. A handle obtained here stops being
// the current one as soon as the entity is rebuilt.
opencascade::handle<AIS_InteractiveObject> CanvasWidget::entityPresentation(std::size_t index) const
{
    auto it = m_aisEntities.find(index);
    return it == m_aisEntities.end() ? opencascade::handle<AIS_InteractiveObject>() : it->second;
}

// Null for anything but a dimension, and also for imported text, a dimension on a hidden level or
// one without a finite text position, since none of these is given a label.
opencascade::handle<AIS_InteractiveObject> CanvasWidget::dimensionLabel(std::size_t index) const
{
    auto it = m_aisTextLabels.find(index);
    return it == m_aisTextLabels.end() ? opencascade::handle<AIS_InteractiveObject>() : it->second;
}

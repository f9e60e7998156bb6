/*
 * Draws the start and end arrows of a chain of entities as loose, unpickable edges in the 3D view.
 * A refresh reduces the ordered chain indices to two ends, turns them into one arrow record and
 * hands that to the list version, which does all the drawing. Each redraw first removes the edges
 * of the last one, so the object list must name every edge on display.
 */
#include "canvas/canvaswidget.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <TopoDS_Edge.hxx>
#include <Standard_Failure.hxx>

#include "canvas/chainingarrows.h"
#include "canvas/entitypresentation.h"
#include "services/logger.h"

void CanvasWidget::updateChainingArrowsList(const std::vector<ChainingArrowInfo>& arrows)
{
    m_chainingArrows = arrows;
    // The records are stored before this test, so they are kept even when there is no context to
    // draw in.
    if (m_context.IsNull())
        return;
    // The false argument holds back the redraw; the viewer is updated once at the end, after old
    // and new edges have been exchanged.
    for (const auto& object : m_chainingArrowObjects)
        m_context->Remove(object, false);
    m_chainingArrowObjects.clear();

    const auto draw = [this](const geom::Point& point, const geom::Point& direction, const Quantity_Color& color,
                             double width, double factor) {
        const std::optional<canvas::ArrowGlyph> glyph =
            canvas::arrowGlyph(point, direction, factor, m_activeDrawingPlane);
        if (!glyph)
            return;
        for (const auto& [a, b] : glyph->edges) {
            const gp_Pnt p(a.x, a.y, a.z), q(b.x, b.y, b.z);
            // An edge cannot be built between coincident points, and asking the builder for it
            // would throw and end the drawing of all remaining arrows.
            if (p.Distance(q) <= 1e-7)
                continue;
            const opencascade::handle<AIS_Shape> edge = new AIS_Shape(BRepBuilderAPI_MakeEdge(p, q).Edge());
            canvas::setAISObjectAspects(edge, color, Aspect_TOL_SOLID, width);
            m_context->Display(edge, false);
            // Arrows are only markers: left active, they could be picked in place of the geometry
            // under them.
            m_context->Deactivate(edge);
            m_chainingArrowObjects.push_back(edge);
        }
    };
    try {
        for (const ChainingArrowInfo& info : arrows) {
            const geom::Point& d = info.startDirection;
            // A start direction of no length skips the whole record, its end arrow included.
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 0.0001)
                continue;
            const Quantity_Color color = info.highlighted ? Quantity_Color(0.0, 1.0, 0.0, Quantity_TOC_RGB)
                                                          : Quantity_Color(0.1, 0.75, 0.25, Quantity_TOC_RGB);
            const double width = info.highlighted ? 6.0 : 4.0;
            // For a scale of 2, a highlighted arrow gets factor 2 and a plain one 1.7.
            const double factor = (info.highlighted ? 1.0 : 0.85) * info.scale;
            draw(info.startPoint, info.startDirection, color, width, factor);
            const geom::Point& e = info.endDirection;
            if (info.showEndArrow && std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z) > 0.0001)
                draw(info.endPoint, info.endDirection, Quantity_Color(1.0, 0.0, 0.0, Quantity_TOC_RGB), width,
                     factor);
        }
    } catch (const Standard_Failure& e) {
        // Edges drawn before the failure are already in the object list, so the next update or
        // clear still removes them.
        vortak::core::Logger::instance().error(std::string("Chaining arrows failed: ") + e.GetMessageString());
    }
    m_context->UpdateCurrentViewer();
}

void CanvasWidget::updateChainingArrows(bool showEndArrow, const geom::Point& startPoint,
                                        const geom::Point& startDirection, const geom::Point& endPoint,
                                        const geom::Point& endDirection)
{
    // Without a start direction there is nothing to point along, so arrows left from an earlier
    // chain are taken away.
    if (std::abs(startDirection.x) < 1e-6 && std::abs(startDirection.y) < 1e-6 && std::abs(startDirection.z) < 1e-6) {
        clearChainingArrows();
        return;
    }
    ChainingArrowInfo info;
    info.showEndArrow = showEndArrow;
    info.startPoint = startPoint;
    info.startDirection = startDirection;
    info.endPoint = endPoint;
    info.endDirection = endDirection;
    updateChainingArrowsList({info});
}

void CanvasWidget::clearChainingArrows()
{
    m_chainingArrows.clear();
    if (m_context.IsNull())
        return;
    for (const auto& object : m_chainingArrowObjects)
        m_context->Remove(object, false);
    m_chainingArrowObjects.clear();
    m_context->UpdateCurrentViewer();
}

void CanvasWidget::refreshChainingArrows()
{
    const std::vector<geom::Entity>& entities = getEntities();
    std::vector<int> valid;
    // Indices can outlive the entities they named. Dropping those out of range keeps the order of
    // the rest, so front and back below are still the chain's ends; for a single entity both are
    // the same one.
    for (int index : m_orderedChainIndices)
        if (index >= 0 && index < static_cast<int>(entities.size()))
            valid.push_back(index);
    if (valid.empty()) {
        clearChainingArrows();
        return;
    }
    const canvas::ChainEnds ends = canvas::chainEnds(entities[valid.front()], entities[valid.back()]);
    updateChainingArrows(ends.open, ends.startPoint, ends.startDirection, ends.endPoint, ends.endDirection);
}

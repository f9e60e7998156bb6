/*
 * Collects line work as a flat list of segment ends and hands it to the viewer as a single
 * primitive array. Callers fill the object through add before it is displayed; Compute then turns
 * whatever has been gathered into one group.
 */
#include "canvas/previewsegments.h"

#include <cmath>

#include <Graphic3d_ArrayOfSegments.hxx>
#include <Graphic3d_Group.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Prs3d_Presentation.hxx>

namespace canvas {

namespace {

// Enough for the small Bezier pieces of outline letters.
constexpr int kSplineSegments = 12;

bool finitePoint(const geom::Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

bool PreviewSegments::add(const geom::Entity& entity)
{
    if (const auto* line = std::get_if<geom::Line>(&entity)) {
        // Both ends are checked before either is stored, so a refused line cannot leave a lone
        // point that would shift every later pair.
        if (!finitePoint(line->start) || !finitePoint(line->end))
            return false;
        m_points.emplace_back(line->start.x, line->start.y, line->start.z);
        m_points.emplace_back(line->end.x, line->end.y, line->end.z);
        return true;
    }
    const auto* spline = std::get_if<geom::Spline>(&entity);
    if (!spline || spline->controlPoints.size() < 2)
        return false;
    for (const geom::Point& p : spline->controlPoints)
        if (!finitePoint(p))
            return false;
    const std::vector<geom::Point> samples = geom::samplePoints3D(entity, kSplineSegments);
    if (samples.size() < 2)
        return false;
    // Inner samples are stored twice, as the end of one segment and the start of the next: 13
    // samples give 12 segments and 24 points.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        m_points.emplace_back(samples[i - 1].x, samples[i - 1].y, samples[i - 1].z);
        m_points.emplace_back(samples[i].x, samples[i].y, samples[i].z);
    }
    return true;
}

void PreviewSegments::Compute(const Handle(PrsMgr_PresentationManager)&, const Handle(Prs3d_Presentation)& presentation,
                              const Standard_Integer)
{
    if (m_points.empty())
        return;
    // The array's size is fixed here, so it must equal the number of vertices added below.
    const Handle(Graphic3d_ArrayOfSegments) segments =
        new Graphic3d_ArrayOfSegments(static_cast<Standard_Integer>(m_points.size()));
    for (const gp_Pnt& p : m_points)
        segments->AddVertex(p);
    const Handle(Graphic3d_Group) group = presentation->NewGroup();
    group->SetGroupPrimitivesAspect(myDrawer->LineAspect()->Aspect());
    group->AddPrimitiveArray(segments);
}

// The base class requires an override; with no sensitive entity registered, there is nothing to
// pick.
void PreviewSegments::ComputeSelection(const Handle(SelectMgr_Selection)&, const Standard_Integer) {}

} // namespace canvas

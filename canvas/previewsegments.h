#pragma once

#include <vector>

#include <AIS_InteractiveObject.hxx>
#include <gp_Pnt.hxx>

#include "geometry/geometry.h"

namespace canvas {

// Line work of many model-space lines and splines as one presentation of
// plain segments, built without topology: a long text's preview is redrawn
// on every pointer move. Drawn with the drawer's line aspect; never picked.
class PreviewSegments : public AIS_InteractiveObject {
    DEFINE_STANDARD_RTTI_INLINE(PreviewSegments, AIS_InteractiveObject)
public:
    // Adds a line or a spline (sampled); false for any other kind or for
    // non-finite points, which the caller shows another way.
    bool add(const geom::Entity& entity);
    bool isEmpty() const { return m_points.empty(); }
    std::size_t segmentCount() const { return m_points.size() / 2; }

private:
    void Compute(const Handle(PrsMgr_PresentationManager)& manager, const Handle(Prs3d_Presentation)& presentation,
                 const Standard_Integer mode) override;
    void ComputeSelection(const Handle(SelectMgr_Selection)& selection, const Standard_Integer mode) override;

    // Segment ends, two per segment.
    std::vector<gp_Pnt> m_points;
};

} // namespace canvas

/*
 * Sets how a solid body is drawn, hovered and selected, by changing the drawer of its AIS_Shape
 * and giving the shape two highlight drawers. Both are linked to the shape's own drawer, so they
 * follow it wherever they set nothing themselves.
 */
#include "geometry/presentation/solidpresentation.h"

#include <Aspect_TypeOfLine.hxx>
#include <GeomAbs_Shape.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_IsoAspect.hxx>
#include <Quantity_Color.hxx>
#include <Quantity_NameOfColor.hxx>

namespace geom {

namespace {

opencascade::handle<Prs3d_Drawer> highlightDrawer(const opencascade::handle<Prs3d_Drawer>& link,
                                                  const Quantity_Color& color, float transparency)
{
    opencascade::handle<Prs3d_Drawer> d = new Prs3d_Drawer();
    d->SetLink(link);
    d->SetDisplayMode(1);
    d->SetColor(color);
    d->SetTransparency(transparency);
    return d;
}

} // namespace

void configureSolidPresentation(const opencascade::handle<AIS_Shape>& shape)
{
    if (shape.IsNull())
        return;
    const opencascade::handle<Prs3d_Drawer>& drawer = shape->Attributes();
    // Smooth joints between faces are not drawn as face boundaries.
    drawer->SetFaceBoundaryUpperContinuity(GeomAbs_C0);
    // An isoline count of 0 draws none in that direction; U and V each need their own aspect.
    drawer->SetUIsoAspect(new Prs3d_IsoAspect(Quantity_NOC_BLACK, Aspect_TOL_SOLID, 1.0, 0));
    drawer->SetVIsoAspect(new Prs3d_IsoAspect(Quantity_NOC_BLACK, Aspect_TOL_SOLID, 1.0, 0));
    drawer->SetIsoOnTriangulation(false);

    // The hover colour is mostly transparent, so the body stays visible through it; the selection
    // colour below is opaque.
    shape->SetDynamicHilightAttributes(
        highlightDrawer(drawer, Quantity_Color(0.40, 0.42, 0.45, Quantity_TOC_RGB), 0.75f));
    shape->SetHilightAttributes(
        highlightDrawer(drawer, Quantity_Color(static_cast<Quantity_NameOfColor>(61)), 0.0f));
}

} // namespace geom

/*
 * Turns pixels into points on the active drawing plane and derives the view scale from them. The
 * plane is a normal along one world axis, picked by name, plus m_drawingDepth as the signed
 * distance from the origin. The scale is measured by cutting two eye rays with that plane, and the
 * zoom is its reciprocal, so both follow the chosen plane.
 */
#include "canvas/canvaswidget.h"

#include <cmath>

namespace {

gp_Dir planeNormal(const QString& plane)
{
    if (plane == QLatin1String("Right") || plane == QLatin1String("Left"))
        return gp_Dir(1, 0, 0);
    if (plane == QLatin1String("Front") || plane == QLatin1String("Back"))
        return gp_Dir(0, 1, 0);
    return gp_Dir(0, 0, 1);
}

} // namespace

void CanvasWidget::setActiveDrawingPlane(const QString& name)
{
    m_activeDrawingPlane = name;
    m_coordinatePlane.clear();
    emit activeDrawingPlaneChanged(name);
    update();
}

void CanvasWidget::setConstructionDepth(double depth)
{
    if (depth == m_constructionDepth)
        return;
    m_constructionDepth = depth;
    m_drawingDepth = depth;
    emit constructionDepthChanged(depth);
    triggerUpdate();
}

gp_Pnt CanvasWidget::intersectRayWithActivePlane(double x, double y) const
{
    const ViewProjection* projection = viewProjection();
    if (!projection)
        return gp_Pnt(0, 0, 0);
    gp_Pnt eye;
    gp_Dir direction;
    projection->convertWithProj(static_cast<int>(x), static_cast<int>(y), eye, direction);
    const gp_Dir n = planeNormal(m_activeDrawingPlane);
    const gp_XYZ q = n.XYZ() * m_drawingDepth;
    const gp_XYZ p = eye.XYZ();
    const double s = direction.XYZ().Dot(n.XYZ());
    // For normal (0, 0, 1), depth 5, an eye at z = 100 and direction (0, 0, -1), s is -1 and t =
    // (5 - 100) / -1 = 95, which lands on z = 5.
    if (std::abs(s) >= 1e-6) {
        const double t = (q - p).Dot(n.XYZ()) / s;
        return gp_Pnt(p + direction.XYZ() * t);
    }
    // Parallel to the plane: the eye point dropped onto it.
    return gp_Pnt(p - n.XYZ() * (p - q).Dot(n.XYZ()));
}

double CanvasWidget::getWorldUnitsPerPixel() const
{
    if (!viewProjection())
        return 1.0;
    return intersectRayWithActivePlane(0, 0).Distance(intersectRayWithActivePlane(100, 0)) / 100.0;
}

float CanvasWidget::getZoom() const
{
    const double unitsPerPixel = getWorldUnitsPerPixel();
    // Both rays can meet in one point, which gives a distance of 0 and no usable reciprocal.
    if (unitsPerPixel < 1e-12)
        return 1.0f;
    return static_cast<float>(1.0 / unitsPerPixel);
}

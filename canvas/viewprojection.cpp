/*
 * Implements the two projections behind ViewProjection: one reads a live V3d_View and its camera,
 * the other works from fixed axes and a fixed scale. Both turn a pixel into a pick ray and a model
 * point into a pixel. The view-based one relies on updateWindowSize being called after a resize,
 * since convert uses the stored width and height.
 */
#include "canvas/viewprojection.h"

#include <cmath>

#include <V3d_View.hxx>
#include <Aspect_Window.hxx>
#include <Graphic3d_Camera.hxx>

ViewProjection::~ViewProjection() = default;

V3dViewProjection::V3dViewProjection(const opencascade::handle<V3d_View>& view) : view(view)
{
    updateWindowSize();
}

void V3dViewProjection::updateWindowSize()
{
    // Zeroed first, so a missing view or window leaves a size of 0 by 0 rather than an old one.
    width = height = 0;
    if (view.IsNull() || view->Window().IsNull())
        return;
    Standard_Integer w = 0, h = 0;
    view->Window()->Size(w, h);
    width = w;
    height = h;
}

V3dViewProjection::~V3dViewProjection() = default;

void V3dViewProjection::convertWithProj(int x, int y, gp_Pnt& eye, gp_Dir& direction) const
{
    Standard_Real ex = 0, ey = 0, ez = 0, dx = 0, dy = 0, dz = 1;
    view->ConvertWithProj(x, y, ex, ey, ez, dx, dy, dz);
    eye.SetCoord(ex, ey, ez);
    // gp_Dir cannot normalise a zero vector and raises, so in that case the caller's direction is
    // left as it was.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 1e-12)
        direction.SetCoord(dx, dy, dz);
}

void V3dViewProjection::convert(const gp_Pnt& point, int& x, int& y) const
{
    const opencascade::handle<Graphic3d_Camera>& camera = view->Camera();
    // The camera's state changes when the camera does, so the matrix product is reused for all
    // points projected in between.
    if (!matrixValid || camera->WorldViewProjState() != matrixState) {
        matrix = camera->ProjectionMatrix() * camera->OrientationMatrix();
        matrixState = camera->WorldViewProjState();
        matrixValid = true;
    }
    const Graphic3d_Vec4d clip = matrix * Graphic3d_Vec4d(point.X(), point.Y(), point.Z(), 1.0);
    const double w = clip.w() != 0.0 ? clip.w() : 1.0;
    // Clip coordinates from -1 to 1 are spread over the window, with y flipped. In an 800 by 600
    // window the clip origin gives x = 400 and y = 600 - 1 - 300 = 299.
    x = static_cast<int>((clip.x() / w + 1.0) * 0.5 * width);
    y = static_cast<int>(height - 1 - (clip.y() / w + 1.0) * 0.5 * height);
}

double V3dViewProjection::scale() const
{
    return view->Scale();
}

int V3dViewProjection::heightPixels() const
{
    return height;
}

FixedProjection::FixedProjection(double pixelsPerMm, int width, int height)
    : pixelsPerMm(pixelsPerMm), width(width), height(height)
{
}

void FixedProjection::setAxes(const gp_Dir& direction, const gp_Dir& screenRight, const gp_Dir& screenUp)
{
    look = direction;
    right = screenRight;
    up = screenUp;
}

void FixedProjection::convertWithProj(int x, int y, gp_Pnt& eye, gp_Dir& direction) const
{
    // The inverse of convert: at 2 pixels per mm and a width of 800, x = 500 gives u = 50, and
    // convert turns 50 back into 400 + 100.
    const double u = (x - width / 2.0) / pixelsPerMm;
    const double v = (height / 2.0 - y) / pixelsPerMm;
    // The eye sits well in front of the model along the look direction.
    const double back = 10000.0;
    eye.SetCoord(u * right.X() + v * up.X() - back * look.X(), u * right.Y() + v * up.Y() - back * look.Y(),
                 u * right.Z() + v * up.Z() - back * look.Z());
    direction = look;
}

void FixedProjection::convert(const gp_Pnt& point, int& x, int& y) const
{
    const gp_XYZ p = point.XYZ();
    const double u = p.Dot(right.XYZ());
    const double v = p.Dot(up.XYZ());
    x = static_cast<int>(std::lround(width / 2.0 + u * pixelsPerMm));
    y = static_cast<int>(std::lround(height / 2.0 - v * pixelsPerMm));
}

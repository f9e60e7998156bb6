#pragma once

#include <Graphic3d_Mat4d.hxx>
#include <Graphic3d_WorldViewProjState.hxx>
#include <Standard_Handle.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

class V3d_View;

// The view math of the canvas: pick rays, projection to pixels and the view
// scale, in device pixels with y down. The canvas uses its 3D view through
// this; tests and benchmarks install a fixed projection so that the ray,
// scale and screen-space work run without a view.
class ViewProjection {
public:
    virtual ~ViewProjection();

    // Eye point and unit direction of the pick ray through pixel (x, y).
    virtual void convertWithProj(int x, int y, gp_Pnt& eye, gp_Dir& direction) const = 0;
    // Pixel of a model point.
    virtual void convert(const gp_Pnt& point, int& x, int& y) const = 0;
    // The view's zoom factor (larger is nearer).
    virtual double scale() const = 0;
    virtual int heightPixels() const = 0;
};

// Over the canvas's V3d_View. The window size is kept here: asking the X
// window for it costs a server round trip, far too slow for the thousands
// of projections of one pointer move. The canvas refreshes it on resizes.
class V3dViewProjection : public ViewProjection {
public:
    explicit V3dViewProjection(const opencascade::handle<V3d_View>& view);
    ~V3dViewProjection() override;

    void updateWindowSize();
    void convertWithProj(int x, int y, gp_Pnt& eye, gp_Dir& direction) const override;
    // The pixel V3d_View::Convert gives, from the camera and the kept size.
    void convert(const gp_Pnt& point, int& x, int& y) const override;
    double scale() const override;
    int heightPixels() const override;

private:
    opencascade::handle<V3d_View> view;
    int width = 0;
    int height = 0;
    // The camera's world-to-clip matrix, rebuilt when its state moves on.
    mutable Graphic3d_Mat4d matrix;
    mutable Graphic3d_WorldViewProjState matrixState;
    mutable bool matrixValid = false;
};

// A fixed orthographic projection: looks along `direction` (down the Z axis
// by default); the model origin shows at (originX, originY) and one
// millimetre spans pixelsPerMm pixels, which is also the scale.
class FixedProjection : public ViewProjection {
public:
    FixedProjection(double pixelsPerMm, int width, int height);

    void setPixelsPerMm(double value) { pixelsPerMm = value; }
    // Look direction and the screen's right and up axes (unit, orthogonal).
    void setAxes(const gp_Dir& direction, const gp_Dir& right, const gp_Dir& up);

    void convertWithProj(int x, int y, gp_Pnt& eye, gp_Dir& direction) const override;
    void convert(const gp_Pnt& point, int& x, int& y) const override;
    double scale() const override { return pixelsPerMm; }
    int heightPixels() const override { return height; }

private:
    double pixelsPerMm;
    int width;
    int height;
    gp_Dir look{0.0, 0.0, -1.0};
    gp_Dir right{1.0, 0.0, 0.0};
    gp_Dir up{0.0, 1.0, 0.0};
};

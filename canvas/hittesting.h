#pragma once

#include <vector>

#include <QPoint>
#include <QRect>
#include <QString>

#include "canvas/viewprojection.h"
#include "geometry/geometry.h"

// Screen-space measures of the drawing, on model points projected through a
// view projection (device pixels) and divided by the device pixel ratio into
// logical widget pixels. Pure: nothing is cached, every call projects afresh.
namespace canvas {

// Logical widget pixel of a model point, truncated toward zero.
QPoint projectToWidget(const ViewProjection& projection, double ratio, const geom::Point& point);

// The model points whose polyline stands for a circle (37, closing the loop),
// an arc (one segment per 10 degrees, never fewer than 12), a spline or an
// ellipse (65); empty for the other kinds.
std::vector<geom::Point> screenSamplePoints(const geom::Entity& entity);

// Smallest logical-pixel distance from `widgetPoint` to the entity's
// projected geometry; dimensions are measured per kind on their line work.
double entityScreenDistance(const ViewProjection& projection, double ratio, const geom::Entity& entity,
                            const QPoint& widgetPoint);

// The text the label box is sized for, and the box around the label anchor.
QString dimensionHitText(const geom::Dimension& dimension);
QRect dimensionLabelBox(const geom::Dimension& dimension, const QPoint& anchor, double ratio);
bool dimensionLabelHit(const ViewProjection& projection, double ratio, const geom::Dimension& dimension,
                       const QPoint& widgetPoint);
bool dimensionDoglegHit(const ViewProjection& projection, double ratio, const geom::Dimension& dimension,
                        const QPoint& widgetPoint);

// Whether the entity's key points lie in the rectangle (logical pixels,
// edges included): both ends of lines and dimensions, the centre of circles
// and arcs, any of 31 samples of splines and ellipses.
bool entityInsideBox(const ViewProjection& projection, double ratio, const geom::Entity& entity, int left,
                     int top, int right, int bottom);

// The rubber band in the view's bottom-up device frame.
struct BandRect {
    int left = 0;
    int bottom = 0;
    int right = 0;
    int top = 0;
};
BandRect rubberBandRect(int x1, int y1, int x2, int y2, double ratio, int widgetHeight);

// Snap radius in device pixels for a radius in logical pixels.
double snapTolerance(double radius, double ratio);

} // namespace canvas

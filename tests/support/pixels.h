#pragma once

// Pixel checks of screenshots and painted images.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdlib>

namespace pixels {

// Every channel within `tolerance` of (r, g, b).
inline bool near(QRgb pixel, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

// Pixels of the colour inside a rectangle of the image.
inline int count(const QImage& image, const QRect& rect, int r, int g, int b, int tolerance)
{
    int n = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += near(image.pixel(x, y), r, g, b, tolerance) ? 1 : 0;
    return n;
}

// Whether a pixel darker than grey `below` lies within `radius` of `at`.
inline bool darkNear(const QImage& image, const QPoint& at, int radius, int below = 128)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && qGray(image.pixel(p)) < below)
                return true;
        }
    return false;
}

} // namespace pixels

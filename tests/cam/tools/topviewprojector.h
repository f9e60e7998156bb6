#pragma once

// The top view of the chain picking tests: 1 px = 1 mm, y up on the model
// and down on the screen, the model origin at widget pixel (200, 200). It
// measures with the canvas's own hit testing.

#include <cmath>
#include <optional>

#include <QPoint>

#include "cam/tools/chainpicking.h"
#include "canvas/hittesting.h"
#include "canvas/viewprojection.h"

namespace chaintest {

class TopViewProjector : public cam::ChainProjector {
public:
    double entityScreenDistance(const geom::Entity& entity, const QPoint& widgetPoint) const override
    {
        return canvas::entityScreenDistance(view, 1.0, entity, widgetPoint);
    }
    std::optional<QPoint> projectToWidget(const geom::Point& point) const override
    {
        return canvas::projectToWidget(view, 1.0, point);
    }

    static QPoint pixel(double x, double y)
    {
        return QPoint(static_cast<int>(std::lround(200 + x)), static_cast<int>(std::lround(200 - y)));
    }

private:
    FixedProjection view{1.0, 400, 400};
};

} // namespace chaintest

/*
 * Walks a painter path with a running pen position and emits a line or a spline for each drawn
 * piece; moves only set the pen.
 */
#include "tools/sketch/lettering/textentities.h"

#include <cmath>

namespace lettering {

std::vector<geom::Entity> toEntities(const QPainterPath& path)
{
    std::vector<geom::Entity> entities;
    geom::Point current(0.0, 0.0, 0.0);
    const int count = path.elementCount();
    // Entities are large: one allocation instead of a copy at every growth.
    entities.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const geom::Point p(e.x, e.y, 0.0);
        if (e.isMoveTo()) {
            current = p;
        } else if (e.isLineTo()) {
            if (std::hypot(p.x - current.x, p.y - current.y) > 1e-9)
                entities.push_back(geom::Line(current, p));
            // The pen moves even when the piece was too short to keep.
            current = p;
        } else if (e.isCurveTo() && i + 2 < count) {
            // A cubic takes three consecutive elements: first control point, second control point,
            // end. The index therefore advances by two more below.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            geom::Spline s;
            s.controlPoints = {current, p, geom::Point(c2.x, c2.y, 0.0),
                               geom::Point(end.x, end.y, 0.0)};
            // Four poles of degree 3 need 4 + 3 + 1 = 8 knots, here two of multiplicity 4, which
            // makes the curve start and end on its outer poles.
            s.knots = {0.0, 1.0};
            s.multiplicities = {4, 4};
            s.degree = 3;
            current = s.controlPoints.back();
            entities.push_back(std::move(s));
            i += 2;
        }
    }
    return entities;
}

} // namespace lettering

/*
 * Turns an entity into a painter path by walking the edges of the shape the canvas would display
 * and projecting points of each edge into the plane's 2D frame. Points are drawn directly, without
 * building a shape.
 */
#include "canvas/printablepath.h"

#include <cmath>

#include <AIS_Shape.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "canvas/entitypresentation.h"

namespace canvas {

QPainterPath printableEntityPath(const geom::Entity& entity, const QString& plane)
{
    QPainterPath path;
    const std::string planeName = plane.toStdString();
    if (const auto* point = std::get_if<geom::Point>(&entity)) {
        const geom::Point p = geom::to2D(*point, planeName);
        if (std::isfinite(p.x) && std::isfinite(p.y))
            path.addEllipse(QPointF(p.x, p.y), 0.7, 0.7);
        return path;
    }
    const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(createAISObject(entity));
    if (shape.IsNull())
        return path;
    for (TopExp_Explorer it(shape->Shape(), TopAbs_EDGE); it.More(); it.Next()) {
        try {
            const BRepAdaptor_Curve curve(TopoDS::Edge(it.Current()));
            const double first = curve.FirstParameter();
            const double last = curve.LastParameter();
            // An empty or reversed parameter range is passed over, as it has no length to draw.
            if (!std::isfinite(first) || !std::isfinite(last) || !(last > first))
                continue;
            const int steps = curve.GetType() == GeomAbs_Line ? 1 : 96;
            // The loop includes both ends, so a straight edge yields 2 points and a curve 97.
            for (int i = 0; i <= steps; ++i) {
                const gp_Pnt p = curve.Value(first + i * (last - first) / steps);
                const geom::Point q = geom::to2D(geom::Point(p.X(), p.Y(), p.Z()), planeName);
                if (i == 0)
                    path.moveTo(q.x, q.y);
                else
                    path.lineTo(q.x, q.y);
            }
        } catch (const Standard_Failure&) {
            // One failing edge does not end the path: what it had already added stays, and the
            // next edge starts its own subpath.
            continue;
        }
    }
    return path;
}

} // namespace canvas

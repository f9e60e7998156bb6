/*
 * Finds the closed drawing chain under the mouse by measuring distances on the screen rather than
 * in the model. Picking keeps the canvas strokes that can be sampled, gives up early when none is
 * near the mouse, then joins them into chains and gives the pick to the chain that owns the
 * nearest element. Only then is that chain tested for being closed. Nothing is remembered between
 * calls.
 */
#include "cam/tools/machiningboundary.h"

#include <cmath>
#include <exception>
#include <limits>

#include <gp_Pnt.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "geometry/strokes.h"

namespace cam {

namespace {

constexpr double kPickPixels = 12.0;
constexpr double kCandidateTolerance = 0.01;
constexpr double kDistanceTolerance = 0.05;

} // namespace

double machiningBoundaryScreenDistance(const CanvasWidget* canvas, const geom::Entity& entity, const QPoint& mouse)
{
    // Infinity fails the pixel limit in the picking below, so an entity that cannot be measured is
    // never chosen.
    const double infinity = std::numeric_limits<double>::infinity();
    const ViewProjection* projection = canvas ? canvas->viewProjection() : nullptr;
    if (!projection)
        return infinity;
    const std::vector<geom::Point> samples = geom::strokePoints(entity, kDistanceTolerance);
    if (samples.size() < 2)
        return infinity;
    // The projected points are divided by this ratio to match the mouse's logical pixels: at a
    // ratio of 2, a projected x of 300 becomes 150.
    const double ratio = canvas->devicePixelRatioF() > 0 ? canvas->devicePixelRatioF() : 1.0;
    const double mx = mouse.x(), my = mouse.y();
    double best = infinity;
    double qx = 0, qy = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        int px = 0, py = 0;
        projection->convert(gp_Pnt(samples[i].x, samples[i].y, samples[i].z), px, py);
        const double x = px / ratio, y = py / ratio;
        if (i > 0) {
            const double dx = x - qx, dy = y - qy;
            const double length2 = dx * dx + dy * dy;
            // t is the mouse's foot on the segment, held to its ends. From (0,0) to (10,0) with
            // the mouse at (13,4), t is 1.3, cut to 1, and the distance is 5. A segment of zero
            // length is measured as a point.
            double t = length2 > 0 ? ((mx - qx) * dx + (my - qy) * dy) / length2 : 0.0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            best = std::min(best, std::hypot(mx - (qx + t * dx), my - (qy + t * dy)));
        }
        qx = x;
        qy = y;
    }
    return best;
}

bool pickMachiningBoundary(CanvasWidget* canvas, const QPoint& mouse, geom::GeometryChain& chain,
                           QString& message)
{
    if (!canvas) {
        message = QStringLiteral("Drawing is unavailable.");
        return false;
    }
    std::vector<geom::Entity> candidates;
    for (const geom::Entity& entity : canvas->getEntities()) {
        if (!geom::isStroke(entity))
            continue;
        // A trial run whose points are dropped. The distance loop below has no handler, so a
        // stroke that throws here would otherwise end the whole pick.
        try {
            geom::strokePoints(entity, kCandidateTolerance);
        } catch (const std::exception&) {
            continue;
        }
        candidates.push_back(entity);
    }
    if (candidates.empty()) {
        message = QStringLiteral("Draw a closed 2D boundary first.");
        return false;
    }
    const QString offLine = QStringLiteral("Click directly on a 2D boundary line.");
    double nearest = std::numeric_limits<double>::infinity();
    for (const geom::Entity& entity : candidates)
        nearest = std::min(nearest, machiningBoundaryScreenDistance(canvas, entity, mouse));
    // Tested before chains are built, so a mouse moving over empty canvas does not pay for the
    // joining.
    if (!(nearest <= kPickPixels)) {
        message = offLine;
        return false;
    }
    std::vector<geom::GeometryChain> chains;
    try {
        chains = geom::buildStrokeChains(candidates, kCandidateTolerance);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
        return false;
    }
    int winner = -1;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < chains.size(); ++c)
        for (const geom::ChainElement& element : chains[c].elements) {
            const double distance = machiningBoundaryScreenDistance(canvas, element.entity, mouse);
            // On equal distances the earlier chain stays the winner.
            if (distance < best) {
                best = distance;
                winner = static_cast<int>(c);
            }
        }
    if (winner < 0 || best > kPickPixels) {
        message = offLine;
        return false;
    }
    if (!chains[winner].isClosed) {
        message = QStringLiteral("Boundary must be one complete closed chain. Join its open ends first.");
        return false;
    }
    chain = chains[winner];
    return true;
}

std::vector<geom::Entity> machiningBoundaryPreview(const geom::GeometryChain& chain)
{
    std::vector<geom::Entity> preview;
    preview.reserve(chain.elements.size());
    for (const geom::ChainElement& element : chain.elements) {
        geom::Entity entity = element.entity;
        // Only the copy's plane is changed; the chain keeps its own.
        std::visit([](auto& e) { e.plane = "3D"; }, entity);
        preview.push_back(std::move(entity));
    }
    return preview;
}

} // namespace cam

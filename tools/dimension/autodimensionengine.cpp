/*
 * Turns lines and arcs into dimensions in two separate passes. The first collects bounds, points,
 * arcs and chamfers into a Profile, then emits lengths, diameters, radii and chamfers from it,
 * each size once. The second filters a generated list against dimensions already drawn. Both
 * decide whether two sizes are equal by rounding them to the decimals shown, through
 * displayedKey(). Nothing is kept between calls.
 */
#include "tools/dimension/autodimensionengine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "tools/dimension/profilechamfer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double displayScale(int decimals)
{
    static const double scales[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
    // The clamp keeps the index inside the table: 9 decimals are keyed like 6, and negative counts
    // like 0.
    return scales[std::clamp(decimals, 0, 6)];
}

// Two values are one size when they would be shown alike.
std::int64_t displayedKey(double value, int decimals)
{
    // At 2 decimals, 12.344 and 12.3401 both become 1234 and count as one size, while 12.346
    // becomes 1235.
    return static_cast<std::int64_t>(std::llround(value * displayScale(decimals)));
}

struct Profile {
    // The bounds start inverted, so the first widen() sets both ends. A minX still above maxX
    // means that no line or arc was collected.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    std::vector<geom::Point> points;
    // These pointers refer into the entity vector given to collectProfile(), so that vector must
    // outlive the profile and stay unchanged.
    std::vector<const geom::Arc*> arcs;
    std::vector<const geom::Line*> chamfers;

    void widen(double x, double y)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    void widen(const geom::Point& p) { widen(p.x, p.y); }
};

Profile collectProfile(const std::vector<geom::Entity>& entities)
{
    Profile profile;
    // Built over all entities before the loop, because whether a line is a chamfer depends on its
    // neighbours, which may come later in the list.
    const drafting::ProfileChamferIndex chamfers(entities);
    for (const auto& entity : entities) {
        if (const auto* line = std::get_if<geom::Line>(&entity)) {
            profile.widen(line->start);
            profile.widen(line->end);
            profile.points.push_back(line->start);
            profile.points.push_back(line->end);
            if (chamfers.isChamfer(*line))
                profile.chamfers.push_back(line);
        } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
            const geom::Point s = arc->startPoint(), e = arc->endPoint();
            profile.widen(s);
            profile.widen(e);
            // An arc can bulge past its end points, and its extremes lie at 0, 90, 180 or 270
            // degrees when it sweeps them. A half circle of radius 5 from 0 to 180 degrees has
            // both ends at y 0, but the quarter at 90 degrees lifts maxY to 5. These extremes
            // widen the bounds only and get no length or diameter of their own.
            for (int q = 0; q < 4; ++q) {
                const double a = q * kPi / 2.0;
                if (arc->containsAngle(a))
                    profile.widen(arc->center.x + arc->radius * std::cos(a), arc->center.y + arc->radius * std::sin(a));
            }
            profile.points.push_back(s);
            profile.points.push_back(e);
            profile.arcs.push_back(arc);
        }
    }
    return profile;
}

geom::Dimension makeDimension(geom::DimensionType kind, const geom::Point& p1, const geom::Point& p2,
                              const geom::Point& text, double value, const AutoDimensionConfig& config,
                              const std::string& plane)
{
    // The last argument, the text, stays empty; the number travels in `value` together with its
    // decimal places.
    geom::Dimension d(kind, p1, p2, text, value, "");
    d.textHeight = config.textHeight;
    d.arrowSize = config.arrowSize;
    d.lineThickness = config.lineThickness;
    d.decimalPlaces = config.decimalPlaces;
    d.plane = plane;
    return d;
}

} // namespace

std::vector<geom::Dimension> AutoDimensionEngine::generateProfileDimensions(const std::vector<geom::Entity>& entities,
                                                                            const AutoDimensionConfig& config,
                                                                            const std::string& plane)
{
    std::vector<geom::Dimension> result;
    if (entities.empty())
        return result;
    const Profile profile = collectProfile(entities);
    // Happens when the input holds entities but no line or arc among them.
    if (profile.minX > profile.maxX)
        return result;

    const int decimals = config.decimalPlaces;
    const double datum = config.useLeftmostDatum ? profile.minX : config.customDatumX;
    const double axis = config.centerlineY;

    std::vector<double> xs, ys;
    {
        // The first point with a given displayed size wins and keeps its exact coordinate. Lengths
        // are keyed by signed distance, so points 5 left and 5 right of a custom datum remain two
        // lengths.
        std::set<std::int64_t> lengthKeys, diameterKeys;
        for (const auto& p : profile.points) {
            if (lengthKeys.insert(displayedKey(p.x - datum, decimals)).second)
                xs.push_back(p.x);
            // Only points above the centerline count, so a mirrored lower half adds no duplicates.
            // The key uses the doubled distance, as that is what gets shown: with the axis at 0
            // and 2 decimals, y 10.001 and 10.003 give 20.00 and 20.01 and stay separate.
            if (p.y > axis + 1e-6 && diameterKeys.insert(displayedKey(2.0 * std::abs(p.y - axis), decimals)).second)
                ys.push_back(p.y);
        }
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    result.reserve(xs.size() + ys.size() + profile.arcs.size() + profile.chamfers.size());

    if (config.horizontalLengths && xs.size() >= 2) {
        int k = 0;
        for (double x : xs) {
            if (std::abs(x - datum) < 1e-6)
                continue;
            // Each length sits one spacing above the last. With offset 15 and spacing 12 the texts
            // lie 15, 27 and 39 above the top of the profile, and as xs is sorted, the shorter
            // lengths from a leftmost datum come nearest.
            const double textY = profile.maxY + config.initialOffset + k * config.stackSpacing;
            result.push_back(makeDimension(geom::Horizontal, geom::Point(datum, profile.maxY, 0),
                                           geom::Point(x, profile.maxY, 0),
                                           geom::Point((datum + x) / 2.0, textY, 0), std::abs(x - datum), config,
                                           plane));
            // Counts only the dimensions emitted, so the skipped datum point leaves no gap in the
            // stack.
            ++k;
        }
    }

    if (config.symmetricDiameters && !ys.empty()) {
        // Indices are sorted instead of points, because the original position is still needed to
        // tell which point was collected first.
        std::vector<size_t> byY(profile.points.size());
        for (size_t i = 0; i < byY.size(); ++i)
            byY[i] = i;
        std::stable_sort(byY.begin(), byY.end(),
                         [&](size_t a, size_t b) { return profile.points[a].y < profile.points[b].y; });
        int k = 0;
        for (double y : ys) {
            // The first collected point within 1e-6 of y, found in the
            // points sorted by y rather than by a scan per diameter.
            double anchor = profile.minX;
            // One past the last index stands for "not found", in which case the anchor stays at
            // minX. Taking the smallest matching index picks the earliest collected point,
            // whatever its place in the sorted order.
            size_t first = profile.points.size();
            for (auto it = std::lower_bound(byY.begin(), byY.end(), y - 1e-6,
                                            [&](size_t i, double v) { return profile.points[i].y < v; });
                 it != byY.end() && profile.points[*it].y <= y + 1e-6; ++it) {
                if (std::abs(profile.points[*it].y - y) < 1e-6)
                    first = std::min(first, *it);
            }
            if (first < profile.points.size())
                anchor = profile.points[first].x;
            // For the profile side the text is measured from the anchor, otherwise from the outer
            // bounds. An anchor at x 40 with offset 15, spacing 12 and k 1 gives a step of 27 and
            // a text at 67.
            const double step = config.initialOffset + k * config.stackSpacing;
            double textX;
            if (config.diameterPlacement == 1)
                textX = profile.maxX + step;
            else if (config.diameterPlacement == 0)
                textX = profile.maxX >= datum ? anchor + step : anchor - step;
            else
                textX = profile.minX - step;
            // Runs from the profile point to the centerline, but the value is the full diameter: y
            // 10 over an axis at 0 shows 20.
            geom::Dimension d = makeDimension(geom::SymmetricDiameter, geom::Point(anchor, y, 0),
                                              geom::Point(anchor, axis, 0), geom::Point(textX, y, 0),
                                              2.0 * std::abs(y - axis), config, plane);
            d.isDiameterSymmetric = true;
            result.push_back(std::move(d));
            ++k;
        }
    }

    if (config.radiusCallouts) {
        std::set<std::int64_t> radii;
        int k = 0;
        for (const geom::Arc* arc : profile.arcs) {
            // Equal fillets share one callout, placed on the first arc collected with that
            // displayed radius.
            if (!radii.insert(displayedKey(arc->radius, decimals)).second)
                continue;
            const geom::Point mid = arc->middlePoint();
            const double a = std::atan2(mid.y - arc->center.y, mid.x - arc->center.x);
            const geom::Point p(arc->center.x + arc->radius * std::cos(a), arc->center.y + arc->radius * std::sin(a), 0);
            // Leader lengths cycle through 14, 20 and 26, so neighbouring callouts are less likely
            // to land on each other.
            const double length = 14.0 + 6.0 * (k % 3);
            const geom::Point knee(p.x + length * std::cos(a), p.y + length * std::sin(a), 0);
            // The text sits 12 beyond the knee, on the side away from the arc. A vertical leader,
            // where both x are equal, goes right.
            const geom::Point text(knee.x < p.x ? knee.x - 12.0 : knee.x + 12.0, knee.y, 0);
            geom::Dimension d = makeDimension(geom::RadiusCallout, p, arc->center, text, arc->radius, config, plane);
            d.leaderDogleg = knee;
            result.push_back(std::move(d));
            ++k;
        }
    }

    if (config.chamferCallouts) {
        std::set<std::pair<std::int64_t, std::int64_t>> seen;
        int k = 0;
        for (const geom::Line* line : profile.chamfers) {
            const double dx = std::abs(line->end.x - line->start.x);
            const double dy = std::abs(line->end.y - line->start.y);
            // Both extents are absolute, so the angle lies between 0 and 90 whichever way the line
            // was drawn; 2 by 2 gives 45.
            double angle = std::atan2(dy, dx) * 180.0 / kPi;
            if (!seen.insert({displayedKey(dx, decimals), displayedKey(angle, 1)}).second)
                continue;
            const geom::Point m((line->start.x + line->end.x) / 2.0, (line->start.y + line->end.y) / 2.0, 0);
            // The line direction turned by a quarter gives the leader direction. A length near
            // zero skips the division and leaves the vector as it is.
            double nx = -(line->end.y - line->start.y), ny = line->end.x - line->start.x;
            const double len = std::hypot(nx, ny);
            if (len > 1e-6) {
                nx /= len;
                ny /= len;
            }
            // Above the centerline a downward normal is reversed, so the leader rises out of the
            // part and not into it.
            if (ny < 0 && m.y > axis) {
                nx = -nx;
                ny = -ny;
            }
            const double leader = 15.0 + 6.0 * (k % 3);
            const geom::Point knee(m.x + leader * nx, m.y + leader * ny, 0);
            const geom::Point text(knee.x < m.x ? knee.x - 14.0 : knee.x + 14.0, knee.y, 0);
            // Removes rounding noise from atan2, so a true 45 degree chamfer stores exactly 45.
            // The key made earlier has one decimal and is unaffected.
            if (std::abs(angle - 45.0) < 1e-6)
                angle = 45.0;
            geom::Dimension d = makeDimension(geom::ChamferCallout, m, m, text, dx, config, plane);
            d.leaderDogleg = knee;
            d.chamferDistance = dx;
            d.chamferAngle = angle;
            result.push_back(std::move(d));
            ++k;
        }
    }
    return result;
}

// Looks each generated dimension up in a set of keys made from the existing ones. The generated
// side decides the decimals: an existing 10.004 hides a generated 10.00 shown with 2 places,
// whatever precision the existing one has. Duplicates within `generated` are not removed.
std::vector<geom::Dimension> AutoDimensionEngine::excludeExistingDimensions(const std::vector<geom::Dimension>& generated,
                                                                            const std::vector<geom::Entity>& existing)
{
    // The sizes the drawing shows, keyed once per number of decimals met in
    // `generated`: kind, value and, for lengths, both x; for chamfers the angle.
    using Key = std::tuple<int, std::int64_t, std::int64_t, std::int64_t>;
    const auto keyOf = [](const geom::Dimension& d, int decimals) {
        // The kind is part of the key, so a radius of 10 does not hide a length of 10. For radii
        // and diameters the last two slots stay 0, so one such size anywhere hides every equal
        // one.
        Key key(d.dimType, displayedKey(d.value, decimals), 0, 0);
        if (d.dimType == geom::Horizontal) {
            // Two lengths of 20 are different dimensions when they run from 0 to 20 and from 30 to
            // 50, so the positions are compared as well.
            std::get<2>(key) = displayedKey(d.p1.x, decimals);
            std::get<3>(key) = displayedKey(d.p2.x, decimals);
        } else if (d.dimType == geom::ChamferCallout) {
            std::get<2>(key) = displayedKey(d.chamferAngle, 1);
        }
        return key;
    };
    std::map<int, std::set<Key>> shownAt;
    std::vector<geom::Dimension> result;
    result.reserve(generated.size());
    for (const auto& g : generated) {
        const int decimals = g.decimalPlaces;
        auto found = shownAt.find(decimals);
        if (found == shownAt.end()) {
            // Existing dimensions are scanned once per distinct decimal count and then reused,
            // since a list generated in one run shares a single count.
            std::set<Key> keys;
            for (const auto& entity : existing) {
                if (const auto* d = std::get_if<geom::Dimension>(&entity))
                    keys.insert(keyOf(*d, decimals));
            }
            found = shownAt.emplace(decimals, std::move(keys)).first;
        }
        if (!found->second.count(keyOf(g, decimals)))
            result.push_back(g);
    }
    return result;
}

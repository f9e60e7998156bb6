/*
 * Builds the arc and line moves that lead a cutter on to and off a path, and shrinks them until
 * they keep clear of the given geometry. The safe functions feed candidates of falling size to a
 * sampled distance check and return the first that passes, or an empty list. For a closed path,
 * the start point adjustment belongs before them, because it replaces the first and last entities
 * to which the leads attach. Distances are measured in XY.
 */
#include "cam/generation2d/leadgenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kFar = 1e9;

// Sweep brought into [0, 2pi] (counter-clockwise) or [-2pi, 0] (clockwise).
double normalisedSweep(const geom::Arc& arc)
{
    double s = arc.endAngle - arc.startAngle;
    // An infinite sweep would never leave the loops below.
    if (!std::isfinite(s))
        return 0.0;
    // Adds or removes whole turns until the sign fits the direction. A counter-clockwise arc from
    // 350 to 10 degrees has a raw difference of -340 and becomes 20.
    if (arc.ccw) {
        while (s < 0.0)
            s += kTwoPi;
        while (s > kTwoPi)
            s -= kTwoPi;
    } else {
        while (s > 0.0)
            s -= kTwoPi;
        while (s < -kTwoPi)
            s += kTwoPi;
    }
    return s;
}

double arcDistance(const geom::Point& p, const geom::Arc& arc)
{
    const double q = std::hypot(p.x - arc.center.x, p.y - arc.center.y);
    // At the centre the angle has no meaning, and the whole arc is one radius away.
    if (q < 1e-6)
        return arc.radius;
    const double a = std::atan2(p.y - arc.center.y, p.x - arc.center.x);
    const double s = normalisedSweep(arc);
    // The angle from the arc start to the point, folded to the same sign as the sweep so that the
    // two can be compared directly.
    double r = a - arc.startAngle;
    bool inside = false;
    if (arc.ccw) {
        r = std::fmod(r, kTwoPi);
        if (r < 0.0)
            r += kTwoPi;
        inside = r <= s;
    } else {
        r = std::fmod(r, kTwoPi);
        if (r > 0.0)
            r -= kTwoPi;
        inside = r >= s;
    }
    // Within the swept angle the nearest arc point lies on the ray through p; outside it, one of
    // the two ends is nearest.
    if (inside)
        return std::abs(q - arc.radius);
    return std::min(p.distanceTo(arc.startPoint()), p.distanceTo(arc.endPoint()));
}

// Unit travel direction at point `at` of a line or arc; (1, 0) otherwise.
void tangentAt(const geom::Entity& entity, const geom::Point& at, double& tx, double& ty)
{
    tx = 1.0;
    ty = 0.0;
    if (const auto* line = std::get_if<geom::Line>(&entity)) {
        const double dx = line->end.x - line->start.x;
        const double dy = line->end.y - line->start.y;
        const double len = std::hypot(dx, dy);
        if (len > 1e-6) {
            tx = dx / len;
            ty = dy / len;
        }
    } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        const double rx = at.x - arc->center.x;
        const double ry = at.y - arc->center.y;
        // The tangent is the radius vector turned by a quarter turn in the direction of travel.
        const double vx = arc->ccw ? -ry : ry;
        const double vy = arc->ccw ? rx : -rx;
        const double len = std::hypot(vx, vy);
        if (len > 1e-6) {
            tx = vx / len;
            ty = vy / len;
        }
    }
}

struct LeadArc {
    geom::Point center;
    double radius = 0.0;
    bool ccw = true;
};

// The lead circle touching the path at p with tangent t, on the side's normal.
LeadArc leadCircle(const geom::Point& p, double tx, double ty, double radius,
                   const std::string& side)
{
    // Only the exact text "right" selects the right-hand normal; any other value means left.
    const double nx = side == "right" ? ty : -ty;
    const double ny = side == "right" ? -tx : tx;
    LeadArc arc;
    arc.center = geom::Point(p.x + radius * nx, p.y + radius * ny, p.z);
    arc.radius = radius;
    const double theta = std::atan2(p.y - arc.center.y, p.x - arc.center.x);
    // True when counter-clockwise motion at p agrees with the travel direction. For travel along
    // +X with the centre to the left, p sits at -90 degrees on the circle, where counter-clockwise
    // motion points along +X, so the result is true.
    arc.ccw = -std::sin(theta) * tx + std::cos(theta) * ty > 0.0;
    return arc;
}

double sweepRadians(double degrees)
{
    // A zero or negative sweep stands for the default quarter turn.
    return (degrees <= 0.001 ? 90.0 : degrees) * kPi / 180.0;
}

geom::Point onCircle(const LeadArc& arc, double angle)
{
    return geom::Point(arc.center.x + arc.radius * std::cos(angle),
                       arc.center.y + arc.radius * std::sin(angle), arc.center.z);
}

// Direction of motion along the lead circle at an angle.
void motionAt(const LeadArc& arc, double angle, double& dx, double& dy)
{
    // The derivative of the circle point by angle, negated for clockwise motion; it has unit
    // length, so callers can scale it by a line length.
    dx = arc.ccw ? -std::sin(angle) : std::sin(angle);
    dy = arc.ccw ? std::cos(angle) : -std::cos(angle);
}

bool tooClose(const geom::Point& p, const EntityList& geometry, double threshold)
{
    return minDistanceToEntities2D(p, geometry) < threshold;
}

// Runs up to eight attempts and takes the first lead that passes, so larger leads win over smaller
// ones. An empty result means that leads are off or that no size fitted, and callers must cope
// with it.
template <class Candidate>
EntityList safeLead(Candidate candidate, bool useLeads, double arcRadiusPercent,
                    double lineLengthPercent, double diameter, const EntityList& geometry,
                    double clearance)
{
    if (!useLeads)
        return {};
    // A negative clearance asks for the cutter radius: 5 for a diameter of 10.
    const double limit = clearance < 0.0 ? diameter / 2.0 : clearance;
    for (double f : {1.0, 0.75, 0.5, 0.25, 0.1}) {
        EntityList lead = candidate(arcRadiusPercent * f, lineLengthPercent * f);
        if (!lead.empty() && !checkSegmentsGouge(lead, geometry, limit))
            return lead;
    }
    // Second round without the straight part, since the line may be what comes too close while the
    // arc alone fits.
    for (double f : {0.5, 0.25, 0.1}) {
        EntityList lead = candidate(arcRadiusPercent * f, 0.0);
        if (!lead.empty() && !checkSegmentsGouge(lead, geometry, limit))
            return lead;
    }
    return {};
}

geom::Point middleOf(const geom::Entity& entity)
{
    if (const auto* line = std::get_if<geom::Line>(&entity))
        return geom::Point((line->start.x + line->end.x) / 2.0, (line->start.y + line->end.y) / 2.0,
                           (line->start.z + line->end.z) / 2.0);
    if (const auto* arc = std::get_if<geom::Arc>(&entity))
        return arc->middlePoint();
    if (const auto* circle = std::get_if<geom::Circle>(&entity))
        return circle->center;
    // Other entity kinds yield the origin, which then serves as the target when such an entity is
    // the reference in adjustClosedStartPoint.
    return geom::Point(0.0, 0.0, 0.0);
}

} // namespace

double pointDistanceToEntity2D(const geom::Point& p, const geom::Entity& entity)
{
    if (const auto* line = std::get_if<geom::Line>(&entity)) {
        const double dx = line->end.x - line->start.x;
        const double dy = line->end.y - line->start.y;
        const double l2 = dx * dx + dy * dy;
        // A line without length is treated as a point, which avoids dividing by zero.
        if (l2 < 1e-12)
            return p.distanceTo(line->start);
        // Projects p on the line and clamps to its ends. For a line from (0, 0) to (10, 0) and p
        // at (12, 3), t is 1.2, clamped to 1, and the distance is about 3.61.
        const double t =
            std::clamp(((p.x - line->start.x) * dx + (p.y - line->start.y) * dy) / l2, 0.0, 1.0);
        return std::hypot(p.x - (line->start.x + t * dx), p.y - (line->start.y + t * dy));
    }
    if (const auto* circle = std::get_if<geom::Circle>(&entity))
        return std::abs(p.distanceTo(circle->center) - circle->radius);
    if (const auto* arc = std::get_if<geom::Arc>(&entity))
        return arcDistance(p, *arc);
    // Splines, ellipses and points count as very far away, so they have no influence on the lead
    // check.
    return kFar;
}

double minDistanceToEntities2D(const geom::Point& p, const EntityList& entities)
{
    // With an empty list this value is returned unchanged.
    double best = kFar;
    for (const geom::Entity& entity : entities)
        best = std::min(best, pointDistanceToEntity2D(p, entity));
    return best;
}

bool checkSegmentsGouge(const EntityList& lead, const EntityList& geometry, double clearance)
{
    if (lead.empty() || geometry.empty())
        return false;
    // The slack lets a lead touch a path that runs exactly at the clearance from the geometry,
    // despite rounding. A clearance of 5 is tested as 4.95.
    const double threshold = std::max(0.0, clearance - 0.05);
    for (const geom::Entity& entity : lead) {
        if (const auto* line = std::get_if<geom::Line>(&entity)) {
            // Seven samples including both ends; the check sees these points and not the stretch
            // between them. Arcs below get seventeen.
            for (int i = 0; i <= 6; ++i) {
                const double t = i / 6.0;
                const geom::Point p(line->start.x + t * (line->end.x - line->start.x),
                                    line->start.y + t * (line->end.y - line->start.y),
                                    line->start.z);
                if (tooClose(p, geometry, threshold))
                    return true;
            }
        } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
            const double s = normalisedSweep(*arc);
            for (int i = 0; i <= 16; ++i) {
                const double theta = arc->startAngle + (i / 16.0) * s;
                const geom::Point p(arc->center.x + arc->radius * std::cos(theta),
                                    arc->center.y + arc->radius * std::sin(theta), arc->center.z);
                if (tooClose(p, geometry, threshold))
                    return true;
            }
        }
    }
    return false;
}

void adjustClosedStartPoint(EntityList& path, const EntityList& geometry)
{
    if (path.empty() || geometry.empty())
        return;
    // The first entity marks where the path should start, but if it is an arc, the first line in
    // the list is preferred.
    const geom::Entity* reference = &geometry.front();
    if (std::holds_alternative<geom::Arc>(*reference)) {
        for (const geom::Entity& entity : geometry) {
            if (std::holds_alternative<geom::Line>(entity)) {
                reference = &entity;
                break;
            }
        }
    }
    const geom::Point target = middleOf(*reference);

    std::size_t winner = path.size();
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < path.size(); ++i) {
        const geom::Entity& entity = path[i];
        // Only lines and arcs can be split below, so other kinds cannot win.
        if (!std::holds_alternative<geom::Line>(entity) && !std::holds_alternative<geom::Arc>(entity))
            continue;
        const double d = middleOf(entity).distanceTo3D(target);
        // The strict comparison keeps the earliest of equally near entities, and a NaN distance
        // never wins.
        if (d < best) {
            best = d;
            winner = i;
        }
    }
    if (winner == path.size())
        return;

    geom::Entity firstHalf;
    geom::Entity secondHalf;
    if (const auto* line = std::get_if<geom::Line>(&path[winner])) {
        const geom::Point mid = middleOf(*line);
        firstHalf = geom::Line(line->start, mid);
        secondHalf = geom::Line(mid, line->end);
    } else {
        const auto& arc = std::get<geom::Arc>(path[winner]);
        // The sweep must get the sign of the direction before it is halved. From 350 to 10 degrees
        // counter-clockwise the middle is 360; halving the raw -340 would give 180, on the
        // opposite side.
        double s = arc.endAngle - arc.startAngle;
        if (arc.ccw && s < 0.0)
            s += kTwoPi;
        else if (!arc.ccw && s > 0.0)
            s -= kTwoPi;
        const double mid = arc.startAngle + s / 2.0;
        firstHalf = xyArc(arc.center, arc.radius, arc.startAngle, mid, arc.ccw);
        secondHalf = xyArc(arc.center, arc.radius, mid, arc.endAngle, arc.ccw);
    }
    // Reorders the path to begin and end at the split point. With A, B, C and B split, the result
    // is second half of B, C, A, first half of B. This only joins up if the path was closed.
    EntityList rotated;
    rotated.reserve(path.size() + 1);
    rotated.push_back(secondHalf);
    rotated.insert(rotated.end(), path.begin() + static_cast<std::ptrdiff_t>(winner) + 1, path.end());
    rotated.insert(rotated.end(), path.begin(), path.begin() + static_cast<std::ptrdiff_t>(winner));
    rotated.push_back(firstHalf);
    path = std::move(rotated);
}

// Works backwards from the path start: the arc ends there along the tangent, and the line runs
// into the arc. For a start at (0, 0) heading +X, side left, radius 5, a quarter turn and line
// length 2, the arc begins at (-5, 5) and the line at (-5, 7).
EntityList generateLeadInCandidate(const geom::Entity& first, const EntityList& /*geometry*/,
                                   double arcRadiusPercent, double lineLengthPercent,
                                   double diameter, const std::string& side, double sweepDegrees)
{
    const geom::Point s = geom::getStartPoint(first, false);
    double tx = 0.0;
    double ty = 0.0;
    tangentAt(first, s, tx, ty);
    const double radius = arcRadiusPercent / 100.0 * diameter;
    // Also catches NaN. The empty list makes safeLead try its next size.
    if (!(radius > 0.0))
        return {};
    const LeadArc circle = leadCircle(s, tx, ty, radius, side);
    const double thetaS = std::atan2(s.y - circle.center.y, s.x - circle.center.x);
    const double sweep = sweepRadians(sweepDegrees);
    // The arc must arrive at thetaS, so its start lies one sweep back against the direction of
    // motion.
    const double theta0 = circle.ccw ? thetaS - sweep : thetaS + sweep;
    const geom::Arc arc = xyArc(circle.center, radius, theta0, thetaS, circle.ccw);

    const double length = lineLengthPercent / 100.0 * diameter;
    if (!(length > 0.001))
        return {arc};
    const geom::Point a0 = onCircle(circle, theta0);
    double dx = 0.0;
    double dy = 0.0;
    motionAt(circle, theta0, dx, dy);
    // Extended against the motion at the arc start, so line and arc meet without a corner.
    const geom::Line line(geom::Point(a0.x - length * dx, a0.y - length * dy, s.z), a0);
    return {line, arc};
}

// Mirror of the lead-in: the arc leaves the path end along its tangent and the line follows, so
// the list is again in travel order. For an end at (0, 0) heading +X, side left, radius 5 and a
// quarter turn, the arc finishes at (5, 5) heading +Y.
EntityList generateLeadOutCandidate(const geom::Entity& last, const EntityList& /*geometry*/,
                                    double arcRadiusPercent, double lineLengthPercent,
                                    double diameter, const std::string& side, double sweepDegrees)
{
    const geom::Point e = geom::getEndPoint(last, false);
    double tx = 0.0;
    double ty = 0.0;
    tangentAt(last, e, tx, ty);
    const double radius = arcRadiusPercent / 100.0 * diameter;
    if (!(radius > 0.0))
        return {};
    const LeadArc circle = leadCircle(e, tx, ty, radius, side);
    const double thetaE = std::atan2(e.y - circle.center.y, e.x - circle.center.x);
    const double sweep = sweepRadians(sweepDegrees);
    const double theta1 = circle.ccw ? thetaE + sweep : thetaE - sweep;
    const geom::Arc arc = xyArc(circle.center, radius, thetaE, theta1, circle.ccw);

    const double length = lineLengthPercent / 100.0 * diameter;
    if (!(length > 0.001))
        return {arc};
    const geom::Point a1 = onCircle(circle, theta1);
    double dx = 0.0;
    double dy = 0.0;
    motionAt(circle, theta1, dx, dy);
    const geom::Line line(a1, geom::Point(a1.x + length * dx, a1.y + length * dy, e.z));
    return {arc, line};
}

EntityList getSafeLeadInSegments(const geom::Entity& first, const EntityList& geometry,
                                 bool useLeads, double arcRadiusPercent, double lineLengthPercent,
                                 double diameter, const std::string& side, double sweepDegrees,
                                 double clearance)
{
    // The size factors from safeLead arrive here as already scaled percentages; side and sweep
    // stay the same for all attempts.
    return safeLead(
        [&](double radius, double length) {
            return generateLeadInCandidate(first, geometry, radius, length, diameter, side,
                                           sweepDegrees);
        },
        useLeads, arcRadiusPercent, lineLengthPercent, diameter, geometry, clearance);
}

EntityList getSafeLeadOutSegments(const geom::Entity& last, const EntityList& geometry,
                                  bool useLeads, double arcRadiusPercent, double lineLengthPercent,
                                  double diameter, const std::string& side, double sweepDegrees,
                                  double clearance)
{
    // Searched independently of the lead-in, so the two ends of a path may get leads of different
    // size, or only one of them.
    return safeLead(
        [&](double radius, double length) {
            return generateLeadOutCandidate(last, geometry, radius, length, diameter, side,
                                            sweepDegrees);
        },
        useLeads, arcRadiusPercent, lineLengthPercent, diameter, geometry, clearance);
}

} // namespace cam

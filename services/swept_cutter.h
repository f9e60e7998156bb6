#pragma once

#include "services/vec3.h"
#include "services/verification_model.h"

#include <algorithm>

namespace vortak::simulation {

// The end of a cutter turned about its axis: flat out to radius - corner,
// then a quarter circle of the corner radius up to the full radius (a ball
// nose has corner = radius), the tip `lift` above the programmed point.
struct CutterShape {
    double radius = 0.0;
    double corner = 0.0;
    double lift = 0.0;

    // The underside's height above the programmed point at distance d from
    // the axis; +inf beyond the radius.
    double bottomAt(double d) const;
    // What lies more than `by` inside this cutter: every side moved in by it.
    CutterShape eroded(double by) const;
    // A verification cutter of the given radius: ball nose (type 1), bull
    // nose (type 2) with its corner radius, else flat.
    static CutterShape of(const model::Tool& tool, double radius);
};

// The XY box of a sweep's reach.
struct Reach {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
};

// One feed move's cutter swept along its real path (a line, or an arc or
// helix about its centre), as a bound of the material it leaves.
class SweptCut {
public:
    SweptCut(const core::Vec3& from, const toolpath::Move& move, const CutterShape& cutter);

    // An upper bound of the material anywhere within h of (x, y) once this
    // move is cut: the lowest the underside stands over that whole disc at
    // one point of the move; +inf when it never covers the disc at once.
    double coverTop(double x, double y, double h) const;

    // Whether this move alone took away all that `cutter`, shrunk by `by`
    // on every side, sweeps coming straight down at (x, y) to a tip at z:
    // a level straight cut no higher than z that passes within `by` of
    // (x, y) with the same cutter, or one whose cutter lies under the whole
    // end of a flat one.
    bool coversPlunge(double x, double y, double z, const CutterShape& cutter, double by) const;

    // A lower bound of the underside over (x, y) along the move, so of the
    // material the point keeps once this move is cut; +inf beyond reach.
    double floorAt(double x, double y) const;

    double lowZ() const { return std::min(from_.z, to_.z); }
    const Reach& reach() const { return reach_; }

private:
    double lineTop(double x, double y, double h) const;
    double arcTop(double x, double y, double h) const;

    core::Vec3 from_;
    core::Vec3 to_;
    CutterShape cutter_;
    bool arc_ = false;
    // Arcs: the centre, the mean radius, the start angle and the signed
    // sweep; the path lies within `slack` of that circle.
    double cx_ = 0.0;
    double cy_ = 0.0;
    double radius_ = 0.0;
    double start_ = 0.0;
    double sweep_ = 0.0;
    double slack_ = 0.0;
    Reach reach_;
};

// A straight rapid's cutter from `from` to `to`, as a bound of where it goes.
class SweptRapid {
public:
    SweptRapid(const core::Vec3& from, const core::Vec3& to, const CutterShape& cutter);

    // A lower bound of the underside anywhere within h of (x, y) along the
    // move; +inf when the cutter never comes within h of it.
    double lowestNear(double x, double y, double h) const;

    const Reach& reach() const { return reach_; }

private:
    core::Vec3 from_;
    core::Vec3 to_;
    CutterShape cutter_;
    Reach reach_;
};

} // namespace vortak::simulation

#include "cam/generation2d/pocketcleared.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cam/generation2d/pocketsweep.h"

namespace cam {

namespace {

// Points this close to the swept disc count as cut: the chords of arcs and
// the loops' simplification are a few microns.
constexpr double kSlack = 0.01;
constexpr double kFinest = 0.002; // mm, half diagonal of the smallest square tested

double segmentDistance(const Vec2& p, const Vec2& a, const Vec2& b)
{
    const Vec2 d = b - a;
    const double len2 = d.x * d.x + d.y * d.y;
    const double t = len2 <= 1e-18
        ? 0.0
        : std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0, 1.0);
    return p.distanceTo(a + d * t);
}

} // namespace

PocketClearedArea::PocketClearedArea(const Toolpath& moves, std::size_t firstMove, double z,
                                     double toolRadius)
    : m_moves(moves), m_firstMove(firstMove), m_z(z), m_radius(toolRadius)
{
}

bool PocketClearedArea::holdsLink(const Vec2& a, const Vec2& b) const
{
    return covers(a, b, true);
}

bool PocketClearedArea::holdsDisc(const Vec2& p) const
{
    return covers(p, p, false);
}

bool PocketClearedArea::covers(const Vec2& a, const Vec2& b, bool spareEnd) const
{
    if (!(m_radius > 0.0))
        return false; // a point cutter clears nothing
    if (spareEnd && a.distanceTo(b) <= 1e-9)
        return true;
    const double r = m_radius;
    const double reach = r + kSlack;
    const Vec2 lo(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r);
    const Vec2 hi(std::max(a.x, b.x) + r, std::max(a.y, b.y) + r);
    const Vec2 pad(reach, reach);
    const PocketSweep sweep(pocketLevelPieces(m_moves, m_firstMove, m_z, lo - pad, hi + pad),
                            reach);

    // The square of that half side about c holds no point of the region
    // farther than the reach from the sweep. Undecided squares are split
    // down to a few microns.
    auto covered = [&](const auto& self, const Vec2& c, double half) -> bool {
        const double halfDiagonal = half * std::sqrt(2.0);
        const double fromLink = segmentDistance(c, a, b);
        const double fromEnd = c.distanceTo(b);
        if (fromLink > r + halfDiagonal || (spareEnd && fromEnd < r - halfDiagonal))
            return true; // no point of the region in it
        if (sweep.within(c, reach - halfDiagonal))
            return true;
        const bool inRegion = fromLink <= r && (!spareEnd || fromEnd >= r);
        if (inRegion && !sweep.within(c, reach))
            return false;
        if (halfDiagonal < kFinest)
            return true;
        const double q = half / 2.0;
        for (const Vec2& d : {Vec2(-q, -q), Vec2(q, -q), Vec2(-q, q), Vec2(q, q)})
            if (!self(self, c + d, q))
                return false;
        return true;
    };
    const double cell = r / 4.0;
    for (double y = lo.y + cell / 2.0; y - cell / 2.0 < hi.y; y += cell)
        for (double x = lo.x + cell / 2.0; x - cell / 2.0 < hi.x; x += cell)
            if (!covered(covered, Vec2(x, y), cell / 2.0))
                return false;
    return true;
}

} // namespace cam

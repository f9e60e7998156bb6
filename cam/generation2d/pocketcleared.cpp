#include "cam/generation2d/pocketcleared.h"

#include <algorithm>

namespace cam {

namespace {

// Half the width of what a link may cut beside its end: the offsets' chords
// leave seams of a few microns.
constexpr double kSliver = 0.01;
// Pieces grown at once: the offset's cost grows fast with the crossings of
// overlapping loops, so a long track is taken a stretch at a time.
constexpr std::size_t kStretch = 64;

clip::Paths disc(const Vec2& p, double radius)
{
    return offsetPocketPaths({{toIntPoint(p)}}, radius, clip::etOpenRound);
}

bool thin(const clip::Paths& region)
{
    return offsetPocketPaths(region, -kSliver, clip::etClosedPolygon).empty();
}

} // namespace

PocketClearedArea::PocketClearedArea(const Toolpath& moves, std::size_t firstMove, double z,
                                     double toolRadius)
    : m_z(z), m_radius(toolRadius), m_pieces(pocketLevelPieces(moves, firstMove, z))
{
}

void PocketClearedArea::add(const Toolpath& moves, std::size_t firstMove)
{
    const std::vector<PocketSweep::Piece> more = pocketLevelPieces(moves, firstMove, m_z);
    m_pieces.insert(m_pieces.end(), more.begin(), more.end());
}

bool PocketClearedArea::holdsLink(const Vec2& a, const Vec2& b) const
{
    const clip::Paths link =
        offsetPocketPaths({{toIntPoint(a), toIntPoint(b)}}, m_radius, clip::etOpenRound);
    return covers(link, disc(b, m_radius));
}

bool PocketClearedArea::holdsDisc(const Vec2& p) const
{
    return covers(disc(p, m_radius), {});
}

bool PocketClearedArea::covers(const clip::Paths& region, const clip::Paths& spared) const
{
    clip::Paths uncut = spared.empty() ? region : clip::Clipper::Difference(region, spared);
    if (uncut.empty() || m_pieces.empty())
        return thin(uncut);
    // Only pieces within a radius of the region's box can cut in it.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const clip::Path& path : uncut) {
        for (const clip::IntPoint& p : path) {
            x0 = std::min(x0, p.X / kPocketUnits);
            y0 = std::min(y0, p.Y / kPocketUnits);
            x1 = std::max(x1, p.X / kPocketUnits);
            y1 = std::max(y1, p.Y / kPocketUnits);
        }
    }
    x0 -= m_radius;
    y0 -= m_radius;
    x1 += m_radius;
    y1 += m_radius;
    auto near = [&](const PocketSweep::Piece& s) {
        return std::max(s.first.x, s.second.x) >= x0 && std::min(s.first.x, s.second.x) <= x1
            && std::max(s.first.y, s.second.y) >= y0 && std::min(s.first.y, s.second.y) <= y1;
    };

    // Consecutive pieces join into one open path, so the offset rounds only
    // its corners and ends.
    clip::Paths stretch;
    std::size_t count = 0;
    auto cutStretch = [&] {
        if (stretch.empty())
            return false;
        uncut = clip::Clipper::Difference(
            uncut, offsetPocketPaths(stretch, m_radius, clip::etOpenRound));
        stretch.clear();
        count = 0;
        return thin(uncut);
    };
    bool joined = false;
    for (const PocketSweep::Piece& piece : m_pieces) {
        if (!near(piece)) {
            joined = false;
            continue;
        }
        const clip::IntPoint from = toIntPoint(piece.first), to = toIntPoint(piece.second);
        if (!joined || stretch.back().back() != from)
            stretch.push_back({from});
        stretch.back().push_back(to);
        joined = true;
        if (++count >= kStretch) {
            if (cutStretch())
                return true;
            joined = false;
        }
    }
    return cutStretch() || thin(uncut);
}

} // namespace cam

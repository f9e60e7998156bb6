/*
 * Answers whether the cutter's path at one level passes within a given distance of a point. The
 * level's feed moves become straight pieces, the constructor enters them in a grid, and a query
 * then reads a single cell. One cell is enough because a piece is entered wherever its box, grown
 * by the reach, touches the grid; the reach therefore has to be known when the sweep is built.
 */
#include "cam/generation2d/pocketsweep.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kChordSag = 0.001;
constexpr int kMaxCellsPerAxis = 1024;

bool atLevel(const ToolpathMove& m, double z)
{
    return std::abs(m.position.z - z) <= 1e-6;
}

double squaredDistance(const PocketSweep::Piece& s, const Vec2& p)
{
    const double dx = s.second.x - s.first.x, dy = s.second.y - s.first.y;
    const double px = p.x - s.first.x, py = p.y - s.first.y;
    const double len2 = dx * dx + dy * dy;
    // A piece of no length would divide by zero, so it is measured as its first point.
    const double t = len2 <= 1e-18 ? 0.0 : std::clamp((px * dx + py * dy) / len2, 0.0, 1.0);
    const double ex = px - t * dx, ey = py - t * dy;
    return ex * ex + ey * ey;
}

} // namespace

// Each piece needs the move before it as its start, so the walk begins at index 1 at the earliest.
// Both ends must lie at z, which drops plunges and ramps.
std::vector<PocketSweep::Piece> pocketLevelPieces(const Toolpath& moves, std::size_t firstMove,
                                                  double z, const Vec2& lo, const Vec2& hi)
{
    std::vector<PocketSweep::Piece> pieces;
    for (std::size_t k = std::max<std::size_t>(firstMove, 1); k < moves.size(); ++k) {
        const ToolpathMove& a = moves[k - 1];
        const ToolpathMove& b = moves[k];
        if (b.rapid || !atLevel(a, z) || !atLevel(b, z))
            continue;
        const Vec2 from(a.position.x, a.position.y), to(b.position.x, b.position.y);
        if (!b.isArc) {
            if (std::max(from.x, to.x) >= lo.x && std::min(from.x, to.x) <= hi.x
                && std::max(from.y, to.y) >= lo.y && std::min(from.y, to.y) <= hi.y)
                pieces.emplace_back(from, to);
            continue;
        }
        const Vec2 c(b.center.x, b.center.y);
        const double radius = from.distanceTo(c);
        // The box test takes the whole circle, so an arc may be kept although its own part misses
        // the box.
        if (c.x + radius < lo.x || c.x - radius > hi.x || c.y + radius < lo.y || c.y - radius > hi.y)
            continue;
        const double a0 = std::atan2(from.y - c.y, from.x - c.x);
        const double a1 = std::atan2(to.y - c.y, to.x - c.x);
        const double sign = b.isCW ? -1.0 : 1.0;
        // The angles differ by at most a full turn either way, so adding two turns keeps the value
        // positive for fmod. Counter-clockwise from 135 to -135 degrees gives -270 + 720 = 450,
        // hence a sweep of 90.
        double sweep = std::fmod(sign * (a1 - a0) + 4.0 * kPi, 2.0 * kPi);
        if (sweep < 1e-9)
            sweep = 2.0 * kPi; // back at its start: a full turn
        int n = 1;
        // A chord over angle w sags radius * (1 - cos(w / 2)), solved here for w. Radius 5 allows
        // about 0.04 rad, so a full turn takes 158 chords.
        if (radius > kChordSag)
            n = static_cast<int>(std::ceil(sweep / (2.0 * std::acos(1.0 - kChordSag / radius))));
        n = std::clamp(n, 1, 100000);
        Vec2 prev = from;
        for (int i = 1; i <= n; ++i) {
            const double t = a0 + sign * sweep * i / n;
            // The last chord ends on the move's own end point, so rounding leaves no gap before
            // the next move.
            const Vec2 next = i == n ? to : c + Vec2(std::cos(t), std::sin(t)) * radius;
            pieces.emplace_back(prev, next);
            prev = next;
        }
    }
    return pieces;
}

PocketSweep::PocketSweep(const Toolpath& moves, std::size_t firstMove, double z, double reach)
    : PocketSweep(pocketLevelPieces(moves, firstMove, z), reach)
{
}

PocketSweep::PocketSweep(std::vector<Piece> pieces, double reach)
    : m_pieces(std::move(pieces)), m_reach(reach)
{
    if (m_pieces.empty())
        return;

    double x1 = m_pieces.front().first.x, y1 = m_pieces.front().first.y;
    m_x0 = x1;
    m_y0 = y1;
    for (const Piece& s : m_pieces) {
        m_x0 = std::min({m_x0, s.first.x, s.second.x});
        m_y0 = std::min({m_y0, s.first.y, s.second.y});
        x1 = std::max({x1, s.first.x, s.second.x});
        y1 = std::max({y1, s.first.y, s.second.y});
    }
    m_x0 -= reach;
    m_y0 -= reach;
    x1 += reach;
    y1 += reach;
    // Cells are at least the reach wide and their number per axis stays bounded. The last term
    // keeps the size above zero for a single point with no reach.
    m_cell = std::max(
        {reach, (x1 - m_x0) / kMaxCellsPerAxis, (y1 - m_y0) / kMaxCellsPerAxis, 1e-3});
    m_nx = static_cast<int>((x1 - m_x0) / m_cell) + 1;
    m_ny = static_cast<int>((y1 - m_y0) / m_cell) + 1;
    m_cells.assign(static_cast<std::size_t>(m_nx) * m_ny, {});
    for (std::size_t k = 0; k < m_pieces.size(); ++k) {
        const Piece& s = m_pieces[k];
        const int i0 = std::max(0, column(std::min(s.first.x, s.second.x) - reach));
        const int i1 = std::min(m_nx - 1, column(std::max(s.first.x, s.second.x) + reach));
        const int j0 = std::max(0, row(std::min(s.first.y, s.second.y) - reach));
        const int j1 = std::min(m_ny - 1, row(std::max(s.first.y, s.second.y) + reach));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                m_cells[static_cast<std::size_t>(j) * m_nx + i].push_back(k);
    }
}

// Rounding down rather than towards zero gives points left of the grid a negative column, which
// the query rejects.
int PocketSweep::column(double x) const
{
    return static_cast<int>(std::floor((x - m_x0) / m_cell));
}

int PocketSweep::row(double y) const
{
    return static_cast<int>(std::floor((y - m_y0) / m_cell));
}

bool PocketSweep::within(const Vec2& p, double distance) const
{
    // The grid is the pieces' box grown by the reach, so a point outside it is too far from all of
    // them.
    const int i = column(p.x), j = row(p.y);
    if (m_pieces.empty() || i < 0 || j < 0 || i >= m_nx || j >= m_ny)
        return false;
    // Squaring would turn a negative distance into a positive limit.
    if (distance < 0.0)
        return false;
    const double limit = distance * distance;
    // The last hit is measured afresh, so it may come from another cell. Queries write this index,
    // so two threads must not share one sweep.
    if (m_last < m_pieces.size() && squaredDistance(m_pieces[m_last], p) <= limit)
        return true;
    for (std::size_t k : m_cells[static_cast<std::size_t>(j) * m_nx + i]) {
        if (squaredDistance(m_pieces[k], p) <= limit) {
            m_last = k;
            return true;
        }
    }
    return false;
}

} // namespace cam

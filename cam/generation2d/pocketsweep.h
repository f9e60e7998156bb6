#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "cam/generation2d/pocketgeometry.h"

namespace cam {

// The feed moves of one pocket level as straight pieces (arcs as chords at
// most a micron inside them), bucketed in a grid, so that "does the cutter
// pass within this distance of a point" looks only at the moves near it.
class PocketSweep {
public:
    using Piece = std::pair<Vec2, Vec2>;

    // The moves from firstMove on that run at z; reach is the largest
    // distance asked about.
    PocketSweep(const Toolpath& moves, std::size_t firstMove, double z, double reach);
    // Pieces made already.
    PocketSweep(std::vector<Piece> pieces, double reach);

    // Some piece passes within the distance (at most the reach) of p.
    bool within(const Vec2& p, double distance) const;

private:
    int column(double x) const;
    int row(double y) const;

    std::vector<Piece> m_pieces;
    double m_reach = 0.0;
    double m_x0 = 0.0, m_y0 = 0.0, m_cell = 1.0;
    int m_nx = 0, m_ny = 0;
    std::vector<std::vector<std::size_t>> m_cells;
    mutable std::size_t m_last = 0; // neighbouring queries mostly hit the same piece
};

constexpr double kNoBound = 1e300;

// The pieces of a sweep: the feed moves from firstMove on that run at z, in
// their order; only moves that reach into the box from lo to hi.
std::vector<PocketSweep::Piece> pocketLevelPieces(
    const Toolpath& moves, std::size_t firstMove, double z,
    const Vec2& lo = Vec2(-kNoBound, -kNoBound), const Vec2& hi = Vec2(kNoBound, kNoBound));

} // namespace cam

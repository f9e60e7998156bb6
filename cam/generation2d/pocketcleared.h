#pragma once

#include <cstddef>
#include <vector>

#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketsweep.h"

namespace cam {

// What the cutter's disc has cut at one pocket level: the feed moves at that
// Z grown by the radius. Links between the level's cuts that run inside it
// can stay down, and a disc inside it can be dropped into. Slivers under
// 0.02 mm, the seams of the offsets' chords, count as cut. Each question
// grows only the moves near it.
class PocketClearedArea {
public:
    // The moves from firstMove on.
    PocketClearedArea(const Toolpath& moves, std::size_t firstMove, double z, double toolRadius);

    // Adds what the moves from firstMove on cut at the level.
    void add(const Toolpath& moves, std::size_t firstMove);

    // A straight feed from a to b cuts nothing that the cutter standing at b
    // would not cut anyway.
    bool holdsLink(const Vec2& a, const Vec2& b) const;
    // The cutter standing at p cuts nothing.
    bool holdsDisc(const Vec2& p) const;

private:
    // Nothing of the region lies outside the swept moves and the spared paths.
    bool covers(const clip::Paths& region, const clip::Paths& spared) const;

    double m_z = 0.0;
    double m_radius = 0.0;
    std::vector<PocketSweep::Piece> m_pieces;
};

} // namespace cam

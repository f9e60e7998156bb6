#pragma once

#include <cstddef>

#include "cam/generation2d/pocketgeometry.h"

namespace cam {

// What the cutter's disc has cut at one pocket level: the feed moves at that
// Z, from firstMove on, swept by the radius. Links between the level's cuts
// that run inside it can stay down, and a disc inside it can be dropped
// into. Points within 0.01 mm of the swept disc count as cut. Each question
// looks at the list as it is then, and at the moves near it only.
class PocketClearedArea {
public:
    // Keeps a reference to the list, which may grow meanwhile.
    PocketClearedArea(const Toolpath& moves, std::size_t firstMove, double z, double toolRadius);

    // A straight feed from a to b cuts nothing that the cutter standing at b
    // would not cut anyway.
    bool holdsLink(const Vec2& a, const Vec2& b) const;
    // The cutter standing at p cuts nothing.
    bool holdsDisc(const Vec2& p) const;

private:
    // Every point within the radius of the segment from a to b, but those
    // within the radius of b when spareEnd, is cut.
    bool covers(const Vec2& a, const Vec2& b, bool spareEnd) const;

    const Toolpath& m_moves;
    std::size_t m_firstMove = 0;
    double m_z = 0.0;
    double m_radius = 0.0;
};

} // namespace cam

#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/geometry.h"

// Which lines of a profile are chamfers: inclined lines that meet a
// horizontal profile line at one end and a vertical one at the other, end to
// end within 1e-5 mm. Line and profile must be in one 2D frame; only x and y
// are read. No Qt, no state.
namespace drafting {

// Rescans the whole profile: fine for one line, n² over a drawing.
bool isProfileChamfer(const geom::Line& line, const std::vector<geom::Entity>& profile);

// The same answer for many lines of one profile: the ends of its horizontal
// and vertical lines kept in a grid of about 1e-4 mm cells, so one question
// looks at the few ends in the neighbouring cells only. Build it again when
// the profile changes.
class ProfileChamferIndex {
public:
    ProfileChamferIndex() = default;
    explicit ProfileChamferIndex(const std::vector<geom::Entity>& profile);

    // Exactly isProfileChamfer(line, profile) for the profile it was built from.
    bool isChamfer(const geom::Line& line) const;

private:
    struct End {
        double x;
        double y;
        bool horizontal;
    };
    void add(const geom::Point& p, bool horizontal);
    // The horizontal and vertical neighbours found at one end of a line.
    void touching(const geom::Point& p, bool& horizontal, bool& vertical) const;

    std::unordered_map<std::uint64_t, std::vector<End>> cells;
};

} // namespace drafting

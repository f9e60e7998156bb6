/*
 * Tells whether an inclined line joins a horizontal profile line at one end to a vertical one at
 * the other. isProfileChamfer scans the profile for one line, while ProfileChamferIndex first
 * files the ends of the axis-parallel lines in a hashed grid and then looks only around the two
 * ends asked about. Both rest on the same tolerance tests and the same final condition, so a
 * change to one must be made in the other.
 */
#include "tools/dimension/profilechamfer.h"

#include <cmath>
#include <variant>

namespace drafting {

namespace {

constexpr double kTolerance = 1e-5;
// Over twice the tolerance, so the ends within it of a point lie in its own
// cell or one of the eight around it.
constexpr double kCell = 1e-4;

// The second test keeps out lines shorter than the tolerance, which are neither horizontal nor
// vertical.
bool isHorizontal(const geom::Line& l)
{
    return std::abs(l.end.y - l.start.y) <= kTolerance && std::abs(l.end.x - l.start.x) > kTolerance;
}

bool isVertical(const geom::Line& l)
{
    return std::abs(l.end.x - l.start.x) <= kTolerance && std::abs(l.end.y - l.start.y) > kTolerance;
}

// Unlike the two tests above, this one also accepts a line of almost no length, so such a line is
// not taken for a chamfer.
bool axisParallel(const geom::Line& l)
{
    return std::abs(l.end.x - l.start.x) <= kTolerance || std::abs(l.end.y - l.start.y) <= kTolerance;
}

bool touches(const geom::Point& a, double x, double y)
{
    return std::hypot(a.x - x, a.y - y) <= kTolerance;
}

// Cell coordinates; far-away and non-finite values fold into the border
// cells, where the exact distance test still decides.
std::int64_t cellOf(double v)
{
    // Rounding down keeps cells equally wide across zero: -0.00005 falls in cell -1, not in cell
    // 0.
    const double c = std::floor(v / kCell);
    // Written as a negated comparison so that NaN takes this branch too, instead of reaching the
    // integer cast.
    if (!(c > -1e15))
        return -1000000000000000LL;
    if (c > 1e15)
        return 1000000000000000LL;
    return static_cast<std::int64_t>(c);
}

// Two cells may share a key. That only adds candidates, which the distance test in touching
// rejects.
std::uint64_t key(std::int64_t cx, std::int64_t cy)
{
    const std::uint64_t a = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ULL;
    return a ^ (static_cast<std::uint64_t>(cy) + 0x632BE59BD9B4E019ULL + (a << 6) + (a >> 2));
}

} // namespace

bool isProfileChamfer(const geom::Line& line, const std::vector<geom::Entity>& profile)
{
    if (axisParallel(line))
        return false;
    bool hStart = false, hEnd = false, vStart = false, vEnd = false;
    for (const geom::Entity& entity : profile) {
        const auto* other = std::get_if<geom::Line>(&entity);
        if (!other)
            continue;
        const bool h = isHorizontal(*other);
        const bool v = isVertical(*other);
        if (!h && !v)
            continue;
        const bool atStart = touches(line.start, other->start.x, other->start.y) ||
                             touches(line.start, other->end.x, other->end.y);
        const bool atEnd =
            touches(line.end, other->start.x, other->start.y) || touches(line.end, other->end.x, other->end.y);
        // The flags add up over the profile, since the neighbours can come in any order and one
        // end can meet both kinds.
        hStart = hStart || (atStart && h);
        vStart = vStart || (atStart && v);
        hEnd = hEnd || (atEnd && h);
        vEnd = vEnd || (atEnd && v);
    }
    return (hStart && vEnd) || (vStart && hEnd);
}

ProfileChamferIndex::ProfileChamferIndex(const std::vector<geom::Entity>& profile)
{
    for (const geom::Entity& entity : profile) {
        const auto* line = std::get_if<geom::Line>(&entity);
        if (!line)
            continue;
        const bool h = isHorizontal(*line);
        if (!h && !isVertical(*line))
            continue;
        add(line->start, h);
        add(line->end, h);
    }
}

void ProfileChamferIndex::add(const geom::Point& p, bool horizontal)
{
    cells[key(cellOf(p.x), cellOf(p.y))].push_back({p.x, p.y, horizontal});
}

void ProfileChamferIndex::touching(const geom::Point& p, bool& horizontal, bool& vertical) const
{
    horizontal = vertical = false;
    const std::int64_t cx = cellOf(p.x);
    const std::int64_t cy = cellOf(p.y);
    // Visiting a bucket twice does no harm, as the results are only or-ed together.
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            const auto found = cells.find(key(cx + dx, cy + dy));
            if (found == cells.end())
                continue;
            for (const End& end : found->second) {
                if (!touches(p, end.x, end.y))
                    continue;
                horizontal = horizontal || end.horizontal;
                vertical = vertical || !end.horizontal;
            }
        }
}

bool ProfileChamferIndex::isChamfer(const geom::Line& line) const
{
    if (axisParallel(line))
        return false;
    bool hStart = false, vStart = false, hEnd = false, vEnd = false;
    touching(line.start, hStart, vStart);
    touching(line.end, hEnd, vEnd);
    return (hStart && vEnd) || (vStart && hEnd);
}

} // namespace drafting

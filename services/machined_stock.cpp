#include "services/machined_stock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vortak::simulation {
namespace {

// Regions are halved down to this half diagonal (mm): well under half the
// tolerance, so a cutter that only touches the material is still cleared.
constexpr double kLeafHalfDiagonal = 0.002;
// Past this many regions a rapid is taken to meet the material.
constexpr std::size_t kMaxRegions = std::size_t(1) << 18;
constexpr int kMaxCellsAcross = 256;
// More cuts than this near one rapid are not looked at (memory); the rapid
// is then taken to meet the material.
constexpr std::size_t kMaxNearCuts = std::size_t(1) << 18;
constexpr std::size_t kMaxSamples = 100000;

bool finite(const core::Vec3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool overlaps(const Reach& a, const Reach& b)
{
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// The start of a move: the end of the one before, or its own end for the
// first move of a toolpath.
const core::Vec3& startOf(const toolpath::Toolpath& path, std::size_t move)
{
    return path.moves[move > 0 ? move - 1 : 0].position;
}

double pathLength(const core::Vec3& from, const toolpath::Move& move)
{
    if (!move.isArc())
        return std::hypot(move.position.x - from.x, move.position.y - from.y);
    const double r = std::max(std::hypot(from.x - move.center.x, from.y - move.center.y),
                              std::hypot(move.position.x - move.center.x, move.position.y - move.center.y));
    return r * toolpath::arcSweep(from, move);
}

// Branch and bound over the region under a rapid: a region is clear when
// the rapid's lowest underside over it stands no lower than the material's
// highest, else it is halved; a region too small to halve meets it.
class RegionSearch {
public:
    RegionSearch(const SweptRapid& rapid, const std::vector<SweptCut>& cuts, double top)
        : rapid_(rapid), cuts_(cuts), top_(top)
    {
    }

    bool meets(const Reach& region)
    {
        lists_.assign(1, {});
        for (std::uint32_t i = 0; i < cuts_.size(); ++i) {
            if (overlaps(cuts_[i].reach(), region))
                lists_[0].push_back(i);
        }
        return meets(region, 0);
    }

private:
    bool meets(const Reach& region, std::size_t depth)
    {
        if (++regions_ > kMaxRegions)
            return true;
        const double x = 0.5 * (region.minX + region.maxX);
        const double y = 0.5 * (region.minY + region.maxY);
        const double h = 0.5 * std::hypot(region.maxX - region.minX, region.maxY - region.minY);
        const double low = rapid_.lowestNear(x, y, h);
        if (low >= top_)
            return false;
        // Deepest cuts first; none above the rapid can clear it.
        for (const std::uint32_t i : lists_[depth]) {
            const SweptCut& cut = cuts_[i];
            if (cut.lowZ() > low)
                break;
            // Covering the disc puts its centre h inside the cut's reach.
            const Reach& reach = cut.reach();
            if (x - h < reach.minX || x + h > reach.maxX || y - h < reach.minY || y + h > reach.maxY)
                continue;
            if (cut.coverTop(x, y, h) <= low)
                return false;
        }
        if (h <= kLeafHalfDiagonal)
            return true;

        Reach halves[2] = {region, region};
        if (region.maxX - region.minX >= region.maxY - region.minY)
            halves[0].maxX = halves[1].minX = x;
        else
            halves[0].maxY = halves[1].minY = y;
        if (lists_.size() < depth + 2)
            lists_.resize(depth + 2);
        for (const Reach& half : halves) {
            std::vector<std::uint32_t>& list = lists_[depth + 1];
            list.clear();
            for (const std::uint32_t i : lists_[depth]) {
                if (overlaps(cuts_[i].reach(), half))
                    list.push_back(i);
            }
            if (meets(half, depth + 1))
                return true;
        }
        return false;
    }

    const SweptRapid& rapid_;
    const std::vector<SweptCut>& cuts_;
    const double top_;
    std::vector<std::vector<std::uint32_t>> lists_; // the cuts that reach each open region
    std::size_t regions_ = 0;
};

} // namespace

MachinedStock::MachinedStock(const model::Stock& stock, const std::vector<toolpath::Toolpath>& program)
    : stock_(stock), program_(program)
{
    firstId_.reserve(program.size());
    cutters_.reserve(program.size());
    for (const toolpath::Toolpath& path : program) {
        firstId_.push_back(moveCount_);
        moveCount_ += path.moves.size();
        const model::Tool& tool = path.tool;
        PathCutter cutter;
        cutter.cuts = (tool.type == 0 || tool.type == 1 || tool.type == 2) && tool.diameter > 0.0
            && std::isfinite(tool.diameter);
        if (cutter.cuts)
            cutter.shape = CutterShape::of(tool, tool.diameter / 2.0);
        cutters_.push_back(cutter);
    }
}

bool MachinedStock::rapidMeetsMaterial(const core::Vec3& from, const core::Vec3& to, const model::Tool& cutter,
                                       double radius, std::size_t pathIndex, std::size_t moveIndex)
{
    const double top = stock_.maxZ();
    if (!program_.empty())
        moveCount_ = firstId_.back() + program_.back().moves.size();
    if (!finite(from) || !finite(to) || !std::isfinite(radius) || pathIndex >= program_.size()
        || moveCount_ > std::numeric_limits<std::uint32_t>::max())
        return true;
    if (std::min(from.z, to.z) >= top)
        return false;

    // Only the part below the top can meet anything.
    core::Vec3 a = from;
    core::Vec3 b = to;
    if (a.z > top)
        a = a + (b - a) * ((a.z - top) / (a.z - b.z));
    if (b.z > top)
        b = b + (a - b) * ((b.z - top) / (b.z - a.z));
    const CutterShape shape = CutterShape::of(cutter, radius).eroded(kTolerance);
    const SweptRapid rapid(a, b, shape);
    Reach region = rapid.reach();
    region.minX = std::max(region.minX, stock_.minX());
    region.minY = std::max(region.minY, stock_.minY());
    region.maxX = std::min(region.maxX, stock_.maxX());
    region.maxY = std::min(region.maxY, stock_.maxY());
    if (!(region.minX <= region.maxX && region.minY <= region.maxY))
        return false;

    const std::uint64_t before = firstId_[pathIndex] + std::min<std::uint64_t>(moveIndex, program_[pathIndex].moves.size());
    indexBefore(before);
    // No cut whose lowest point stands above the rapid's underside can
    // clear any of it; straight down, that is the underside at the bottom.
    const bool plunge = std::hypot(b.x - a.x, b.y - a.y) < 1e-9;
    const double underside = (plunge ? std::min(a.z, b.z) : std::max(a.z, b.z)) + shape.lift + shape.corner;
    if (!gatherCuts(region, before, std::min(top, underside)))
        return true;
    // Straight down where one cut took all of it: the region search would
    // have to halve the regions down to the tolerance along a cutter that
    // fits the cut's own surface, as a ball's does.
    if (plunge) {
        const CutterShape whole = CutterShape::of(cutter, radius);
        for (const SweptCut& cut : near_) {
            if (cut.coversPlunge(a.x, a.y, std::min(a.z, b.z), whole, kTolerance))
                return false;
        }
        // Where it plainly comes down into material, the search would
        // have to halve its way to the one spot it takes to show it.
        if (standsAbove(a.x, a.y, std::min(a.z, b.z), shape, region))
            return true;
    }
    return RegionSearch(rapid, near_, top).meets(region);
}

double MachinedStock::rapidFloor(double x, double y, double low, const model::Tool& cutter, double radius,
                                 std::size_t pathIndex, std::size_t moveIndex)
{
    const double top = stock_.maxZ();
    if (!(low < top))
        return low;
    const core::Vec3 above{x, y, top + 1.0};
    const auto meets = [&](double z) {
        return rapidMeetsMaterial(above, {x, y, z}, cutter, radius, pathIndex, moveIndex);
    };
    if (!meets(low))
        return low;
    // A rapid down to a higher end sweeps part of a lower one's path: the
    // answer only changes once on the way up.
    double blocked = low;
    double clear = top;
    while (clear - blocked > kTolerance) {
        const double middle = 0.5 * (blocked + clear);
        (meets(middle) ? blocked : clear) = middle;
    }
    return clear;
}

bool MachinedStock::standsAbove(double x, double y, double z, const CutterShape& shape, const Reach& region) const
{
    // Points about 1/8 of the radius apart over the cutter's end.
    const double step = std::max(shape.radius / 8.0, 0.05);
    const int n = static_cast<int>(std::ceil(shape.radius / step));
    for (int j = -n; j <= n; ++j) {
        for (int i = -n; i <= n; ++i) {
            const double px = x + i * step, py = y + j * step;
            const double d = std::hypot(px - x, py - y);
            if (d > shape.radius || px < region.minX || px > region.maxX || py < region.minY || py > region.maxY)
                continue;
            const double underside = z + shape.bottomAt(d);
            double material = stock_.maxZ();
            for (const SweptCut& cut : near_) {
                if (cut.lowZ() + 1e-9 >= material)
                    break; // deepest first: none of the rest is lower
                material = std::min(material, cut.floorAt(px, py));
                if (material <= underside)
                    break;
            }
            if (underside < material - 1e-9)
                return true;
        }
    }
    return false;
}

void MachinedStock::buildGrid()
{
    gridReady_ = true;
    double length = 0.0;
    std::size_t feeds = 0;
    for (std::size_t p = 0; p < program_.size(); ++p) {
        if (!cutters_[p].cuts)
            continue;
        largestRadius_ = std::max(largestRadius_, cutters_[p].shape.radius);
        const toolpath::Toolpath& path = program_[p];
        for (std::size_t i = 1; i < path.moves.size(); ++i) {
            if (path.moves[i].isRapid())
                continue;
            const double l = pathLength(startOf(path, i), path.moves[i]);
            if (std::isfinite(l))
                length += l;
            ++feeds;
        }
    }
    // Cells about a cutter wide, and no smaller than the mean feed move, so
    // the index holds a few entries per move.
    const double extent = std::max(stock_.sizeX, stock_.sizeY);
    cell_ = std::max({largestRadius_, extent / kMaxCellsAcross, feeds > 0 ? length / double(feeds) : 0.0, 0.01});
    if (!std::isfinite(cell_))
        cell_ = std::max(1.0, extent / kMaxCellsAcross);
    const double grow = largestRadius_ + cell_;
    gridX_ = stock_.minX() - grow;
    gridY_ = stock_.minY() - grow;
    columns_ = std::clamp(static_cast<int>(std::ceil((stock_.sizeX + 2.0 * grow) / cell_)), 1, 2 * kMaxCellsAcross);
    rows_ = std::clamp(static_cast<int>(std::ceil((stock_.sizeY + 2.0 * grow) / cell_)), 1, 2 * kMaxCellsAcross);
    cells_.assign(static_cast<std::size_t>(columns_) * rows_, {});
}

MachinedStock::Located MachinedStock::locate(std::uint64_t id) const
{
    const auto after = std::upper_bound(firstId_.begin(), firstId_.end(), id);
    const std::size_t path = static_cast<std::size_t>(after - firstId_.begin()) - 1;
    return {path, static_cast<std::size_t>(id - firstId_[path])};
}

int MachinedStock::binX(double x) const
{
    return static_cast<int>(std::floor((x - gridX_) / cell_));
}

int MachinedStock::binY(double y) const
{
    return static_cast<int>(std::floor((y - gridY_) / cell_));
}

void MachinedStock::indexBefore(std::uint64_t id)
{
    if (!gridReady_)
        buildGrid();
    if (indexed_ >= id)
        return;
    std::size_t p = locate(indexed_).path;
    for (; indexed_ < id; ++indexed_) {
        while (indexed_ >= firstId_[p] + program_[p].moves.size())
            ++p;
        if (cutters_[p].cuts)
            indexMove(p, static_cast<std::size_t>(indexed_ - firstId_[p]), static_cast<std::uint32_t>(indexed_));
    }
}

void MachinedStock::indexMove(std::size_t p, std::size_t i, std::uint32_t id)
{
    const toolpath::Toolpath& path = program_[p];
    const toolpath::Move& move = path.moves[i];
    const core::Vec3& from = startOf(path, i);
    if (move.isRapid() || !finite(from) || !finite(move.position) || std::min(from.z, move.position.z) >= stock_.maxZ())
        return;
    // Points of the path no further apart than a cell: any point of the
    // path lies within half a cell of one.
    const double length = pathLength(from, move);
    const double count = std::ceil(length / cell_);
    if (!(count <= double(kMaxSamples)))
        return; // nothing is known to be removed by it
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(count));
    const double sweep = move.isArc() ? toolpath::arcSweep(from, move) : 0.0;
    for (std::size_t k = 0; k <= n; ++k) {
        const double t = double(k) / double(n);
        const core::Vec3 at = move.isArc() ? toolpath::arcPoint(from, move, sweep, t) : from + (move.position - from) * t;
        const int cx = binX(at.x);
        const int cy = binY(at.y);
        if (cx < 0 || cy < 0 || cx >= columns_ || cy >= rows_)
            continue;
        std::vector<std::uint32_t>& cell = cells_[static_cast<std::size_t>(cy) * columns_ + cx];
        if (cell.empty() || cell.back() != id)
            cell.push_back(id);
    }
}

bool MachinedStock::gatherCuts(const Reach& area, std::uint64_t before, double below)
{
    ids_.clear();
    near_.clear();
    const double grow = largestRadius_ + 0.5 * cell_ + 1e-6;
    const int x0 = std::max(0, binX(area.minX - grow));
    const int y0 = std::max(0, binY(area.minY - grow));
    const int x1 = std::min(columns_ - 1, binX(area.maxX + grow));
    const int y1 = std::min(rows_ - 1, binY(area.maxY + grow));
    for (int cy = y0; cy <= y1; ++cy) {
        for (int cx = x0; cx <= x1; ++cx) {
            for (const std::uint32_t id : cells_[static_cast<std::size_t>(cy) * columns_ + cx]) {
                if (id >= before)
                    break;
                const Located at = locate(id);
                const toolpath::Move& move = program_[at.path].moves[at.move];
                if (std::min(startOf(program_[at.path], at.move).z, move.position.z) <= below)
                    ids_.push_back(id);
            }
        }
    }
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    if (ids_.size() > kMaxNearCuts)
        return false;

    for (const std::uint32_t id : ids_) {
        const Located at = locate(id);
        const toolpath::Toolpath& path = program_[at.path];
        SweptCut cut(startOf(path, at.move), path.moves[at.move], cutters_[at.path].shape);
        if (overlaps(cut.reach(), area))
            near_.push_back(cut);
    }
    std::stable_sort(near_.begin(), near_.end(),
                     [](const SweptCut& a, const SweptCut& b) { return a.lowZ() < b.lowZ(); });
    return true;
}

} // namespace vortak::simulation

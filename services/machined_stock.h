#pragma once

#include "services/swept_cutter.h"
#include "services/vec3.h"
#include "services/verification_model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vortak::simulation {

// The cutter type of a cutter whose end is neither flat nor a ball or bull
// nose (drills, engraving and chamfer tools, face mills, taps, thread mills)
// or that is not known: the drop cutter takes it as flat; it removes nothing
// from a MachinedStock.
constexpr std::int32_t kOtherCutterType = 3;

// The stock block as a program's feed moves leave it, in program order
// across its toolpaths: the block less what every feed move swept with its
// toolpath's cutter (flat, ball or bull nose) along its real path. Rapids
// remove nothing, nor does a cutter of another shape or of no size.
//
// Its answers err towards a collision: a rapid is cleared only when its
// cutter, shrunk by kTolerance on every side, is proved clear of an upper
// bound of the material, so it is refused whenever the cutter reaches more
// than kTolerance into material still standing.
//
// Nothing is computed until a rapid goes below the stock top; the feed moves
// before it are then indexed once, and only those near it are looked at.
// The program is held by reference and must outlive this; one thread only.
// Its last toolpath may grow at its end between calls (a generator asking
// about the moves it has made so far): a later call takes the new moves in.
class MachinedStock {
public:
    static constexpr double kTolerance = 0.01;

    MachinedStock(const model::Stock& stock, const std::vector<toolpath::Toolpath>& program);

    // Whether `cutter`, of the given radius, moving in rapid from `from` to
    // `to` meets the material left by the feed moves before move
    // `moveIndex` of the program's toolpath `pathIndex`. A cutter of another
    // shape is judged as the flat cylinder that holds it.
    bool rapidMeetsMaterial(const core::Vec3& from, const core::Vec3& to, const model::Tool& cutter, double radius,
                            std::size_t pathIndex, std::size_t moveIndex);

    // The lowest Z at or above `low` to which that cutter may come straight
    // down in rapid at (x, y), from above the stock, without meeting that
    // material as rapidMeetsMaterial judges it: `low` when a rapid down to it
    // is clear, else found to within kTolerance and erring high, the stock's
    // top at most.
    double rapidFloor(double x, double y, double low, const model::Tool& cutter, double radius,
                      std::size_t pathIndex, std::size_t moveIndex);

private:
    struct PathCutter {
        CutterShape shape;
        bool cuts = false;
    };

    struct Located {
        std::size_t path;
        std::size_t move;
    };

    Located locate(std::uint64_t id) const;
    void buildGrid();
    void indexBefore(std::uint64_t id);
    void indexMove(std::size_t path, std::size_t move, std::uint32_t id);
    // The cuts before `before` that reach the area and go below `below`,
    // deepest first; false when there are too many to hold.
    bool gatherCuts(const Reach& area, std::uint64_t before, double below);
    // Whether, straight down at (x, y) to a tip at z, `shape` dips below
    // the material at one of a few points, the material there bounded from
    // below by the gathered cuts: an answer the region search gives too.
    bool standsAbove(double x, double y, double z, const CutterShape& shape, const Reach& region) const;
    int binX(double x) const;
    int binY(double y) const;

    model::Stock stock_;
    const std::vector<toolpath::Toolpath>& program_;
    std::vector<std::uint64_t> firstId_; // the id of each toolpath's first move
    std::vector<PathCutter> cutters_;
    std::uint64_t moveCount_ = 0;

    // Feed moves by the grid cells their path passes, ids in program order.
    bool gridReady_ = false;
    double gridX_ = 0.0;
    double gridY_ = 0.0;
    double cell_ = 1.0;
    int columns_ = 0;
    int rows_ = 0;
    double largestRadius_ = 0.0;
    std::vector<std::vector<std::uint32_t>> cells_;
    std::uint64_t indexed_ = 0; // moves below this id are in the grid

    std::vector<std::uint32_t> ids_;
    std::vector<SweptCut> near_;
};

} // namespace vortak::simulation

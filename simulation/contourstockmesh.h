#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QMetaType>

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "geometry/clipper.h"

namespace cam {

// Comparison class of one stock surface triangle against the finished part.
enum class StockSurfaceState : std::int32_t {
    RawStock = 0,        // blank face the cutter never touched
    CutStock = 1,        // cut, but material remains (every cut face without a target)
    WithinTolerance = 2, // cut to the part within the comparison tolerance
    PossibleGouge = 3    // cut into the part by more than the tolerance
};

struct StockSurfaceTriangle {
    // Counter-clockwise seen from the side the normal points to (mm).
    std::array<gp_Pnt, 3> vertices;
    // Unit normal pointing out of the stock.
    gp_Dir normal;
    StockSurfaceState state = StockSurfaceState::RawStock;
};

// One layer's triangles in a compact form: a cap triangle as three indices
// into the cap's integer corners (1,000,000 units per mm), a wall quad as
// the integer edge it stands on between the run's heights. A triangle is
// rebuilt from them on each read, to the very coordinates and normal it
// would have had if stored. Triangles given whole are kept whole, first.
class StockTriangleRun {
public:
    StockTriangleRun() = default;
    explicit StockTriangleRun(std::vector<StockSurfaceTriangle> whole) : loose(std::move(whole)) {}

    // The triangles of one cap at z, each turned to face up or down. Caps
    // come before walls.
    void addCap(const clip::Paths& triangles, double z, bool up, StockSurfaceState state);
    // Two triangles on the edge p -> q between zBottom and zTop, the
    // material on the edge's left. Walls of one run share the heights.
    void addWall(const clip::IntPoint& p, const clip::IntPoint& q, double zBottom, double zTop,
                 StockSurfaceState state);
    void reserveWalls(std::size_t edges);
    void shrinkToFit();

    std::size_t size() const { return loose.size() + caps.size() + 2 * walls.size(); }
    bool empty() const { return size() == 0; }
    StockSurfaceTriangle operator[](std::size_t i) const;
    // The class of triangle i without building it.
    StockSurfaceState state(std::size_t i) const;
    // Heap and object bytes held.
    std::size_t bytes() const;

private:
    using Cap = std::array<std::uint32_t, 3>;
    struct Wall {
        clip::IntPoint p;
        clip::IntPoint q;
    };
    // Caps up to `end` lie at z.
    struct Plane {
        double z;
        bool up;
        std::size_t end;
    };
    std::vector<StockSurfaceTriangle> loose;
    std::vector<clip::IntPoint> capCorners;
    std::vector<Cap> caps;
    std::vector<std::uint8_t> capStates;
    std::vector<Plane> planes;
    std::vector<Wall> walls;
    std::vector<std::uint8_t> wallStates;
    double wallBottom = 0.0;
    double wallTop = 0.0;
};

// A list of triangles held as shared, read-only runs: a frame holds the
// runs the engine keeps for its layers, so neither it nor later frames copy
// the triangles of a layer that did not change. Triangles are read by value.
class StockTriangles {
public:
    using Run = std::shared_ptr<const StockTriangleRun>;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = StockSurfaceTriangle;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = StockSurfaceTriangle;

        const_iterator() = default;
        reference operator*() const { return (*(*runs)[run])[item]; }
        const_iterator& operator++()
        {
            if (++item == (*runs)[run]->size()) {
                ++run;
                item = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& o) const { return run == o.run && item == o.item; }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

    private:
        friend class StockTriangles;
        const_iterator(const std::vector<Run>* r, std::size_t k) : runs(r), run(k) {}
        const std::vector<Run>* runs = nullptr;
        std::size_t run = 0;
        std::size_t item = 0;
    };

    StockTriangles() = default;
    StockTriangles(std::initializer_list<StockSurfaceTriangle> triangles)
    {
        append(std::make_shared<const StockTriangleRun>(std::vector<StockSurfaceTriangle>(triangles)));
    }

    // Shares the run; an empty or null one adds nothing.
    void append(Run run)
    {
        if (!run || run->empty())
            return;
        count += run->size();
        ends.push_back(count);
        parts.push_back(std::move(run));
    }

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    StockSurfaceTriangle operator[](std::size_t i) const
    {
        const std::size_t k = std::upper_bound(ends.begin(), ends.end(), i) - ends.begin();
        return (*parts[k])[i - (k == 0 ? 0 : ends[k - 1])];
    }
    StockSurfaceTriangle front() const { return (*parts.front())[0]; }
    StockSurfaceTriangle back() const { return (*parts.back())[parts.back()->size() - 1]; }
    const_iterator begin() const { return const_iterator(&parts, 0); }
    const_iterator end() const { return const_iterator(&parts, parts.size()); }
    const std::vector<Run>& runs() const { return parts; }

private:
    std::vector<Run> parts;
    // Running triangle count at the end of each run.
    std::vector<std::size_t> ends;
    std::size_t count = 0;
};

struct ContourStockMesh {
    // The whole stock surface, layer by layer from the bottom.
    StockTriangles triangles;
    double comparisonTolerance = 0.05;
};

// Never changed once built, so threads share a frame without locks.
using ContourStockFrame = std::shared_ptr<const ContourStockMesh>;

// Sum of the triangle areas classed PossibleGouge, mm²; 0 for no frame.
double possibleGougeArea(const ContourStockFrame& frame);

// Last-resort cap triangulation: trapezoids between the heights of all
// vertices. True when they cover the region's area (within a few units per
// unit of perimeter); otherwise false with an empty output. Overlapping
// polygons that were never united therefore fail.
bool scanlineCapTriangulation(const clip::Paths& paths, clip::Paths& triangles);

} // namespace cam

Q_DECLARE_METATYPE(cam::ContourStockFrame)

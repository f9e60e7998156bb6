#pragma once

#include "services/vec3.h"
#include "services/verification_model.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vortak::toolpath {

struct Triangle3D {
    core::Vec3 a;
    core::Vec3 b;
    core::Vec3 c;
    core::Vec3 normal{0.0, 0.0, 1.0};

    Triangle3D() = default;
    Triangle3D(const core::Vec3& a, const core::Vec3& b, const core::Vec3& c);

    // The unit normal of the winding a, b, c; straight up when degenerate.
    void computeNormal();

    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    double minZ() const;
    double maxZ() const;
};

// A triangle mesh of a part surface with an XY grid index, answering where
// a cutter standing at (x, y) comes to rest on it from above.
class Mesh3D {
public:
    std::vector<Triangle3D> triangles;
    core::Vec3 boundsMin{1e9, 1e9, 1e9};
    core::Vec3 boundsMax{-1e9, -1e9, -1e9};
    // The cell of an index built at a fixed size.
    double cellSize = 10.0;
    // Triangles overlapping each cell in XY; filled only by an index built
    // at a fixed size.
    std::unordered_map<std::int64_t, std::vector<std::uint64_t>> grid;

    Mesh3D() = default;
    Mesh3D(const Mesh3D& other);
    Mesh3D& operator=(const Mesh3D& other);

    void addTriangle(const Triangle3D& triangle);
    void clear();
    // One index at this cell for every cutter.
    void buildIndex(double size);
    // An index per cutter size, its cell chosen by indexCellFor and built
    // on the first query of that size. Either index holds the triangles
    // present when it was asked for; later ones wait for the next call.
    void buildIndex();
    // About the cutter's diameter, 1 to 10 mm, and small enough that a cell
    // holds no more than about 64 triangles on average; quarter millimetres.
    double indexCellFor(double cutterRadius) const;
    std::int64_t cellKey(int ix, int iy) const;
    std::uint64_t triangleCount() const { return triangles.size(); }

    // The highest tip Z at which the cutter touches the mesh, or -1e9 when no
    // triangle is within reach. `allowance` offsets the surface. The index
    // only narrows the candidates: any cell gives the same Z, bit for bit.
    double dropCutter(double x, double y, const model::Tool& tool, double allowance) const;
    double dropCutterTriangle(const Triangle3D& triangle, double x, double y, const model::Tool& tool,
                              double allowance) const;

    std::vector<std::pair<core::Vec3, core::Vec3>> sliceZ(double z) const;

    static Mesh3D createRamp(double x0, double x1, double y0, double y1, double z0, double z1);
    // The top face only: from above it is the whole box.
    static Mesh3D createBox(double x0, double x1, double y0, double y1, double z0, double z1);
    static Mesh3D createHemisphere(const core::Vec3& center, double radius, int segments);

private:
    // A copy of the grid holding each triangle's XY extent, highest Z and
    // first cell beside its index, so a query scans its cells in order and
    // rejects or de-duplicates candidates without touching the triangles.
    struct CellEntry {
        double minX, maxX, minY, maxY, maxZ;
        std::int32_t ix0, iy0;
        std::uint64_t index;
    };
    struct CellIndex {
        double cellSize = 10.0;
        std::unordered_map<std::int64_t, std::vector<CellEntry>> cells;
    };

    static std::shared_ptr<const CellIndex> makeIndex(const std::vector<Triangle3D>& triangles, std::size_t count,
                                                      double size);
    // The index a cutter of this radius queries; null without one.
    std::shared_ptr<const CellIndex> indexFor(double cutterRadius) const;

    std::shared_ptr<const CellIndex> fixedIndex;
    bool perCutterIndex = false;
    // Triangles the per-cutter indexes hold.
    std::size_t indexedCount = 0;
    // The per-cutter indexes built so far; queries may run on several
    // threads at once.
    mutable std::mutex cacheMutex;
    mutable std::vector<std::shared_ptr<const CellIndex>> cache;
};

} // namespace vortak::toolpath

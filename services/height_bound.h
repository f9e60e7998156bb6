#pragma once

#include "services/mesh.h"

#include <vector>

namespace vortak::toolpath {

// The highest triangle over each cell of an XY grid, and coarser grids of
// the same up to one cell: the mesh cannot hold a cutter's tip higher than
// the highest triangle within its reach, so where a move stays above that
// no cutter need be dropped at all.
class HeightBound {
public:
    explicit HeightBound(const Mesh3D& mesh);

    // At least the highest triangle Z over the rectangle; -infinity when no
    // triangle can be there.
    double above(double xa, double ya, double xb, double yb) const;

private:
    struct Level {
        int nx;
        int ny;
        std::vector<double> z;
    };

    double x0 = 0.0;
    double y0 = 0.0;
    double cell = 1.0;
    std::vector<Level> levels;
};

} // namespace vortak::toolpath

#pragma once

// The fixtures of the stock and workpiece tests: two bodies, "A"
// (0,0,0)-(40,30,10) on level 1 and "B" (50,-10,0)-(70,20,25) on level 3, and
// an 80 x 50 rectangle of lines on the top plane from the origin.

#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>

#include "geometry/geometry.h"
#include "geometry/importedsolidbody.h"

namespace stocktest {

inline std::vector<ImportedSolidBody> twoBoxes()
{
    ImportedSolidBody a;
    a.shape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(40, 30, 10)).Shape();
    a.name = "A";
    a.level = 1;
    ImportedSolidBody b;
    b.shape = BRepPrimAPI_MakeBox(gp_Pnt(50, -10, 0), gp_Pnt(70, 20, 25)).Shape();
    b.name = "B";
    b.level = 3;
    return {a, b};
}

inline std::vector<geom::Entity> rectangle80x50()
{
    const geom::Point c[5] = {{0, 0, 0}, {80, 0, 0}, {80, 50, 0}, {0, 50, 0}, {0, 0, 0}};
    std::vector<geom::Entity> lines;
    for (int i = 0; i < 4; ++i) {
        geom::Line line(c[i], c[i + 1]);
        line.plane = "top";
        lines.emplace_back(line);
    }
    return lines;
}

} // namespace stocktest

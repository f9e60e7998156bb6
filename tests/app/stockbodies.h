#pragma once

// The two bodies of the stock and workpiece tests: "A" (0,0,0)-(40,30,10) on
// level 1 and "B" (50,-10,0)-(70,20,25) on level 3.

#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>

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

} // namespace stocktest

#pragma once

// Single toolpath moves written as briefly as a test's table wants them.

#include "cam/model/toolpath.h"

namespace testsupport {

inline cam::ToolpathMove move(double x, double y, double z, bool rapid)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    m.rapid = rapid;
    return m;
}
inline cam::ToolpathMove rapid(double x, double y, double z) { return move(x, y, z, true); }
inline cam::ToolpathMove feed(double x, double y, double z) { return move(x, y, z, false); }
inline cam::ToolpathMove plunge(double x, double y, double z)
{
    cam::ToolpathMove m = move(x, y, z, false);
    m.isPlunge = true;
    return m;
}
// A level arc about (cx, cy) at z.
inline cam::ToolpathMove arc(double x, double y, double z, bool cw, double cx, double cy)
{
    cam::ToolpathMove m = move(x, y, z, false);
    m.isArc = true;
    m.isCW = cw;
    m.center = {cx, cy, z};
    return m;
}

} // namespace testsupport

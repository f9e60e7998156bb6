#pragma once

// Moves of verification toolpaths for the tests of the checks.
#include "services/verification_model.h"

namespace svctest {

inline vortak::toolpath::Move rapid(double x, double y, double z)
{
    vortak::toolpath::Move m;
    m.position = {x, y, z};
    return m;
}

// A feed move: cutting (kind 3) unless told, 1 a plunge.
inline vortak::toolpath::Move feed(double x, double y, double z, int kind = 3)
{
    vortak::toolpath::Move m = rapid(x, y, z);
    m.type = 1;
    m.motionKind = kind;
    return m;
}

inline vortak::toolpath::Move arc(bool clockwise, double x, double y, double z, double cx, double cy)
{
    vortak::toolpath::Move m = feed(x, y, z);
    m.type = clockwise ? 2 : 3;
    m.center = {cx, cy, z};
    return m;
}

} // namespace svctest

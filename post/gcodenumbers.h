#pragma once

#include <QString>

#include <cmath>
#include <limits>

namespace cam::gcode {

// Positions, offsets, radii and peck depths: exactly 3 decimals, "." always.
inline QString mm(double value)
{
    return QString::number(value, 'f', 3);
}

// Feeds per minute: 1 decimal.
inline QString feed(double value)
{
    return QString::number(value, 'f', 1);
}

// Speeds written as integers lose their fraction; non-finite input gives 0
// instead of undefined behaviour.
inline long long truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(value);
    if (t >= 9.0e18)
        return std::numeric_limits<long long>::max();
    if (t <= -9.0e18)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(t);
}

inline QString integer(double value)
{
    return QString::number(truncated(value));
}

} // namespace cam::gcode

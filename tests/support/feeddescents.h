#pragma once

// How much of a program's feed time goes into straight descents: feed moves
// that go down with (almost) no XY travel, the way a cutter is fed from a
// safe height to where it starts cutting. Timed as the posts time them:
// length over the plunge rate for plunge and helix moves, over the cutting
// rate for the rest, arcs along their sweep.

#include "cam/model/toolpath.h"

#include <cstddef>

namespace feeddescents {

struct Options {
    double cuttingRate = 915.0;  // mm/min
    double plungeRate = 460.0;   // mm/min
    double xyTravel = 0.01;      // a descent moves no farther than this in XY
    double above = 1.0;          // a descent from higher than this over the top of stock starts in air
};

struct Figures {
    std::size_t descents = 0;    // straight feed descents; a run of them at one XY counts once
    std::size_t fromAbove = 0;   // of them, those that start higher than `above` over the top of stock
    double highestStart = 0.0;   // the highest start of a descent over the top of stock
    double descentSeconds = 0.0;
    double feedSeconds = 0.0;    // all feed moves, descents included

    double share() const { return feedSeconds > 0.0 ? descentSeconds / feedSeconds : 0.0; }
};

Figures measure(const cam::Toolpath& toolpath, double topOfStock, const Options& options = {});

// The time of one feed move from `from`, as `measure` times it.
double feedSeconds(const cam::MovePoint& from, const cam::ToolpathMove& move, const Options& options = {});

} // namespace feeddescents

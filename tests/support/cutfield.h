#pragma once

// The material a program leaves, as a height field of its own cuts, and the
// rapids that run into what still stands. Independent of the program's
// checks: the stock block, less what every feed move has swept with the
// cutter's real shape (flat or ball), walked in program order.
//
// Heights are sampled at cell centres, and at each sample the sweep of a move
// is exact. So what the walk counts is material that really stands there;
// what it may miss lies between samples: a cutter that reaches less than
// about one cell into standing material can pass.

#include "cam/model/toolpath.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace cutfield {

// The stock block: its XY rectangle and its flat top.
struct Block {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    double top = 0.0;
};

struct Cutter {
    double radius = 3.0;
    bool ball = false;
};

struct Options {
    double cell = 0.1;                  // the finest cell, mm
    std::size_t maxCells = 4'000'000;   // cells grow beyond `cell` to stay within this
    double zTolerance = 0.01;           // material this little above the cutter does not count
    double radiusTolerance = 0.01;      // a rapid's cutter is this much thinner, its tip kept
    double arcSagitta = 0.002;          // arcs are cut as chords within this of the arc
};

// What one walk found among its rapids.
struct Rapids {
    std::size_t rapids = 0;
    std::size_t intoMaterial = 0;
    double deepest = 0.0;               // mm the material stood above the cutter, worst rapid
    std::size_t worstIndex = 0;         // that rapid's index in its toolpath
    cam::MovePoint worstEnd;            // and where it ended
};

// What one walk found among its feed moves going down (straight, helix or
// ramp): those whose cutter meets no material anywhere on the way, timed as
// feeddescents times feed moves; and of the straight feeds down, how far
// each went before its cutter could meet material.
struct AirDescents {
    std::size_t moves = 0;
    double seconds = 0.0;
    double feedSeconds = 0.0;           // all feed moves

    double longFall = 2.0;              // a straight feed down farther than this through air is long
    std::size_t longFalls = 0;
    double longFallLength = 0.0;        // mm, their air parts added up
    double longestFall = 0.0;           // mm, the longest air part of any straight feed down

    double share() const { return feedSeconds > 0.0 ? seconds / feedSeconds : 0.0; }
};

class Field {
public:
    Field(const Block& block, const Cutter& cutter, const Options& options = {});

    // The cutter of the walks from now on, as when a program changes tools.
    void useCutter(const Cutter& next) { cutter = next; }

    // The larger side of a cell, mm.
    double cell() const { return std::max(hx, hy); }
    std::size_t cells() const { return heights.size(); }

    // Walks a toolpath in order: every rapid is checked along its straight
    // line against the material as the moves before left it, every feed
    // move is cut. Rapids are not cuts. The toolpath's first move has no
    // start: it is taken as the cutter standing at its end point. With
    // `air`, the feed moves are timed and the descents through air added up.
    Rapids walk(const cam::Toolpath& toolpath, AirDescents* air = nullptr);

    // The material's top at the sample nearest (x, y); minus infinity
    // outside the block.
    double heightAt(double x, double y) const;

private:
    // Calls visit(cell index, z) for every sample a cutter of `radius` sweeps
    // moving with its tip from `from` to `to`, z the lowest its underside
    // comes over the sample; samples no higher than `skipBelow` are passed.
    template <class Visit>
    void sweep(const cam::MovePoint& from, const cam::MovePoint& to, double radius, double skipBelow,
               Visit&& visit) const;
    void cut(const cam::MovePoint& from, const cam::MovePoint& to);
    double intrusion(const cam::MovePoint& from, const cam::MovePoint& to) const;
    // The highest tip at (x, y) whose cutter meets material.
    double touchHeight(double x, double y) const;

    Block block;
    Cutter cutter;
    Options options;
    double hx = 0.1, hy = 0.1;
    int nx = 0, ny = 0;
    std::vector<double> heights;
};

} // namespace cutfield

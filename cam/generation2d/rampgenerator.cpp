/*
 * Turns each contour pass into equal sloping laps from the stock top, then one flat lap at full
 * depth that removes the slope the last ramp leaves. emitRampPasses brings the cutter over the
 * pass entry and hands over to one of three emitters, with closed taking precedence over zigzag.
 * Each emitter relies on the cutter already standing at the entry at topOfStock, and finishes at
 * retract height with that end position recorded in the shared writer.
 */
#include "cam/generation2d/rampgenerator.h"

#include <algorithm>
#include <cmath>

namespace cam {

namespace {

void emitClosed(ContourMoveWriter& w, const ContourPass& pass, const RampSettings& s, int laps,
                double length)
{
    const double total = s.topOfStock - s.depth;
    w.cutList(pass.leadIn, s.topOfStock, false, s.wear, false);
    for (int k = 0; k < laps; ++k) {
        // Heights come from the lap number, so each lap starts where the one before ended. From 0
        // to -5 in 3 laps the ends are -1.667, -3.333 and -5.
        const double zs = s.topOfStock - total / laps * k;
        const double ze = s.topOfStock - total / laps * (k + 1);
        w.rampList(pass.path, zs, ze, length, false);
    }
    w.cutList(pass.path, s.depth, false);
    w.cutList(pass.leadOut, s.depth, false, false, s.wear);
    const geom::Point exit = listEnd(exitList(pass));
    w.rapid(exit, s.retract);
    w.record(exit, s.retract);
}

void emitOneWay(ContourMoveWriter& w, const ContourPass& pass, const RampSettings& s, int laps,
                double length)
{
    const double total = s.topOfStock - s.depth;
    const geom::Point entry = listStart(entryList(pass));
    const geom::Point exit = listEnd(exitList(pass));
    for (int k = 0; k < laps; ++k) {
        const double zs = s.topOfStock - total / laps * k;
        const double ze = s.topOfStock - total / laps * (k + 1);
        w.cutList(pass.leadIn, zs, false, s.wear, false);
        w.rampList(pass.path, zs, ze, length, false);
        w.cutList(pass.leadOut, ze, false, false, s.wear);
        if (k + 1 < laps) {
            w.rapid(exit, s.retract);
            w.rapid(entry, s.retract);
            // The next lap cuts its lead-in at its own zs, which equals this ze, so the plunge
            // goes exactly that deep.
            w.plunge(entry, ze);
            w.record(entry, ze);
        } else {
            w.record(exit, ze);
        }
    }
    w.rapid(w.back().position, s.retract);
    w.rapid(entry, s.retract);
    w.plunge(entry, s.depth);
    w.cutList(pass.leadIn, s.depth, false, s.wear, false);
    w.cutList(pass.path, s.depth, false);
    w.cutList(pass.leadOut, s.depth, false, false, s.wear);
    w.rapid(exit, s.retract);
    w.record(exit, s.retract);
}

void emitZigzag(ContourMoveWriter& w, const ContourPass& pass, const RampSettings& s, int laps,
                double length)
{
    const double total = s.topOfStock - s.depth;
    w.cutList(pass.leadIn, s.topOfStock, false, s.wear, false);
    for (int k = 0; k < laps; ++k) {
        const double zs = s.topOfStock - total / laps * k;
        const double ze = s.topOfStock - total / laps * (k + 1);
        w.rampList(pass.path, zs, ze, length, k % 2 == 1);
    }
    // Laps alternate direction, so after an even count the cutter is back at the path start and
    // the flat lap runs forward. After 3 laps (forward, back, forward) it stands at the path end
    // instead.
    if (laps % 2 == 0) {
        w.cutList(pass.path, s.depth, false);
        w.cutList(pass.leadOut, s.depth, false, false, s.wear);
        const geom::Point exit = listEnd(exitList(pass));
        w.rapid(exit, s.retract);
        w.record(exit, s.retract);
    } else {
        // At the end of the path: back along it and out along the lead-in.
        w.cutList(pass.path, s.depth, true);
        // The lead-in is the way out here, so the wear flag takes the last argument, as on a
        // lead-out.
        w.cutList(pass.leadIn, s.depth, true, false, s.wear);
        const geom::Point exit = listStart(entryList(pass));
        w.rapid(exit, s.retract);
        w.record(exit, s.retract);
    }
}

} // namespace

int rampLapCount(const RampSettings& settings)
{
    // Rounding up keeps each descent within the step: 5 mm at step 2 gives 2.5, so 3 laps of 1.667
    // mm. Equal heights still give one lap.
    const double laps = std::ceil(std::abs(settings.topOfStock - settings.depth) / settings.step);
    return std::max(1, static_cast<int>(laps));
}

void emitRampPasses(ContourMoveWriter& writer, const std::vector<ContourPass>& passes, bool closed,
                    const RampSettings& settings)
{
    const int laps = rampLapCount(settings);
    for (const ContourPass& pass : passes) {
        if (pass.path.empty())
            continue;
        const geom::Point entry = listStart(entryList(pass));
        if (!writer.empty())
            writer.rapid(writer.lastPosition(), settings.retract);
        // Sideways travel stays at retract height; the drop to the stock top follows, rapid as far
        // as the feed plane and then as a plunge.
        writer.rapid(entry, settings.retract);
        writer.rapid(entry, settings.feedPlane);
        writer.plunge(entry, settings.topOfStock);

        const double length = contourPathLength(pass.path);
        if (length < 0.001) {
            // Nothing to cut: leave straight up, never sideways at the stock top.
            writer.rapid(entry, settings.retract);
            writer.record(entry, settings.retract);
            continue;
        }
        if (closed)
            emitClosed(writer, pass, settings, laps, length);
        else if (settings.zigzag)
            emitZigzag(writer, pass, settings, laps, length);
        else
            emitOneWay(writer, pass, settings, laps, length);
    }
}

} // namespace cam

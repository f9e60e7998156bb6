// The parallel and steep pass builders (the periphery rings have their own
// file): they turn the machining region into planned strokes of tool-tip
// points through the stroke collector.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <BRepAlgoAPI_Section.hxx>
#include <BRepBndLib.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <gp.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "cam/generation3d/contourareacontext.h"
#include "cam/generation3d/zlevelgenerator.h"

namespace cam::contourarea {

namespace {

using Interval = std::pair<double, double>;

// Shortest stretch along a row, in model units, that still counts. Shorter intervals are dropped,
// and intervals separated by no more than this are joined.
constexpr double kIntervalEpsilon = 1e-7;

} // namespace

// Feeds the shared `current` run and `strokes` list. The row workers must use the three-argument
// form with containers of their own instead.
void Context::addContact(const Point& tip) { addContact(tip, current, strokes); }

// Extends `run` to `tip` through refineChord, which supplies the points to append; on success
// `tip` itself is not pushed here. When the chord cannot be refined, the run is flushed to `out`
// and `tip` starts a new one, so no stroke bridges the two points.
void Context::addContact(const Point& tip, std::vector<Point>& run, std::vector<PlannedStroke>& out)
{
    if (run.empty()) {
        run.push_back(tip);
        return;
    }
    std::vector<Point> refined;
    if (refineChord(run.back(), tip, 0, refined)) {
        run.insert(run.end(), refined.begin(), refined.end());
        return;
    }
    flushStroke(run, out);
    run.push_back(tip);
}

void Context::buildShallowPasses()
{
    if (op.areaShallowPattern == 1)
        buildPeripheryPasses();
    else
        buildParallelPasses();
}

// Covers the region with rows of constant v in a frame turned by `angle`. Each row is cut to the
// boundary polygon and to the region's section, then sampled with cachedDrop, and the tips are
// joined by addContact.
void Context::buildParallelPasses()
{
    report(QStringLiteral("Generating shallow parallel passes..."));
    currentSteep = false;
    gp_Trsf toFrameRotation;
    // Turning by -angle lays the rows along X, so the X extent of a section edge's box is directly
    // its u interval.
    toFrameRotation.SetRotation(gp::OZ(), -angle);
    const TopLoc_Location toFrameLocation(toFrameRotation);

    // Every row on its own: the rows run on the worker threads and their
    // strokes are kept in row order.
    std::vector<std::vector<PlannedStroke>> rows(static_cast<std::size_t>(nV) + 1);
    // Runs on several threads at once: it may write only its own `rows[index]` and locals, and
    // whatever it calls must stand concurrent use.
    const auto row = [&](std::size_t index) {
        const int i = static_cast<int>(index);
        std::vector<PlannedStroke>& out = rows[index];
        std::vector<Point> run;
        // The clamp puts the last row on vmax: with vmin 0, vmax 10 and stepover 3, index 4 gives
        // 10, not 12.
        const double v = std::min(vmax, vmin + op.stepover * i);
        const bool backwards = op.zigzag && i % 2 == 1;

        std::vector<Interval> boundaryIntervals;
        if (boundaryPolygon.empty()) {
            boundaryIntervals.emplace_back(umin, umax);
        } else {
            std::vector<double> crossings;
            const std::size_t n = boundaryPolygon.size();
            for (std::size_t k = 0; k < n; ++k) {
                const FramePoint& p = boundaryPolygon[k];
                const FramePoint& q = boundaryPolygon[(k + 1) % n];
                // The half-open test counts a vertex lying on the row once where the boundary
                // passes through it: for edges 0 to 5 and 5 to 10 at v = 5, only the second
                // counts. It also skips edges parallel to the row, which would divide by zero.
                if ((p.v <= v && v < q.v) || (q.v <= v && v < p.v))
                    crossings.push_back(p.u + (q.u - p.u) * (v - p.v) / (q.v - p.v));
            }
            std::sort(crossings.begin(), crossings.end());
            require(crossings.size() % 2 == 0, "Ambiguous machining boundary intersections.");
            // Sorted crossings pair up as entry and exit, so a concave boundary yields several
            // intervals.
            for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
                const double u0 = std::max(umin, crossings[k]);
                const double u1 = std::min(umax, crossings[k + 1]);
                if (u1 - u0 > kIntervalEpsilon)
                    boundaryIntervals.emplace_back(u0, u1);
            }
        }
        if (boundaryIntervals.empty())
            return;

        // Where the row plane meets the machining region. Non-destructive:
        // the section must not touch the tolerances of the document's faces.
        std::vector<Interval> surface;
        try {
            const gp_Pln plane(gp_Pnt(-s * v, c * v, 0.0), gp_Dir(-s, c, 0.0));
            // Standard_False postpones the computation, so the non-destructive option is set
            // before Build runs.
            BRepAlgoAPI_Section section(active().region, plane, Standard_False);
            section.SetNonDestructive(Standard_True);
            section.Build();
            require(section.IsDone(), "Contour Area cannot resolve the selected CAD trim boundaries.");
            for (TopExp_Explorer it(section.Shape(), TopAbs_EDGE); it.More(); it.Next()) {
                Bnd_Box box;
                // The box ignores triangulation and shape tolerance; either could shift the
                // interval's ends.
                BRepBndLib::AddOptimal(it.Current().Moved(toFrameLocation), box, Standard_False, Standard_False);
                if (box.IsVoid())
                    continue;
                double x0, y0, z0, x1, y1, z1;
                box.Get(x0, y0, z0, x1, y1, z1);
                if (x1 - x0 > kIntervalEpsilon)
                    surface.emplace_back(x0, x1);
            }
        } catch (const Standard_Failure&) {
            throw std::runtime_error("Contour Area cannot resolve the selected CAD trim boundaries.");
        }
        // Neighbouring faces give touching or overlapping intervals. Sorting by start lets one
        // sweep join them: [0,4], [3,6], [8,9] become [0,6], [8,9]. Without this, strokes would
        // break or repeat at face borders.
        std::sort(surface.begin(), surface.end());
        std::vector<Interval> merged;
        for (const Interval& interval : surface) {
            if (!merged.empty() && interval.first <= merged.back().second + kIntervalEpsilon)
                merged.back().second = std::max(merged.back().second, interval.second);
            else
                merged.push_back(interval);
        }

        std::vector<Interval> rowIntervals;
        for (const Interval& b : boundaryIntervals) {
            // Boundary [0,10] against surface [-1,4] and [6,12] leaves [0,4] and [6,10], still in
            // ascending u.
            for (const Interval& m : merged) {
                const double u0 = std::max(b.first, m.first);
                const double u1 = std::min(b.second, m.second);
                if (u1 - u0 > kIntervalEpsilon)
                    rowIntervals.emplace_back(u0, u1);
            }
        }
        // Reverses only the order of the intervals; the sample index `j` reverses the travel
        // inside each one.
        if (backwards)
            std::reverse(rowIntervals.begin(), rowIntervals.end());

        for (const Interval& interval : rowIntervals) {
            const double length = interval.second - interval.first;
            // Rounding up keeps the spacing within sampleStep: length 1.05 at step 0.5 gives three
            // pieces of 0.35. Both ends are sampled.
            const int n = std::max(1, static_cast<int>(std::ceil(length / sampleStep)));
            for (int k = 0; k <= n; ++k) {
                const int j = backwards ? n - k : k;
                double x = 0.0, y = 0.0;
                fromFrame(interval.first + j * length / n, v, x, y);
                Point tip;
                // A failed drop ends the stroke, so the samples on either side of it are not
                // joined.
                if (cachedDrop(x, y, tip, true))
                    addContact(tip, run, out);
                else
                    flushStroke(run, out);
            }
            flushStroke(run, out);
        }
    };
    runInBatches(rows.size(), row, [&](std::size_t index) {
        for (PlannedStroke& stroke : rows[index])
            strokes.push_back(std::move(stroke));
        rows[index].clear();
    });
}

// Has the Z-level generator compute the wall contours, then clips them to the boundary and
// collects the pieces as strokes.
void Context::buildSteepPasses()
{
    report(QStringLiteral("Generating steep Z-level passes and checking clearance..."));
    currentSteep = true;
    // Without depth there are no levels: areaMethod 2 simply adds no steep strokes, while other
    // methods fail.
    if (op.topOfStock - op.depth < 1e-8) {
        require(op.areaMethod == 2, "Steep finishing requires a nonzero Z depth range.");
        return;
    }

    // The steep walls are the Z-level generator's: a throw-away operation
    // carries this one's faces, heights and direction to it.
    auto levels = std::make_shared<ZLevelProfileOperation>();
    levels->selectedFaces = op.selectedFaces;
    levels->targetShape = target;
    levels->toolId = op.toolId;
    levels->topOfStock = op.topOfStock;
    levels->depth = op.depth;
    levels->stepDown = op.areaSteepStepdown;
    levels->steepAngleThreshold = steepLowerAngle;
    levels->stockToLeaveWalls = op.stockToLeave;
    levels->stockToLeaveFloors = 0.0;
    levels->clearanceHeight = op.clearanceHeight;
    levels->retractHeight = op.retractHeight;
    levels->feedHeight = op.feedHeight;
    levels->climbMilling = op.climbMilling;
    // A quarter of the ball radius, but at least 0.1: radius 6 gives 1.5, radius 0.3 gives 0.1.
    levels->leadInArcRadius = levels->leadOutArcRadius = std::max(0.1, ballRadius * 0.25);

    std::vector<std::vector<geom::Point>> contours;
    try {
        ZLevelGenerator::generate(levels, copyTool(tool), target, collisionBodies, op.areaMethod == 2, &contours,
                                  cancel ? *cancel : std::function<bool()>());
    } catch (const std::runtime_error& e) {
        // The failure is recognised by its exact text, so the generator must throw this same
        // constant; other errors pass through unchanged.
        if (std::string(e.what()) == kZLevelOffsetFailedText)
            throw std::runtime_error("Contour Area 3D cutter offset failed; no toolpath was generated.");
        throw;
    }

    for (const std::vector<geom::Point>& contour : contours) {
        for (std::size_t i = 1; i < contour.size(); ++i) {
            const Point to(contour[i]);
            for (const auto& [p, q] : clipToBoundary(Point(contour[i - 1]), to)) {
                // A piece that does not start where the run ended means the contour left the
                // boundary in between, so a new stroke begins. Otherwise `p` is already the run's
                // last point and only `q` is added.
                if (!current.empty() && current.back().distanceTo3D(p) > 1e-7)
                    flushStroke();
                if (current.empty())
                    current.push_back(p);
                current.push_back(q);
            }
            // Ends the stroke once the contour is outside, even if it comes back in at the same
            // point.
            if (!insideBoundary(to))
                flushStroke();
        }
        // Keeps the end of one contour from being joined to the start of the next.
        flushStroke();
    }
    flushStroke();
}

} // namespace cam::contourarea

#pragma once

#include <vector>

#include <QPoint>
#include <QRect>

#include <AIS_InteractiveObject.hxx>
#include <Standard_Handle.hxx>

#include "cam/dialogs/holecandidate.h"

class AIS_InteractiveContext;
class CanvasWidget;

namespace cam {

// Every vertical hole of the model in scan order: drawing circles and arcs of
// a half turn or more, then the circular edges and cylinder walls of the
// imported bodies that run half round or more, merged where they describe
// one hole. With a window (logical
// widget pixels) only holes whose centre shows inside it are kept.
std::vector<HoleCandidate> scanAllHoles(const CanvasWidget& canvas, const QRect* window);

// The candidate whose centre or drawn rim lies nearest to pos (logical
// pixels) and within 25 pixels, or -1. outDistance gets the best distance
// when the search ran.
int findCandidateNearScreenPos(const CanvasWidget& canvas, const std::vector<HoleCandidate>& candidates,
                               const QPoint& pos, double* outDistance);

// Indices of the candidates whose centre shows inside the window (logical
// pixels, border included); none without a view.
std::vector<std::size_t> candidatesInWindow(const CanvasWidget& canvas, const std::vector<HoleCandidate>& candidates,
                                            const QRect& window);

// The numbered markers of the chosen holes on the canvas: per point a
// circle and its label "[n]", then dashed segments from each point to the
// next. Drawn only where the canvas has a display context.
class HoleMarkers {
public:
    HoleMarkers() = default;
    HoleMarkers(const HoleMarkers&) = delete;
    HoleMarkers& operator=(const HoleMarkers&) = delete;
    ~HoleMarkers();

    // Replaces the markers; missing[i] shows point i as a hole the model
    // no longer has (red circle).
    void update(const CanvasWidget& canvas, const std::vector<geom::Point>& points,
                const std::vector<bool>& missing = {});
    void clear();
    // Circle and label of point 1, of point 2, ..., then the segments.
    const std::vector<opencascade::handle<AIS_InteractiveObject>>& objects() const { return shown; }

private:
    opencascade::handle<AIS_InteractiveContext> context;
    std::vector<opencascade::handle<AIS_InteractiveObject>> shown;
};

// The sweep an arc runs, in radians, as Arc::pointAt runs it.
double arcSweep(const geom::Arc& arc);

} // namespace cam

#pragma once

#include <vector>

#include <QPoint>
#include <QRect>

#include "cam/dialogs/holecandidate.h"

class CanvasWidget;

namespace cam {

// Every vertical hole of the model in scan order: drawing circles and arcs of
// a half turn or more, then the circular edges and cylinder walls of the
// imported bodies, merged where they describe one hole. With a window (logical
// widget pixels) only holes whose centre shows inside it are kept.
std::vector<HoleCandidate> scanAllHoles(const CanvasWidget& canvas, const QRect* window);

// The candidate whose centre or drawn rim lies nearest to pos (logical
// pixels) and within 25 pixels, or -1. outDistance gets the best distance
// when the search ran.
int findCandidateNearScreenPos(const CanvasWidget& canvas, const std::vector<HoleCandidate>& candidates,
                               const QPoint& pos, double* outDistance);

// The sweep an arc runs, in radians, as Arc::pointAt runs it.
double arcSweep(const geom::Arc& arc);

} // namespace cam

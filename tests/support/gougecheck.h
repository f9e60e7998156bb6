#pragma once

// An independent check that a toolpath leaves a part whole: the part is
// triangulated finely, and along every feed move the cutter, its radius a
// little smaller, is dropped onto the triangles from above. A point whose
// move runs below the dropped height cuts into the part. The nick of such a
// point is how much smaller the cutter's radius would have to be, its tip
// where it is, for the point to clear.

#include "cam/model/tool.h"
#include "cam/model/toolpath.h"
#include "services/mesh.h"

#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <functional>

namespace gougecheck {

struct Options {
    double sampleStep = 0.1;     // along every feed move, arcs included
    double radiusShrink = 0.01;  // the cutter dropped is this much thinner
    double zTolerance = 0.005;   // a point may run this far below the drop
    double nickResolution = 0.001;
};

struct Summary {
    std::size_t samples = 0;      // points dropped
    std::size_t gougingPoints = 0;
    double widestNick = 0.0;      // mm of radius
    double deepestCut = 0.0;      // mm below the dropped height, at the widest nick
    cam::MovePoint worst;         // the point of the widest nick
    bool cancelled = false;

    bool gouges() const { return gougingPoints > 0; }
};

// The part's faces triangulated to `deflection` (mm) and indexed per cutter.
vortak::toolpath::Mesh3D meshOf(const TopoDS_Shape& part, double deflection);

// The drop cutter's view of a tool: flat, ball or bull nose.
vortak::model::Tool cutterOf(const cam::Tool& tool);

// Checks every feed move (rapids are not cuts). `keepGoing`, asked now and
// then, stops the check early when it returns false.
Summary check(const vortak::toolpath::Mesh3D& part, const cam::Toolpath& toolpath,
              const vortak::model::Tool& cutter, const Options& options = {},
              const std::function<bool()>& keepGoing = {});

// The radius reduction that clears (x, y, z): 0 when the cutter, shrunk by
// the options' radiusShrink, already clears; the whole shrunk radius when
// not even a needle would.
double nickAt(const vortak::toolpath::Mesh3D& part, const vortak::model::Tool& cutter, double x, double y,
              double z, const Options& options = {});

} // namespace gougecheck

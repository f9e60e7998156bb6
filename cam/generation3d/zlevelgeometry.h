#pragma once

// The cutter model and contact geometry behind Z-level finishing, declared
// for their tests. Positions are tool tips in millimetres; a height is added
// to a point's Z. Every function only reads the shapes it is given (booleans
// run non-destructively) and throws std::runtime_error with a user message
// when a construction or distance computation fails.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <Bnd_Box.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "geometry/clipper.h"
#include "geometry/geometry.h"

namespace cam::zlevel {

// Shortfall of clearance tolerated against the part.
constexpr double kContactTol = 0.03;
// Extra distance every probe keeps from a check shape.
constexpr double kCheckShapeMargin = 0.5;
// A cutter touches a face when its corner centres lie this close to the
// offset distance from it.
constexpr double kContactBand = 0.04;

// A vertex at a + height when the lifted points nearly coincide, else the
// straight edge between them.
TopoDS_Shape line(const geom::Point& a, const geom::Point& b, double height);
// The region swept by a horizontal disk of `radius` centred `height` above
// the moving point.
TopoDS_Shape sweptDisk(const geom::Point& a, const geom::Point& b, double height, double radius);
// The region swept by the cutter axis between the two heights while the tip
// moves from a to b; for a vertical move the axis segment it covers.
TopoDS_Shape curtain(const geom::Point& a, const geom::Point& b, double low, double high);
// Minimum distance; +infinity for a null target or one without faces.
double clearance(const TopoDS_Shape& probe, const TopoDS_Shape& target);
// The part material above the cutter's corner centres at tip height z, or a
// null shape when there is none. `partBox` is the part's bounding box.
TopoDS_Shape cutterHeightBand(const TopoDS_Shape& part, const Bnd_Box& partBox, double z, double radius,
                              double cornerRadius, double bodyRadius);

// The cutter as the move check sees it.
struct CutterBody {
    double radius = 0.0;       // R
    double cornerRadius = 0.0; // R for a ball, 0 for a flat end mill
    double wallStock = 0.0;
    double bodyRadius = 0.0; // max(R, shank radius)
    double fluteLength = 0.0;
    double overallLength = 0.0;
    double flatRadius() const { return radius - cornerRadius; }
};

// Bounding boxes of the move check's targets (void for a null shape), so
// that a probe whose box lies clear of a target's box needs no exact
// distance. The verdicts are the same with or without them.
struct MoveTargetBoxes {
    Bnd_Box part;
    Bnd_Box band;
    std::vector<Bnd_Box> checkShapes; // one per check shape
};
// A conservative box of a shape from its geometry; void for a null shape.
Bnd_Box shapeBox(const TopoDS_Shape& shape);

// What stops a move: the part at the cutter's end, the part above it (the
// band against the flutes, the part against the shank) or a check shape.
enum class MoveBlocker { None, PartAtTip, PartAbove, CheckShape };

// Whether the whole cutter can move from a to b (same Z, or same XY) without
// cutting the part, rubbing the band with its flutes or nearing a check
// shape. A failed flute test writes its distances into `detail`; `blocker`
// receives what stopped the move.
bool verifyMove(const geom::Point& a, const geom::Point& b, const TopoDS_Shape& part, const TopoDS_Shape& band,
                const std::vector<TopoDS_Shape>& checkShapes, const CutterBody& cutter,
                std::string* detail = nullptr, const MoveTargetBoxes* boxes = nullptr,
                MoveBlocker* blocker = nullptr);
// True when the point, lifted by 0.001 mm, lies inside a solid of the part.
bool insideFinishedSolid(const geom::Point& point, const TopoDS_Shape& part);
// Every face in explorer order, a face reached twice listed twice.
std::vector<TopoDS_Face> allFaces(const TopoDS_Shape& shape);
// Round-joined outward offset of closed outlines by `distance` mm.
clip::Paths finishingOffset(const clip::Paths& paths, double distance);

// Slope from the horizontal in degrees when it is the same all over the face
// (planes, vertical-axis cylinders and cones), else nothing.
std::optional<double> constantSlope(const TopoDS_Face& face);
// Whether the cutter with its tip at `tip` touches one of the faces where
// that face is at least `limit` degrees steep. `faceBoxes`, when given, holds
// one bounding box per face and lets faces far from the cutter be skipped.
bool selectedSteepContact(const geom::Point& tip, const std::vector<TopoDS_Face>& faces, double offsetDistance,
                          double cornerRadius, double flatRadius, double limit,
                          const std::vector<Bnd_Box>* faceBoxes = nullptr);
// The closed outline resampled at height z so that no two neighbours lie
// farther apart than `spacing`; the closing vertex is not repeated.
std::vector<geom::Point> sample(const clip::Path& outline, double z, bool reverse, double spacing);
// A quarter-circle lead ending (entry) or starting (exit) at `point`,
// tangent to `direction`; side +1 lies left of the travel, -1 right. Empty
// for a degenerate direction or radius.
std::vector<geom::Point> leadArc(const geom::Point& point, const geom::Point& direction, double radius, int side,
                                 bool entry, double spacing);

// Throws the move-limit message when a run would hold more than the
// generation limit of moves (or, in contour mode, stroke points).
void requireMoveBudget(std::size_t count);

} // namespace cam::zlevel

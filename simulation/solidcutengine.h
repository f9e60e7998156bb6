#pragma once

#include <memory>
#include <vector>

#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

#include "geometry/chain.h"
#include "geometry/geometry.h"

namespace cam {

class Operation;

// Removes one operation's material from a B-rep stock, flat-bottomed 2.5D:
// the qualifying feed moves are merged in the plane, thickened by the cutter
// radius and extruded from the depth to 1 mm above the top, then cut with one
// boolean. Facing removes a layer, drilling one pointed hole per hole, and a
// pocket whose sweep fails falls back to its chains. Cut functions answer
// true when the stock was replaced; on false the stock is untouched. Kernel
// exceptions never leave the cut functions.
class SolidCutEngine {
public:
    SolidCutEngine() = delete;

    static bool cutOperationStep(TopoDS_Shape& stock, const std::shared_ptr<Operation>& op, double topZ,
                                 double depth, const Bnd_Box& stockBox);
    static bool cutFacingStep(TopoDS_Shape& stock, double topZ, double depth, const Bnd_Box& stockBox);
    static bool cutDrillStep(TopoDS_Shape& stock, double x, double y, double topZ, double depth, double diameter,
                             double tipAngle);

    // The compound of prisms swept by moves 0..lastMoveIndex (all when it is
    // out of range), from solidTop down by height; null when nothing is swept
    // or a considered move has a non-finite coordinate. Kernel exceptions
    // pass to the caller.
    static TopoDS_Shape buildSweptToolpathSolid(const std::shared_ptr<Operation>& op, double solidTop,
                                                double height, double depth, int lastMoveIndex);
    // Edges flattened to z and healed; null when they do not join.
    static TopoDS_Wire buildWireFromChain(const geom::GeometryChain& chain, double z);
    static TopoDS_Wire buildWireFromEntities(const std::vector<geom::Entity>& entities, double z);

    // Cuts by the swept moves up to lastMoveIndex (all when negative).
    static bool cutOperationProgressive(TopoDS_Shape& stock, const std::shared_ptr<Operation>& op, double topZ,
                                        double depth, int lastMoveIndex, const Bnd_Box& stockBox);
    // The same for the first fraction of the moves (all from 0.98 on).
    static bool cutPocketProgressive(TopoDS_Shape& stock, const std::shared_ptr<Operation>& op, double topZ,
                                     double depth, double fraction, const Bnd_Box& stockBox);
    // One flat-end slot from the segment's lower end up to 1 mm above the top.
    static bool cutSweptSegment(TopoDS_Shape& stock, const gp_Pnt& from, const gp_Pnt& to, double diameter,
                                double topZ);
    // The first chain less what the cutter cannot reach (in and out by its
    // radius), with the further chains as islands; null on any failure.
    static TopoDS_Shape buildPocketSolidFromToolpath(const std::shared_ptr<Operation>& op, double solidTop,
                                                     double height, double depth);
};

} // namespace cam

#pragma once

#include "services/vec3.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vortak::model {

// The cutter type of a cutter with a conical point (drills, chamfer mills,
// engraving tools): a cone of coneAngle from a flat of tipDiameter out to
// its diameter, or to where its flutes end when the cone is taller.
constexpr std::int32_t kConeCutterType = 4;

// The cutter as the pre-post checks see it.
struct Tool {
    std::string id;
    std::string name = "End Mill";
    // 1 ball nose, 2 bull nose, kConeCutterType a cone, anything else flat
    std::int32_t type = 0;
    double diameter = 10.0;
    double cornerRadius = 0.0;
    double coneAngle = 0.0;   // a cone's included angle, degrees
    double tipDiameter = 0.0; // the flat at a cone's tip
    double fluteLength = 30.0; // the shank begins this far above the tip
    double gaugeLength = 75.0; // the holder begins this far above the tip
    double shankDiameter = 10.0;
    std::int32_t fluteCount = 4;
    std::string material = "Carbide";
    double spindleRpm = 2500.0;
    double feedRate = 400.0;
    double plungeRate = 200.0;

    // A cone the checks can follow: a cone cutter of a usable angle and tip.
    bool hasCone() const
    {
        return type == kConeCutterType && coneAngle > 1.0 && coneAngle < 179.0 && tipDiameter >= 0.0
            && tipDiameter <= diameter;
    }
};

// The raw material as a box; its origin is the minimum X and Y and the top Z.
struct Stock {
    std::int32_t type = 0;
    double sizeX = 100.0;
    double sizeY = 100.0;
    double sizeZ = 25.0;
    core::Vec3 origin;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + sizeX; }
    double maxY() const { return origin.y + sizeY; }
    double maxZ() const { return origin.z; }
};

struct Fixture {
    std::string id;
    std::string name;
    core::Vec3 min;
    core::Vec3 max;
};

struct Setup {
    std::string id = "setup-1";
    std::string name = "Setup 1";
    std::string machineId = "standard-vmc-3axis";
    std::int32_t workOffset = 54;
    // The work offset: the machine position of program zero, so that a
    // move's machine position is its program position plus this.
    core::Vec3 origin;
    Stock stock;
    std::vector<Fixture> fixtures;
    double fixtureSafeZ = 50.0; // must clear every fixture by 5 mm
};

} // namespace vortak::model

namespace vortak::toolpath {

struct Move {
    std::int32_t type = 0;       // 0 rapid, 1 feed, 2 clockwise arc, 3 counter-clockwise arc
    std::int32_t motionKind = 0; // 0 rapid, 1 plunge, 3 cutting
    core::Vec3 position;
    core::Vec3 center;
    double feedRate = 0.0; // 0: not given
    bool compStart = false;
    bool compEnd = false;
    bool helix = false;

    bool isRapid() const { return type == 0; }
    bool isArc() const { return type == 2 || type == 3; }
};

struct ToolpathStats {
    double cuttingLength = 0.0;
    double rapidLength = 0.0;
    double estimatedTime = 0.0;
    core::Vec3 boundsMin{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity()};
    core::Vec3 boundsMax{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
};

// The operation type of drilling, whose vertical rapids are canned cycles.
constexpr std::int32_t kDrillOperation = 3;

// One operation's toolpath for the checks, with what the converter knows of
// the operation: its cutter, feeds, type and heights.
struct Toolpath {
    std::string name;
    std::string toolId;
    std::vector<Move> moves;
    ToolpathStats stats;

    model::Tool tool;                  // the operation's real cutter
    std::int32_t operationType = -1;   // the operation type number; -1 unknown
    // The operation's number in the list the user sees; 0 unknown, and the
    // checks then number it by its place among the toolpaths.
    std::int32_t listNumber = 0;
    // Why its feed moves cut into the modelled part on purpose (an engraving,
    // threads the model does not hold); empty when they must not.
    std::string cutsPartByDesign;
    double feedRate = 0.0;             // cutting feed, mm/min; 0 not given
    double plungeRate = 0.0;           // plunge feed, mm/min; 0 not given
    std::optional<double> topOfStock;  // the operation's top-of-stock height
    std::optional<double> depth;       // the operation's final depth

    // Rebuilds the statistics; rapids are timed at rapidFeedRate (mm/min).
    void calculateStats(double rapidFeedRate);
};

// The angle an arc move turns through about its centre, starting at `from`:
// positive, in its own direction, a full turn when it ends where it began.
double arcSweep(const core::Vec3& from, const Move& arc);

// The point a fraction t (0 to 1) along an arc move that starts at `from`;
// radius and Z change evenly from start to end.
core::Vec3 arcPoint(const core::Vec3& from, const Move& arc, double sweep, double t);

// The length of a move that starts at `from`, arcs along their sweep.
double moveLength(const core::Vec3& from, const Move& move);

// A stock box around the moves of all toolpaths. Its top is `knownTop` when
// given, else the highest top-of-stock height of the toolpaths, else the
// highest move end point; clearance moves above the stock stay outside it.
model::Stock stockAroundToolpaths(const std::vector<Toolpath>& toolpaths,
                                  std::optional<double> knownTop = std::nullopt);

} // namespace vortak::toolpath

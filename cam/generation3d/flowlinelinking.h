#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/model/tool.h"
#include "cam/model/toolpath.h"
#include "geometry/geometry.h"

namespace cam {

// The ordering, linking and move checks of the flowline face engine. Declared
// here for their tests; only the engine calls them.
namespace flowline {

constexpr std::size_t kMaxMoves = 2000000;
extern const char* const kCancelledText;

// One trimmed, compensated run of tool-tip points along a pass row.
struct Stroke {
    std::vector<geom::Point> points;
    int pass = 0;
    std::size_t faceIndex = 0;
};

// What one engine call shares with the linking.
struct LinkContext {
    double clearanceHeight = 50.0;
    double feedHeight = 10.0;
    double stepDown = 0.5;
    double chordTolerance = 0.01;
    int cuttingStyle = 0;
    TopoDS_Shape target; // finished part; may be null
    ToolType toolType = ToolType::EndMill;
    double overallLength = 50.0;
    double shankDiameter = 10.0;
    double radius = 0.0;       // R
    double cornerRadius = 0.0; // r
    double requiredClearance = 0.0;
    std::vector<Bnd_Box> fixtureBoxes;
    std::function<bool()> keepGoing; // false stops; empty never stops

    double joinDistance() const;
    double neighbourReach() const;
    double envelopeRadius() const;
};

// Throws std::runtime_error with the cancel text when keepGoing says stop;
// asks it only every `every` calls of `counter`.
void checkCancel(const LinkContext& context, std::size_t& counter, std::size_t every = 256);

// The move list with the engine's bounds on every append.
class MoveList {
public:
    void append(const geom::Point& position, bool rapid, bool plunge);
    void removeLast() { moves.pop_back(); }
    std::vector<ToolpathMove> moves;
};

// Cuts every stroke once, linking down where the checks allow it.
void orderAndLink(std::vector<Stroke>& strokes, std::size_t faceCount, const LinkContext& context,
                  MoveList& list);

// Whether the cutter may feed from tip p to tip q without retracting.
bool canStayDown(const LinkContext& context, const geom::Point& p, const geom::Point& q);

// Conservative envelope boxes of every move pair against the fixture boxes.
void checkFixtures(const LinkContext& context, const std::vector<ToolpathMove>& moves);

// The cutter's end along every feed against the finished part (with a target
// only): throws when material would lie deeper in it than the chord
// tolerance.
void checkGouge(const LinkContext& context, const std::vector<ToolpathMove>& moves);

} // namespace flowline
} // namespace cam

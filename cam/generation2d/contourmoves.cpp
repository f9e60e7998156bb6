/*
 * Translates contour geometry into toolpath moves. Lines become one feed and arcs one arc move,
 * while splines and ellipses are sampled into short feeds. The cut methods hold a constant Z, and
 * the ramp methods spread a Z change over the travelled length; both can run a list backwards.
 * Moves made here pass through push, which enforces the size limit. The free functions measure a
 * path and find where a pass begins and ends.
 */
#include "cam/generation2d/contourmoves.h"

#include <stdexcept>
#include <variant>

#include "cam/generation2d/generationlimits.h"

namespace cam {

namespace {

// Other kinds of entity, such as points and circles, give an empty list, so they add neither moves
// nor length.
std::vector<geom::Point> curveSamples(const geom::Entity& entity)
{
    if (const auto* spline = std::get_if<geom::Spline>(&entity))
        return spline->samplePoints(-1);
    if (const auto* ellipse = std::get_if<geom::Ellipse>(&entity))
        return ellipse->samplePoints(64);
    return {};
}

double samplesLength(const std::vector<geom::Point>& samples)
{
    double length = 0.0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        length += samples[i - 1].distanceTo3D(samples[i]);
    return length;
}

} // namespace

void ContourMoveWriter::push(const ToolpathMove& move)
{
    if (m_moves.size() >= kMaxGenerationMoves)
        throw std::runtime_error(
            "Contour exceeds five million moves; reduce the levels, passes or geometry.");
    m_moves.push_back(move);
}

void ContourMoveWriter::rapid(const geom::Point& at, double z)
{
    ToolpathMove m;
    m.position = geom::Point(at.x, at.y, z);
    m.rapid = true;
    push(m);
}

void ContourMoveWriter::plunge(const geom::Point& at, double z)
{
    ToolpathMove m;
    m.position = geom::Point(at.x, at.y, z);
    m.isPlunge = true;
    push(m);
}

void ContourMoveWriter::feed(const geom::Point& at, double z)
{
    ToolpathMove m;
    m.position = geom::Point(at.x, at.y, z);
    push(m);
}

// The moves above leave m_last alone, so the caller has to record where the tool rests after a
// pass.
void ContourMoveWriter::record(const geom::Point& at, double z)
{
    m_last = geom::Point(at.x, at.y, z);
}

// Writes only the target of each move and relies on the tool already standing at the entity's
// other end.
void ContourMoveWriter::cut(const geom::Entity& entity, double z, bool reversed)
{
    if (const auto* line = std::get_if<geom::Line>(&entity)) {
        feed(reversed ? line->start : line->end, z);
    } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        const geom::Point to = reversed ? arc->startPoint() : arc->endPoint();
        ToolpathMove m;
        m.position = geom::Point(to.x, to.y, z);
        m.isArc = true;
        // Running an arc backwards flips its sense: a counter-clockwise arc is written as
        // clockwise when reversed.
        m.isCW = reversed ? arc->ccw : !arc->ccw;
        m.center = geom::Point(arc->center.x, arc->center.y, arc->center.z);
        push(m);
    } else {
        const std::vector<geom::Point> samples = curveSamples(entity);
        if (samples.size() < 2)
            return;
        if (reversed) {
            // The tool already stands on the last sample, so it is skipped: four samples give
            // moves to 2, 1 and 0, and the forward loop gives 1, 2 and 3.
            for (std::size_t i = samples.size() - 1; i-- > 0;)
                feed(samples[i], z);
        } else {
            for (std::size_t i = 1; i < samples.size(); ++i)
                feed(samples[i], z);
        }
    }
}

void ContourMoveWriter::cutList(const EntityList& list, double z, bool reversed,
                                bool compStartFirst, bool compEndLast)
{
    const std::size_t before = m_moves.size();
    if (reversed) {
        for (std::size_t i = list.size(); i-- > 0;)
            cut(list[i], z, true);
    } else {
        for (const geom::Entity& entity : list)
            cut(entity, z, false);
    }
    // If the list produced nothing, setting a flag would index past the end or mark a move of an
    // earlier list. A single move can carry both flags.
    if (m_moves.size() == before)
        return;
    if (compStartFirst)
        m_moves[before].compStart = true;
    if (compEndLast)
        m_moves.back().compEnd = true;
}

void ContourMoveWriter::rampEntity(const geom::Entity& entity, double zs, double ze, double length,
                                   double& covered, bool reversed)
{
    // Going from 0 to -2 over a length of 40, the point reached after 10 lies at -0.5. The length
    // must be greater than zero.
    auto zAt = [&](double a) { return zs + (ze - zs) * a / length; };
    if (const auto* line = std::get_if<geom::Line>(&entity)) {
        covered += line->start.distanceTo(line->end);
        feed(reversed ? line->start : line->end, zAt(covered));
    } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        // The length is added before the move is written, because Z belongs to the point being
        // reached. An arc whose ends differ in Z becomes a helix.
        covered += getArcLength(*arc);
        const geom::Point to = reversed ? arc->startPoint() : arc->endPoint();
        ToolpathMove m;
        m.position = geom::Point(to.x, to.y, zAt(covered));
        m.isArc = true;
        m.isCW = reversed ? arc->ccw : !arc->ccw;
        m.center = geom::Point(arc->center.x, arc->center.y, arc->center.z);
        push(m);
    } else {
        const std::vector<geom::Point> samples = curveSamples(entity);
        if (samples.size() < 2)
            return;
        if (reversed) {
            for (std::size_t i = samples.size() - 1; i-- > 0;) {
                covered += samples[i].distanceTo3D(samples[i + 1]);
                feed(samples[i], zAt(covered));
            }
        } else {
            for (std::size_t i = 1; i < samples.size(); ++i) {
                covered += samples[i - 1].distanceTo3D(samples[i]);
                feed(samples[i], zAt(covered));
            }
        }
    }
}

// The distance restarts at zero for each list and grows in either direction of travel, so a
// reversed list also goes from zs to ze. The last move lands on ze only if length is the measured
// length of this same list.
void ContourMoveWriter::rampList(const EntityList& list, double zs, double ze, double length,
                                 bool reversed)
{
    double covered = 0.0;
    if (reversed) {
        for (std::size_t i = list.size(); i-- > 0;)
            rampEntity(list[i], zs, ze, length, covered, true);
    } else {
        for (const geom::Entity& entity : list)
            rampEntity(entity, zs, ze, length, covered, false);
    }
}

// Has to measure each kind of entity the way rampEntity does; a difference would make a ramp end
// above or below its target Z.
double contourPathLength(const EntityList& path)
{
    double length = 0.0;
    for (const geom::Entity& entity : path) {
        if (const auto* line = std::get_if<geom::Line>(&entity))
            length += line->start.distanceTo(line->end);
        else if (const auto* arc = std::get_if<geom::Arc>(&entity))
            length += getArcLength(*arc);
        else
            length += samplesLength(curveSamples(entity));
    }
    return length;
}

// The list must not be empty, here and in listEnd. emitLevels ensures this by skipping passes
// without a path.
geom::Point listStart(const EntityList& list)
{
    return geom::getStartPoint(list.front(), false);
}

geom::Point listEnd(const EntityList& list)
{
    return geom::getEndPoint(list.back(), false);
}

// A pass without a lead-in starts on the path itself. The result refers into the pass, so it must
// not outlive it; exitList works the same way.
const EntityList& entryList(const ContourPass& pass)
{
    return pass.leadIn.empty() ? pass.path : pass.leadIn;
}

const EntityList& exitList(const ContourPass& pass)
{
    return pass.leadOut.empty() ? pass.path : pass.leadOut;
}

} // namespace cam

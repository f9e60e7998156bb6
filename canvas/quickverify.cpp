/*
 * Builds the swept trail of a cutter as loose triangles, together with the bookkeeping needed to
 * show it piece by piece. Each feed move is broken into sample points, and each step between
 * samples adds a band and a disc. The running point counts let a caller cut the list at any move,
 * and the chunk starts group moves so that a part can be rebuilt alone. trailTriangulation then
 * turns a range of points into a mesh.
 */
#include "canvas/quickverify.h"

#include <algorithm>
#include <cmath>

#include "canvas/backplotmoves.h"

namespace canvas {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr int kDiscSegments = 24;

// A fan of 24 triangles around the centre, lying flat in XY. That is 72 points per disc, by far
// the larger share of a step's 78.
void appendDisc(std::vector<gp_Pnt>& out, const gp_Pnt& p, double r)
{
    for (int i = 0; i < kDiscSegments; ++i) {
        const double a = kTwoPi * i / kDiscSegments;
        const double b = kTwoPi * (i + 1) / kDiscSegments;
        out.push_back(p);
        out.emplace_back(p.X() + r * std::cos(a), p.Y() + r * std::sin(a), p.Z());
        out.emplace_back(p.X() + r * std::cos(b), p.Y() + r * std::sin(b), p.Z());
    }
}

// Where a feed move is sampled: its end, or points along its arc every 4
// degrees (at least four) at the start's height.
std::vector<gp_Pnt> samples(const cam::MovePoint& from, const cam::ToolpathMove& move)
{
    const gp_Pnt end(move.position.x, move.position.y, move.position.z);
    if (!move.isArc)
        return {end};
    const cam::MovePoint& c = move.center;
    const double radius = std::hypot(from.x - c.x, from.y - c.y);
    // An arc with almost no radius, or one above 1000, is treated as a straight move to its end.
    if (radius <= 0.0001 || radius > 1000.0)
        return {end};
    const double sweep = arcSweep(from, move);
    // A nearly full turn is believed only when start and end coincide. With distinct ends the move
    // is drawn straight instead of as a whole circle.
    if (std::abs(sweep) > kTwoPi - 0.05 && from.distanceTo(move.position) >= 0.0001)
        return {end};
    // A quarter turn gives 90 / 4 = 22 steps after truncation, each slightly over 4 degrees; a 10
    // degree arc is raised from 2 steps to 4.
    const int n = std::max(4, static_cast<int>(std::abs(sweep) * 180.0 / M_PI / 4.0));
    const double a0 = std::atan2(from.y - c.y, from.x - c.x);
    std::vector<gp_Pnt> out;
    out.reserve(std::size_t(n));
    // Counting starts at 1 because the caller already holds the start point as its previous
    // sample.
    for (int k = 1; k <= n; ++k) {
        const double a = a0 + k * sweep / n;
        out.emplace_back(c.x + radius * std::cos(a), c.y + radius * std::sin(a), from.z);
    }
    return out;
}

double radiusOf(std::size_t move, const std::vector<std::size_t>& moveOperations, const std::vector<double>& radii)
{
    const std::size_t op = move < moveOperations.size() ? moveOperations[move] : 0;
    return op < radii.size() ? radii[op] : 5.0;
}

} // namespace

QuickVerifyTrail buildQuickVerifyTrail(const std::vector<cam::ToolpathMove>& moves,
                                       const std::vector<std::size_t>& moveOperations,
                                       const std::vector<double>& operationRadii, std::size_t pointCap)
{
    QuickVerifyTrail trail;
    if (moves.size() < 2)
        return trail;
    trail.counts.reserve(moves.size());
    trail.counts.push_back(0);
    const cam::MovePoint& start = moves[0].position;
    appendDisc(trail.points, gp_Pnt(start.x, start.y, start.z), radiusOf(0, moveOperations, operationRadii));

    std::vector<gp_Pnt> added;
    int chunkMoves = 0;
    int chunkFirstPoint = 0;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        // Chunks close on whole moves, so each chunk's points are its moves'.
        if (trail.chunkStarts.empty() || chunkMoves >= kQuickVerifyChunkMoves
            || int(trail.points.size()) - chunkFirstPoint >= kQuickVerifyChunkPoints) {
            // The previous move's count is where the new chunk's points begin. Straight feeds add
            // 78 points each, so 256 of them make 19,968 and the move limit closes the chunk; arcs
            // of 22 steps add 1,716 each and reach the point limit first, after about 35 moves.
            trail.chunkStarts.push_back(int(i));
            chunkMoves = 0;
            chunkFirstPoint = trail.counts.back();
        }
        ++chunkMoves;
        const cam::ToolpathMove& move = moves[i];
        if (!trail.capped && !move.rapid) {
            const double r = radiusOf(i, moveOperations, operationRadii);
            const cam::MovePoint& from = moves[i - 1].position;
            gp_Pnt previous(from.x, from.y, from.z);
            added.clear();
            for (const gp_Pnt& q : samples(from, move)) {
                const double dx = q.X() - previous.X();
                const double dy = q.Y() - previous.Y();
                const double len = std::hypot(dx, dy);
                // A step without XY travel, such as a plunge, adds nothing; its length would also
                // be the divisor below.
                if (len > 1e-5) {
                    // The offset is the left-hand normal of the step, scaled to the radius. For
                    // travel along +X with radius 5 it is (0, 5, 0), so the band reaches 5 to
                    // either side.
                    const gp_Vec o(-dy / len * r, dx / len * r, 0.0);
                    const gp_Pnt a = previous.Translated(o);
                    const gp_Pnt f = previous.Translated(-o);
                    const gp_Pnt b = q.Translated(o);
                    const gp_Pnt e = q.Translated(-o);
                    added.insert(added.end(), {a, b, e, a, e, f});
                    appendDisc(added, q, r);
                }
                previous = q;
            }
            // A move goes in whole or not at all, so the cap never leaves half a band. Once it has
            // struck, later moves are not tried even if they would fit.
            if (trail.points.size() + added.size() > pointCap)
                trail.capped = true;
            else
                trail.points.insert(trail.points.end(), added.begin(), added.end());
        }
        if (!trail.capped)
            trail.lastCoveredMove = int(i);
        // Every move gets an entry, including rapids and moves after the cap, which repeat the
        // previous total. This keeps the list indexable by move number.
        trail.counts.push_back(int(trail.points.size()));
    }
    // The growth slack of a capped trail is as large as the trail.
    trail.points.shrink_to_fit();
    return trail;
}

int quickVerifyChunkOf(const QuickVerifyTrail& trail, int move)
{
    if (move < 1 || trail.chunkStarts.empty())
        return -1;
    // Finds the first chunk that starts after the move and steps back one. With starts 1 and 257,
    // move 256 belongs to chunk 0 and move 257 to chunk 1.
    const auto after = std::upper_bound(trail.chunkStarts.begin(), trail.chunkStarts.end(), move);
    return int(after - trail.chunkStarts.begin()) - 1;
}

opencascade::handle<Poly_Triangulation> trailTriangulation(const std::vector<gp_Pnt>& points, int first, int last)
{
    if (first < 0 || last > int(points.size()) || last - first < 3)
        return {};
    const int nodes = last - first;
    const int triangles = nodes / 3;
    opencascade::handle<Poly_Triangulation> mesh = new Poly_Triangulation(nodes, triangles, false, false);
    for (int i = 0; i < nodes; ++i)
        mesh->SetNode(i + 1, points[std::size_t(first + i)]);
    // Triangles share no nodes, so the numbering simply runs on: points [3, 9) become nodes 1 to 6
    // and triangles (1, 2, 3) and (4, 5, 6). A range should therefore start and end on a multiple
    // of three.
    for (int k = 0; k < triangles; ++k)
        mesh->SetTriangle(k + 1, Poly_Triangle(3 * k + 1, 3 * k + 2, 3 * k + 3));
    return mesh;
}

} // namespace canvas

/*
 * Selects connected entities and hands their indices to the canvas in order, together with the
 * data for the direction arrows. runChainingSelection extends one entity at both ends until
 * nothing more touches, turning lines and arcs round where needed. runPartialChainingSelection
 * works over two clicks: the first selects an anchor, the second selects the path from the anchor
 * to the clicked entity. Both write the selected flag into the canvas's own entities and use it to
 * tell what is already taken.
 */
#include "tools/sketch/chainselection.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "canvas/canvaswidget.h"
#include "canvas/chainingarrows.h"
#include "document/levelsmanager.h"
#include "geometry/planemapping.h"
#include "geometry/strokes.h"

namespace {

// Largest gap between end points that still counts as touching, for the full chain and for the
// partial one.
constexpr double kJoin = 0.1;
constexpr double kPartialJoin = 0.5;

bool isSelected(const geom::Entity& e)
{
    return std::visit([](const auto& v) { return v.selected; }, e);
}

void select(geom::Entity& e)
{
    std::visit([](auto& v) { v.selected = true; }, e);
}

bool joins(const geom::Entity& e)
{
    const int level = std::visit([](const auto& v) { return v.level; }, e);
    return geom::isStroke(e) && geom::LevelsManager::instance()->isLevelVisible(level);
}

geom::Point startOf(const geom::Entity& e)
{
    return geom::isStroke(e) ? geom::startPoint3D(e) : geom::Point(0, 0, 0);
}

geom::Point endOf(const geom::Entity& e)
{
    return geom::isStroke(e) ? geom::endPoint3D(e) : geom::Point(0, 0, 0);
}

void reverse(geom::Entity& e)
{
    if (auto* line = std::get_if<geom::Line>(&e)) {
        std::swap(line->start, line->end);
    } else if (auto* arc = std::get_if<geom::Arc>(&e)) {
        // Swapping the angles and the direction together keeps the same curve: counter-clockwise
        // from 0 to 90 becomes clockwise from 90 to 0.
        std::swap(arc->startAngle, arc->endAngle);
        arc->ccw = !arc->ccw;
    }
}

geom::Point unit(const geom::Point& v, double length)
{
    return geom::Point(v.x / length, v.y / length, v.z / length);
}

// Direction of travel for the arrows: lines and arcs as in-plane tangents,
// the others by their own rule.
geom::Point direction(const geom::Entity& e, bool atEnd)
{
    if (std::holds_alternative<geom::Line>(e) || std::holds_alternative<geom::Arc>(e))
        return canvas::travelDirection(e, atEnd);
    if (std::holds_alternative<geom::Circle>(e))
        return geom::Point(0, 1, 0);
    if (const auto* spline = std::get_if<geom::Spline>(&e)) {
        // The first or last leg of the control polygon gives the direction. Its length is measured
        // in X and Y alone, so a leg straight along Z falls through to the default +X.
        const auto& p = spline->controlPoints;
        if (p.size() >= 2) {
            const geom::Point& a = atEnd ? p[p.size() - 2] : p[0];
            const geom::Point& b = atEnd ? p[p.size() - 1] : p[1];
            const geom::Point d(b.x - a.x, b.y - a.y, b.z - a.z);
            const double len = std::hypot(d.x, d.y);
            if (len > 1e-5)
                return unit(d, len);
        }
    } else if (const auto* ellipse = std::get_if<geom::Ellipse>(&e)) {
        const geom::Point& n = ellipse->normal;
        const geom::Point& x = ellipse->xDir;
        // Normal cross xDir: a normal of (0,0,1) and an xDir of (1,0,0) give (0,1,0).
        const geom::Point d(n.y * x.z - n.z * x.y, n.z * x.x - n.x * x.z, n.x * x.y - n.y * x.x);
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len > 1e-5)
            return unit(d, len);
    }
    return geom::Point(1, 0, 0);
}

} // namespace

void runChainingSelection(CanvasWidget* canvas, int index)
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    if (index < 0 || index >= static_cast<int>(entities.size()))
        return;
    std::deque<int> chain{index};
    select(entities[index]);
    const bool grows = joins(entities[index]);
    geom::Point end = endOf(entities[index]);
    geom::Point start = startOf(entities[index]);

    const auto grow = [&](bool forward) {
        geom::Point& tip = forward ? end : start;
        // Each pass takes the first entity by index that touches the tip, then scans again from
        // zero, so at a fork the lowest index wins. Each addition is marked selected and then
        // skipped, which ends the loop even on a closed contour.
        for (bool added = grows; added;) {
            added = false;
            for (int j = 0; j < static_cast<int>(entities.size()); ++j) {
                geom::Entity& e = entities[j];
                if (isSelected(e) || !joins(e))
                    continue;
                // These are copies, so they still hold the old ends after reverse has changed the
                // entity.
                const geom::Point s = startOf(e);
                const geom::Point f = endOf(e);
                // Forward a start meets the tip as it is; backward an end.
                const geom::Point& same = forward ? s : f;
                const geom::Point& other = forward ? f : s;
                if (same.distanceTo3D(tip) < kJoin) {
                    tip = other;
                } else if (other.distanceTo3D(tip) < kJoin) {
                    // With the tip at (10,0), a line from (20,0) to (10,0) touches it with its
                    // end. It is turned round, and the tip moves on to (20,0).
                    reverse(e);
                    tip = same;
                } else {
                    continue;
                }
                select(e);
                if (forward)
                    chain.push_back(j);
                else
                    chain.push_front(j);
                added = true;
                break;
            }
        }
    };
    // Forward runs first, so on a closed contour it collects the whole loop and the backward run
    // finds nothing left.
    grow(true);
    grow(false);

    const std::vector<int> order(chain.begin(), chain.end());
    canvas->setOrderedChainIndices(order);
    if (canvas->isChainingActive()) {
        const geom::Entity& first = entities[order.front()];
        const geom::Entity& last = entities[order.back()];
        const geom::Point chainStart = startOf(first);
        const geom::Point chainEnd = endOf(last);
        const bool closed = chainStart.distanceTo3D(chainEnd) < kJoin;
        canvas->updateChainingArrows(!closed, chainStart, direction(first, false), chainEnd, direction(last, true));
    }
}

void runPartialChainingSelection(CanvasWidget* canvas, int index)
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    const int count = static_cast<int>(entities.size());
    if (index < 0 || index >= count)
        return;
    int anchor = -1;
    // The anchor is the selected stroke with the lowest index on a visible level, however it came
    // to be selected.
    for (int i = 0; i < count && anchor < 0; ++i)
        if (isSelected(entities[i]) && joins(entities[i]))
            anchor = i;
    if (anchor < 0) {
        select(entities[index]);
        canvas->setOrderedChainIndices({index});
        if (canvas->isChainingActive()) {
            const geom::Point s = startOf(entities[index]);
            // With a single entity both arrows share its start point and direction; anything but a
            // line gets the default +X.
            const geom::Point d = std::holds_alternative<geom::Line>(entities[index])
                                      ? direction(entities[index], false)
                                      : geom::Point(1, 0, 0);
            canvas->updateChainingArrows(true, s, d, s, d);
        }
        return;
    }

    // Breadth-first search from the anchor, where two entities are neighbours if any of their ends
    // touch. It finds a path with the fewest entities. On a square with sides 0 to 3, anchor 0 and
    // a click on 2, sides 1 and 3 are queued first, 2 is reached from 1, and the path is 0, 1, 2.
    std::vector<bool> visited(count, false);
    std::vector<int> parent(count, -1);
    std::deque<int> queue{anchor};
    visited[anchor] = true;
    bool found = false;
    while (!queue.empty()) {
        const int u = queue.front();
        queue.pop_front();
        if (u == index) {
            found = true;
            break;
        }
        const geom::Point us = startOf(entities[u]);
        const geom::Point ue = endOf(entities[u]);
        for (int v = 0; v < count; ++v) {
            if (visited[v] || !joins(entities[v]))
                continue;
            const geom::Point vs = startOf(entities[v]);
            const geom::Point ve = endOf(entities[v]);
            if (ue.distanceTo3D(vs) < kPartialJoin || ue.distanceTo3D(ve) < kPartialJoin ||
                us.distanceTo3D(vs) < kPartialJoin || us.distanceTo3D(ve) < kPartialJoin) {
                // Marked when queued, not when taken out, so an entity enters the queue once and
                // keeps its first parent.
                visited[v] = true;
                parent[v] = u;
                queue.push_back(v);
            }
        }
    }
    // Nothing has been selected so far, so a click on an unconnected entity leaves the selection
    // and the stored order as they were.
    if (!found)
        return;
    std::vector<int> path;
    // The parents lead from the clicked entity back to the anchor, so the path is turned round
    // afterwards to begin at the anchor.
    for (int i = index; i >= 0; i = parent[i]) {
        select(entities[i]);
        path.push_back(i);
        if (i == anchor)
            break;
    }
    std::reverse(path.begin(), path.end());
    canvas->setOrderedChainIndices(path);
    if (canvas->isChainingActive()) {
        const geom::Entity& first = entities[path.front()];
        const geom::Entity& last = entities[path.back()];
        canvas->updateChainingArrows(true, startOf(first), direction(first, false), endOf(last),
                                     direction(last, true));
    }
}

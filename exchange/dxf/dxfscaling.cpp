/*
 * Scales entities uniformly about a point and holds an import to the model limit. scaledEntity
 * does the work on a copy; scaledSelection applies it to the selected entities about a given
 * centre, and scaledImport to every entity about the origin, with the limit tested afterwards.
 * Results are built in new lists, so an exception leaves the caller's entities as they were.
 */
#include "exchange/dxf/drawingexchange.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

namespace geom {

namespace {

// Beyond this OpenCASCADE and the view lose all precision.
constexpr double kModelLimit = 1e9;

bool withinModel(double v)
{
    // A NaN compares false and so counts as outside the limit.
    return std::abs(v) <= kModelLimit;
}

bool withinModel(const Point& p)
{
    return withinModel(p.x) && withinModel(p.y) && withinModel(p.z);
}

// Every defining point and size of the entity lies within the model limit.
bool withinModel(const Entity& entity)
{
    return std::visit(
        [](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Point>) {
                return withinModel(e);
            } else if constexpr (std::is_same_v<T, Line>) {
                return withinModel(e.start) && withinModel(e.end);
            } else if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Arc>) {
                return withinModel(e.center) && withinModel(e.radius);
            } else if constexpr (std::is_same_v<T, Dimension>) {
                return withinModel(e.p1) && withinModel(e.p2) && withinModel(e.textPosition)
                       && withinModel(e.datumPoint) && withinModel(e.leaderDogleg)
                       && withinModel(e.textHeight) && withinModel(e.arrowSize);
            } else if constexpr (std::is_same_v<T, Spline>) {
                for (const Point& p : e.controlPoints) {
                    if (!withinModel(p))
                        return false;
                }
                return true;
            } else {
                return withinModel(e.center) && withinModel(e.majorRadius)
                       && withinModel(e.minorRadius);
            }
        },
        entity);
}

} // namespace

Entity scaledEntity(const Entity& entity, const Point& centre, double factor)
{
    // Tested before the transform is built, since a zero factor would collapse the entity to a
    // point and a negative one would mirror it.
    if (!std::isfinite(factor) || factor < 1e-9 || factor > 1e9 || !std::isfinite(centre.x)
        || !std::isfinite(centre.y) || !std::isfinite(centre.z))
        throw std::runtime_error("Scale must be finite and positive (1e-9 to 1e9).");
    gp_Trsf scale;
    scale.SetScale(gp_Pnt(centre.x, centre.y, centre.z), factor);

    Entity copy = entity;
    std::visit(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            e.applyTransform(scale);
            // The sizes multiplied from here on are those the transform is taken to leave alone;
            // if applyTransform came to scale them as well, the factor would count twice.
            if constexpr (std::is_same_v<T, Ellipse>) {
                e.majorRadius *= factor;
                e.minorRadius *= factor;
            } else if constexpr (std::is_same_v<T, Dimension>) {
                e.textHeight *= factor;
                e.arrowSize *= factor;
                // Angles and a label's rotation are no lengths; the second
                // value and chamfer distance are shown beside the value.
                if (e.dimType != Angular && e.dimType != ImportedText) {
                    // With factor 2 a length of 20 becomes 40, while an angle of 45 stays 45.
                    e.value *= factor;
                    e.secondaryValue *= factor;
                    e.chamferDistance *= factor;
                }
            }
        },
        copy);
    return copy;
}

std::vector<Entity> scaledSelection(const std::vector<Entity>& entities, const Point& centre,
                                    double factor)
{
    std::vector<Entity> out = entities;
    for (Entity& e : out) {
        const bool selected = std::visit([](const auto& v) { return v.selected; }, e);
        if (selected)
            e = scaledEntity(e, centre, factor);
    }
    return out;
}

std::vector<Entity> scaledImport(const DxfImport& import, double multiplier)
{
    const Point origin(0.0, 0.0, 0.0);
    std::vector<Entity> out;
    out.reserve(import.entities.size());
    // Index into the bulge chords, which must be in ascending entity order because it only moves
    // forward. With chords for entities 2 and 5, it steps to the second at entity 3 and waits
    // there until 5.
    std::size_t chord = 0;
    for (std::size_t i = 0; i < import.entities.size(); ++i) {
        Entity e = scaledEntity(import.entities[i], origin, multiplier);
        while (chord < import.bulgeChords.size() && import.bulgeChords[chord].entity < i)
            ++chord;
        // A near-straight polyline segment whose arc would pass the model
        // limit is its chord.
        if (chord < import.bulgeChords.size() && import.bulgeChords[chord].entity == i) {
            // The negated comparison also sends a NaN radius to the chord. A radius of 5e7 with
            // multiplier 25.4 becomes 1.27e9, so that segment turns into a line.
            if (const Arc* arc = std::get_if<Arc>(&e); arc && !(arc->radius <= kModelLimit)) {
                // The chord is stored in source units, so the new line still needs the multiplier.
                // Selection, plane and level are carried over by hand because the line starts
                // without those of the arc.
                Line line(import.bulgeChords[chord].start, import.bulgeChords[chord].end);
                line.selected = arc->selected;
                line.plane = arc->plane;
                line.level = arc->level;
                e = scaledEntity(line, origin, multiplier);
            }
        }
        // Comes after the chord replacement, so that a nearly straight segment is not refused for
        // its huge radius. One entity outside the limit stops the whole import.
        if (!withinModel(e))
            throw std::runtime_error("Scaled DXF geometry exceeds 1e9 mm; check the source units.");
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace geom

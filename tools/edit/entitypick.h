#pragma once

#include <vector>

#include "geometry/geometry.h"

// An entity a tool keeps across pointer events: its index in the canvas list
// and a copy of it. The list can change underneath the tool without a move
// (an undo, the canvas's Delete key); the index is used only while the entity
// there still equals the copy, so a stale pick never edits another entity.
struct EntityPick {
    int index = -1;
    geom::Entity entity;

    bool isSet() const { return index >= 0; }
    void set(const std::vector<geom::Entity>& list, int at);
    void clear();
    bool matches(const std::vector<geom::Entity>& list) const;
};

// Same kind and geometry within 1e-4 mm; unlike geom::areEntitiesEqual two
// dimensions compare by kind, points, value and label.
bool sameEntity(const geom::Entity& a, const geom::Entity& b);

#pragma once

#include <string>

#include <AIS_InteractiveObject.hxx>
#include <Aspect_TypeOfLine.hxx>
#include <Quantity_Color.hxx>

#include "geometry/geometry.h"

// Drawing entities as viewer presentations. Pure: every call builds a new
// object and keeps nothing.
namespace canvas {

// One presentation for the entity, or null when it cannot be shown (bad data
// from files included: nothing is thrown). `viewScale` above 1e-6 keeps
// dimension arrowheads a constant size on screen; 0 draws them at their
// model size.
opencascade::handle<AIS_InteractiveObject> createAISObject(const geom::Entity& entity, double viewScale = 0.0);

// Colour, width and one line aspect for lines, wires and boundaries; the
// caller redisplays. Ignores a null handle.
void setAISObjectAspects(const opencascade::handle<AIS_InteractiveObject>& object, const Quantity_Color& color,
                         Aspect_TypeOfLine lineType, double width);

// The members every entity kind carries.
bool entitySelected(const geom::Entity& entity);
int entityLevel(const geom::Entity& entity);
const std::string& entityPlane(const geom::Entity& entity);

// The drafting blue of dimension line work and labels.
Quantity_Color dimensionColor();

struct EntityLook {
    Quantity_Color color;
    Aspect_TypeOfLine lineType = Aspect_TOL_SOLID;
    double width = 2.0;
};
// Selected before hovered before dimension before plain.
EntityLook entityLook(const geom::Entity& entity, bool hovered);

} // namespace canvas

#pragma once

#include <vector>

#include <QPoint>
#include <QString>

#include "geometry/chain.h"
#include "geometry/geometry.h"

class CanvasWidget;

namespace cam {

// The closed drawing chain whose line lies within 12 pixels of the mouse:
// true with the chain written, or false with the reason in message (the
// chain is then left as it was).
bool pickMachiningBoundary(CanvasWidget* canvas, const QPoint& mouse, geom::GeometryChain& chain,
                           QString& message);

// Logical pixels from the mouse to the entity as the view draws it;
// +infinity without a view. Throws what sampling the entity throws.
double machiningBoundaryScreenDistance(const CanvasWidget* canvas, const geom::Entity& entity, const QPoint& mouse);

// The chain's entities in chain order as stored, marked as model geometry so
// the preview shows them where they are whatever plane is active.
std::vector<geom::Entity> machiningBoundaryPreview(const geom::GeometryChain& chain);

} // namespace cam

#pragma once

// Display styling shared by every solid body the canvas and tools show. Kept
// out of the geometry library so the kernel does not link the viewer.

#include <AIS_Shape.hxx>

namespace geom {

// Sharp edges only as face boundaries, no isolines, and the grey hover and
// fixed selection highlight of solid bodies.
void configureSolidPresentation(const opencascade::handle<AIS_Shape>& shape);

} // namespace geom

#pragma once

// The glyph outlines of an imported DXF text label, for display only.

#include <functional>

#include <Standard_Handle.hxx>
#include <TopoDS_Shape.hxx>

#include "geometry/geometry.h"

class StdPrs_BRepFont;

namespace geom {

// The planar outline shape of the label's text at its height (2.5 when not
// positive), insertion point, rotation and justification, in a display font.
// Throws std::runtime_error "Cannot find a display font for DXF text." when
// no font can be had. GUI thread only: the fonts are cached by height.
TopoDS_Shape importedTextPresentation(const Dimension& label);

// How a display font of a height is found; the default asks the font manager
// for "Arial" with any fallback. A null handle means no font. Installing one
// empties the cache. Returns the lookup it replaces; an empty one restores
// the default.
using DisplayFontLookup = std::function<opencascade::handle<StdPrs_BRepFont>(double height)>;
DisplayFontLookup setDisplayFontLookup(DisplayFontLookup lookup);

} // namespace geom

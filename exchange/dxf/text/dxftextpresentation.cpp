#include "exchange/dxf/text/dxftextpresentation.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include <Font_FontAspect.hxx>
#include <Font_StrictLevel.hxx>
#include <Graphic3d_HorizontalTextAlignment.hxx>
#include <Graphic3d_VerticalTextAlignment.hxx>
#include <NCollection_String.hxx>
#include <Standard_Failure.hxx>
#include <StdPrs_BRepFont.hxx>
#include <StdPrs_BRepTextBuilder.hxx>
#include <gp_Ax3.hxx>

namespace geom {

namespace {

// Looking a font up costs milliseconds, a label built from a font already
// made a few microseconds: a large drawing would stall every redraw without
// the cache. Heights are few in real drawings; a hostile file with
// thousands of them only refills it.
constexpr std::size_t kCachedFonts = 64;

opencascade::handle<StdPrs_BRepFont> findFont(double height)
{
    try {
        return StdPrs_BRepFont::FindAndCreate("Arial", Font_FontAspect_Regular, height, Font_StrictLevel_Any);
    } catch (const Standard_Failure&) {
        return {};
    }
}

DisplayFontLookup& lookup()
{
    static DisplayFontLookup installed;
    return installed;
}

std::map<double, opencascade::handle<StdPrs_BRepFont>>& cache()
{
    static std::map<double, opencascade::handle<StdPrs_BRepFont>> fonts;
    return fonts;
}

opencascade::handle<StdPrs_BRepFont> fontOf(double height)
{
    auto& fonts = cache();
    if (auto it = fonts.find(height); it != fonts.end())
        return it->second;
    opencascade::handle<StdPrs_BRepFont> font = lookup() ? lookup()(height) : findFont(height);
    if (font.IsNull())
        return font; // not cached: a font installed later is found
    if (fonts.size() >= kCachedFonts)
        fonts.clear();
    fonts.emplace(height, font);
    return font;
}

Graphic3d_HorizontalTextAlignment horizontal(int align)
{
    switch (align) {
    case 1: return Graphic3d_HTA_CENTER;
    case 2: return Graphic3d_HTA_RIGHT;
    default: return Graphic3d_HTA_LEFT;
    }
}

Graphic3d_VerticalTextAlignment vertical(int align)
{
    switch (align) {
    case 2: return Graphic3d_VTA_CENTER;
    case 3: return Graphic3d_VTA_TOP;
    default: return Graphic3d_VTA_BOTTOM;
    }
}

} // namespace

DisplayFontLookup setDisplayFontLookup(DisplayFontLookup installed)
{
    cache().clear();
    return std::exchange(lookup(), std::move(installed));
}

TopoDS_Shape importedTextPresentation(const Dimension& label)
{
    const double height = label.textHeight > 0.0 ? label.textHeight : 2.5;
    const Point& at = label.textPosition;
    // The font engine is not asked for glyphs of no size.
    if (!std::isfinite(height) || !std::isfinite(label.value) || !std::isfinite(at.x) || !std::isfinite(at.y)
        || !std::isfinite(at.z))
        throw std::invalid_argument("Imported text has no finite placement.");
    const opencascade::handle<StdPrs_BRepFont> font = fontOf(height);
    if (font.IsNull())
        throw std::runtime_error("Cannot find a display font for DXF text.");
    const gp_Ax3 frame(gp_Pnt(at.x, at.y, at.z), gp_Dir(0, 0, 1), gp_Dir(std::cos(label.value), std::sin(label.value), 0));
    StdPrs_BRepTextBuilder builder;
    return builder.Perform(*font, NCollection_String(label.label.c_str()), frame,
                           horizontal(label.importedTextHAlign), vertical(label.importedTextVAlign));
}

} // namespace geom

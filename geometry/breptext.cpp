#include "geometry/breptext.h"

#include <locale>
#include <sstream>

#include <BRepTools.hxx>
#include <Standard_CLocaleSentry.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Iterator.hxx>

namespace geom {

namespace {

// Reading a shape back clears the "checked" mark of every shape that has
// sub-shapes (adding them unchecks it), so a shape is written the way it
// reads back and the text of a saved solid does not change on the next save.
// The mark only saves a repeated validity check.
void clearCheckedMarks(const TopoDS_Shape& shape)
{
    TopTools_IndexedMapOfShape shapes;
    TopExp::MapShapes(shape, shapes);
    for (int i = 1; i <= shapes.Extent(); ++i) {
        TopoDS_Shape s = shapes(i);
        if (s.Checked() && TopoDS_Iterator(s).More())
            s.Checked(Standard_False);
    }
}

} // namespace

QByteArray shapeToBrepBytes(const TopoDS_Shape& shape, bool withTriangles)
{
    clearCheckedMarks(shape);
    Standard_CLocaleSentry cLocale;
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    BRepTools::Write(shape, stream, withTriangles ? Standard_True : Standard_False, Standard_False,
                     TopTools_FormatVersion_VERSION_3);
    const std::string text = stream.str();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace geom

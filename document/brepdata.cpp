#include "document/brepdata.h"

#include <exception>
#include <istream>
#include <locale>
#include <sstream>
#include <streambuf>

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Standard_CLocaleSentry.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Iterator.hxx>

namespace core {

namespace {

// Reads straight from the JSON string's bytes: a 50 MB solid is not copied
// into a second buffer.
class ByteArrayBuffer : public std::streambuf {
public:
    explicit ByteArrayBuffer(const QByteArray& bytes)
    {
        char* begin = const_cast<char*>(bytes.constData());
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in))
            return pos_type(off_type(-1));
        char* target = dir == std::ios_base::beg ? eback() + off
                       : dir == std::ios_base::cur ? gptr() + off
                                                   : egptr() + off;
        if (target < eback() || target > egptr())
            return pos_type(off_type(-1));
        setg(eback(), target, egptr());
        return pos_type(target - eback());
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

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

void writeBrepText(const TopoDS_Shape& shape, std::ostream& stream, bool withTriangulation)
{
    clearCheckedMarks(shape);
    Standard_CLocaleSentry cLocale;
    stream.imbue(std::locale::classic());
    BRepTools::Write(shape, stream, withTriangulation ? Standard_True : Standard_False, Standard_False,
                     TopTools_FormatVersion_VERSION_3);
}

QString shapeToBrepText(const TopoDS_Shape& shape)
{
    std::ostringstream stream;
    writeBrepText(shape, stream, true);
    return QString::fromStdString(stream.str());
}

TopoDS_Shape shapeFromBrepText(const QByteArray& text)
{
    TopoDS_Shape shape;
    try {
        Standard_CLocaleSentry cLocale;
        ByteArrayBuffer buffer(text);
        std::istream stream(&buffer);
        stream.imbue(std::locale::classic());
        // The reader does not stop at a failed read: a damaged count would
        // make it spin through millions of reads at the end of the text.
        stream.exceptions(std::ios::failbit | std::ios::badbit);
        BRep_Builder builder;
        BRepTools::Read(shape, stream, builder);
    } catch (const Standard_Failure&) {
        shape.Nullify();
    } catch (const std::exception&) {
        shape.Nullify();
    }
    return shape;
}

} // namespace core

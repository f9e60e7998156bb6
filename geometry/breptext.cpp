#include "geometry/breptext.h"

#include <cstring>
#include <locale>
#include <ostream>
#include <streambuf>

#include <BRepTools.hxx>
#include <Standard_CLocaleSentry.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Iterator.hxx>

namespace geom {

namespace {

// Collects everything written in one string, through a put area, so that a
// text of tens of megabytes is neither copied again nor written a character
// per call.
class StringBuffer : public std::streambuf {
public:
    StringBuffer(std::string& text, BrepTextAppend append)
        : m_text(text)
        , m_append(append)
    {
        setp(m_area, m_area + sizeof(m_area));
    }

    ~StringBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        sync();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char ch = traits_type::to_char_type(c);
            put(&ch, 1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (n <= epptr() - pptr()) {
            std::memcpy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        sync();
        put(s, static_cast<std::size_t>(n));
        return n;
    }

    int sync() override
    {
        put(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(m_area, m_area + sizeof(m_area));
        return 0;
    }

private:
    void put(const char* s, std::size_t n)
    {
        if (m_append)
            m_append(m_text, s, n);
        else
            m_text.append(s, n);
    }

    std::string& m_text;
    BrepTextAppend m_append;
    char m_area[1 << 16];
};

} // namespace

void clearBrepCheckedMarks(const TopoDS_Shape& shape)
{
    TopTools_IndexedMapOfShape shapes;
    TopExp::MapShapes(shape, shapes);
    for (int i = 1; i <= shapes.Extent(); ++i) {
        TopoDS_Shape s = shapes(i);
        if (s.Checked() && TopoDS_Iterator(s).More())
            s.Checked(Standard_False);
    }
}

void writeBrepStream(const TopoDS_Shape& shape, std::ostream& stream, bool withTriangles)
{
    Standard_CLocaleSentry cLocale;
    stream.imbue(std::locale::classic());
    BRepTools::Write(shape, stream, withTriangles ? Standard_True : Standard_False, Standard_False,
                     TopTools_FormatVersion_VERSION_3);
    stream.flush();
}

std::string writeBrepText(const TopoDS_Shape& shape, bool withTriangles, BrepTextAppend append)
{
    std::string text;
    {
        StringBuffer buffer(text, append);
        std::ostream stream(&buffer);
        writeBrepStream(shape, stream, withTriangles);
    }
    return text;
}

QByteArray shapeToBrepBytes(const TopoDS_Shape& shape, bool withTriangles)
{
    clearBrepCheckedMarks(shape);
    const std::string text = writeBrepText(shape, withTriangles);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace geom

#include "document/brepdata.h"

#include <cstring>
#include <exception>
#include <istream>
#include <locale>
#include <ostream>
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

std::string writeBrep(const TopoDS_Shape& shape, BrepTextAppend append)
{
    Standard_CLocaleSentry cLocale;
    std::string text;
    {
        StringBuffer buffer(text, append);
        std::ostream stream(&buffer);
        stream.imbue(std::locale::classic());
        BRepTools::Write(shape, stream, Standard_True, Standard_False, TopTools_FormatVersion_VERSION_3);
        stream.flush();
    }
    return text;
}

} // namespace

std::string shapeToBrepBytes(const TopoDS_Shape& shape)
{
    clearCheckedMarks(shape);
    return writeBrep(shape, nullptr);
}

std::future<std::string> shapeToBrepBytesAsync(const TopoDS_Shape& shape, BrepTextAppend append)
{
    clearCheckedMarks(shape);
    return std::async(std::launch::async, [shape, append] { return writeBrep(shape, append); });
}

QString shapeToBrepText(const TopoDS_Shape& shape)
{
    return QString::fromStdString(shapeToBrepBytes(shape));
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

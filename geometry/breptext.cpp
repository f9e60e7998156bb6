#include "geometry/breptext.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ios>
#include <locale>
#include <ostream>
#include <streambuf>

#include <BRepTools_ShapeSet.hxx>
#include <Message_ProgressRange.hxx>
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

// Digits that give every double back: the modeller writes its geometry with
// these, but its shapes, placements and meshes with only 15.
constexpr int kExactDigits = 17;

// The fewest significant digits, from `digits` up, at which printf's %g
// gives a text that reads back as the very same double: those of the
// shortest such text when it has more. (The double rounded to that many
// digits lies no farther from it than that text does.)
int exactDigits(double v, int digits)
{
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof(text), v, std::chars_format::general);
    int count = 0;
    bool leading = true;
    for (const char* c = text; c != r.ptr && *c != 'e'; ++c) {
        if (*c < '0' || *c > '9')
            continue;
        leading = leading && *c == '0';
        if (!leading)
            ++count;
    }
    return std::max(digits, std::min(count, kExactDigits));
}

// Formats numbers as the classic locale's own facet does, through
// std::to_chars rather than a printf per number: the standard defines both as
// printf's output in the C locale, so the text is the same. Anything but the
// plain forms a shape writer uses (padding, signs, fixed or scientific
// notation, other bases) is left to the classic facet. Only meant for a
// locale made from the classic one (a '.' and no digit grouping).
// When `exact`, a plain number asked for at fewer digits than give it back
// gets as many more as it needs, no more, so that the text reads back as the
// shape. (Placements are written before the writer puts this facet in place.)
class NumberFormat : public std::num_put<char> {
public:
    explicit NumberFormat(bool exact)
        : m_exact(exact)
    {
    }

protected:
    iter_type do_put(iter_type out, std::ios_base& io, char fill, double v) const override
    {
        constexpr std::ios_base::fmtflags kOther = std::ios_base::floatfield | std::ios_base::showpos
                                                   | std::ios_base::showpoint | std::ios_base::uppercase;
        const std::streamsize precision = io.precision();
        if ((io.flags() & kOther) || io.width() != 0 || precision < 1 || precision > 40)
            return std::num_put<char>::do_put(out, io, fill, v);
        char text[64];
        int digits = static_cast<int>(precision);
        if (m_exact && digits < kExactDigits)
            digits = exactDigits(v, digits);
        const std::to_chars_result r = std::to_chars(text, text + sizeof(text), v, std::chars_format::general, digits);
        return std::copy(text, r.ptr, out);
    }

    iter_type do_put(iter_type out, std::ios_base& io, char fill, long v) const override
    {
        return plainInteger(io) ? integer(out, v) : std::num_put<char>::do_put(out, io, fill, v);
    }

    iter_type do_put(iter_type out, std::ios_base& io, char fill, unsigned long v) const override
    {
        return plainInteger(io) ? integer(out, v) : std::num_put<char>::do_put(out, io, fill, v);
    }

    iter_type do_put(iter_type out, std::ios_base& io, char fill, long long v) const override
    {
        return plainInteger(io) ? integer(out, v) : std::num_put<char>::do_put(out, io, fill, v);
    }

    iter_type do_put(iter_type out, std::ios_base& io, char fill, unsigned long long v) const override
    {
        return plainInteger(io) ? integer(out, v) : std::num_put<char>::do_put(out, io, fill, v);
    }

private:
    static bool plainInteger(const std::ios_base& io)
    {
        const std::ios_base::fmtflags base = io.flags() & std::ios_base::basefield;
        return (base == std::ios_base::dec || base == std::ios_base::fmtflags(0))
               && !(io.flags() & std::ios_base::showpos) && io.width() == 0;
    }

    template <typename T>
    static iter_type integer(iter_type out, T v)
    {
        char text[32];
        const std::to_chars_result r = std::to_chars(text, text + sizeof(text), v);
        return std::copy(text, r.ptr, out);
    }

    bool m_exact;
};

// OpenCASCADE's own writer, which switches the stream to the classic locale
// for the whole shape. From its shared geometry on (curves, surfaces,
// polygons and the triangulations, nearly all of a meshed shape's text, then
// the shapes' own records) the numbers go through the faster facet instead.
// It is left in place: it writes what the classic locale would, and the
// writer puts the stream's own locale back at its end.
class ShapeWriter : public BRepTools_ShapeSet {
public:
    ShapeWriter(bool withTriangles, const std::locale& numbers)
        : BRepTools_ShapeSet(withTriangles ? Standard_True : Standard_False, Standard_False)
        , m_numbers(numbers)
    {
    }

    using BRepTools_ShapeSet::WriteGeometry;

    void WriteGeometry(Standard_OStream& stream, const Message_ProgressRange& progress) override
    {
        stream.imbue(m_numbers);
        BRepTools_ShapeSet::WriteGeometry(stream, progress);
    }

private:
    const std::locale& m_numbers;
};

const std::locale& numberLocale(BrepDigits digits)
{
    static const std::locale exact(std::locale::classic(), new NumberFormat(true));
    return digits == BrepDigits::Exact ? exact : brepNumberLocale();
}

} // namespace

const std::locale& brepNumberLocale()
{
    static const std::locale locale(std::locale::classic(), new NumberFormat(false));
    return locale;
}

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

void writeBrepStream(const TopoDS_Shape& shape, std::ostream& stream, bool withTriangles, BrepDigits digits)
{
    Standard_CLocaleSentry cLocale;
    const std::locale& numbers = numberLocale(digits);
    stream.imbue(numbers);
    // What BRepTools::Write does, with the faster numbers.
    ShapeWriter writer(withTriangles, numbers);
    writer.SetFormatNb(TopTools_FormatVersion_VERSION_3);
    writer.Add(shape);
    writer.Write(stream, Message_ProgressRange());
    writer.Write(shape, stream);
    stream.flush();
}

std::string writeBrepText(const TopoDS_Shape& shape, bool withTriangles, BrepTextAppend append, BrepDigits digits)
{
    std::string text;
    {
        StringBuffer buffer(text, append);
        std::ostream stream(&buffer);
        writeBrepStream(shape, stream, withTriangles, digits);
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

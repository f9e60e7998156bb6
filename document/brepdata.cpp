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

#include "geometry/breptext.h"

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

} // namespace

std::string shapeToBrepBytes(const TopoDS_Shape& shape)
{
    geom::clearBrepCheckedMarks(shape);
    return geom::writeBrepText(shape, true, nullptr, geom::BrepDigits::Exact);
}

std::future<std::string> shapeToBrepBytesAsync(const TopoDS_Shape& shape, BrepTextAppend append)
{
    // The marks are cleared here, on the calling thread; the thread only reads.
    geom::clearBrepCheckedMarks(shape);
    return std::async(std::launch::async, [shape, append] {
        return geom::writeBrepText(shape, true, append, geom::BrepDigits::Exact);
    });
}

QString shapeToBrepText(const TopoDS_Shape& shape)
{
    const std::string text = shapeToBrepBytes(shape);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

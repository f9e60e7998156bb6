#include "geometry/shapecontent.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

#include <BRep_Tool.hxx>
#include <GeomTools.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <Standard_CLocaleSentry.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include "geometry/breptext.h"

namespace geom {

namespace {

// A BRep file keeps the shapes' own numbers (points, tolerances, ranges,
// placements) to 15 digits and curves and surfaces to 17: written to the
// same digits, a reloaded shape gives the text of the one it was saved from.
constexpr int kShapeDigits = 15;
constexpr int kGeometryDigits = 17;

// Reading a curve or surface back rebuilds its axes from their main and X
// directions, normalised, which moves the directions by a bit or so on every
// reload (a STEP file's cone, a BRep body's lines on faces). Settled text
// writes their numbers to fewer digits, and anything this close to zero as
// zero, so a reload leaves it as it was.
constexpr int kSettledDigits = 9;
constexpr double kSettledZero = 1e-9;

class SettledNumbers : public std::num_put<char> {
protected:
    iter_type do_put(iter_type out, std::ios_base&, char, double v) const override
    {
        if (!(std::abs(v) >= kSettledZero))
            v = std::isnan(v) ? v : 0.0;
        char text[64];
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof(text), v, std::chars_format::general, kSettledDigits);
        return std::copy(text, r.ptr, out);
    }
};

const std::locale& settledLocale()
{
    static const std::locale locale(std::locale::classic(), new SettledNumbers);
    return locale;
}

class ContentWriter {
public:
    ContentWriter(std::ostream& out, GeometryDigits digits)
        : m_out(out), m_settled(digits == GeometryDigits::Settled)
    {
        m_out.precision(kShapeDigits);
    }

    // One sub-shape as its parent holds it; its content follows at its first
    // appearance only.
    void shape(const TopoDS_Shape& s)
    {
        m_out << "S" << int(s.ShapeType()) << ' ' << int(s.Orientation()) << ' ';
        location(s.Location());
        const TopoDS_Shape bare = s.Located(TopLoc_Location()).Oriented(TopAbs_FORWARD);
        if (const int seen = m_shapes.FindIndex(bare)) {
            m_out << " #" << seen << '\n';
            return;
        }
        m_out << " =" << m_shapes.Add(bare) << '\n';
        switch (bare.ShapeType()) {
        case TopAbs_VERTEX:
            vertex(TopoDS::Vertex(bare));
            break;
        case TopAbs_EDGE:
            edge(TopoDS::Edge(bare));
            break;
        case TopAbs_FACE:
            face(TopoDS::Face(bare));
            break;
        default:
            break;
        }
        for (TopoDS_Iterator it(bare, Standard_False, Standard_False); it.More(); it.Next())
            shape(it.Value());
        m_out << "*\n";
    }

private:
    // The placement by what it does, not by the location objects it is made
    // of: a copy builds its own.
    void location(const TopLoc_Location& loc)
    {
        if (loc.IsIdentity()) {
            m_out << 'I';
            return;
        }
        const gp_Trsf trsf = loc.Transformation();
        m_out << 'L';
        // Reading a placement back normalises its matrix too.
        rebuilt(kShapeDigits, [&](std::ostream& out) {
            for (int row = 1; row <= 3; ++row)
                for (int column = 1; column <= 4; ++column)
                    out << ' ' << trsf.Value(row, column);
        });
    }

    void vertex(const TopoDS_Vertex& v)
    {
        const gp_Pnt p = BRep_Tool::Pnt(v);
        m_out << BRep_Tool::Tolerance(v) << ' ' << p.X() << ' ' << p.Y() << ' ' << p.Z() << '\n';
    }

    void edge(const TopoDS_Edge& e)
    {
        m_out << BRep_Tool::Tolerance(e) << '\n';
        TopLoc_Location loc;
        double first = 0.0;
        double last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(e, loc, first, last);
        if (curve.IsNull()) {
            m_out << "-\n";
            return;
        }
        location(loc);
        m_out << ' ' << first << ' ' << last << '\n';
        geometry([&](std::ostream& out) { GeomTools::Write(curve, out); });
    }

    // The surface, then the curve of every edge on it, edges taken in the
    // face's own order, so the edge's record order does not matter.
    void face(const TopoDS_Face& f)
    {
        m_out << BRep_Tool::Tolerance(f) << ' ' << int(BRep_Tool::NaturalRestriction(f)) << '\n';
        TopLoc_Location loc;
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(f, loc);
        if (surface.IsNull()) {
            m_out << "-\n";
            return;
        }
        location(loc);
        m_out << '\n';
        geometry([&](std::ostream& out) { GeomTools::Write(surface, out); });
        for (TopExp_Explorer it(f, TopAbs_EDGE); it.More(); it.Next()) {
            double first = 0.0;
            double last = 0.0;
            const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(TopoDS::Edge(it.Current()), f, first, last);
            if (curve.IsNull()) {
                m_out << "-\n";
                continue;
            }
            m_out << first << ' ' << last << '\n';
            geometry([&](std::ostream& out) { GeomTools::Write(curve, out); });
        }
    }

    template <typename Write>
    void geometry(const Write& write)
    {
        rebuilt(kGeometryDigits, write);
        m_out << '\n';
    }

    // Numbers that reading rebuilds: settled, or to `digits` digits.
    template <typename Write>
    void rebuilt(int digits, const Write& write)
    {
        if (!m_settled) {
            m_out.precision(digits);
            write(m_out);
            m_out.precision(kShapeDigits);
            return;
        }
        std::ostringstream settled;
        settled.imbue(settledLocale());
        write(settled);
        m_out << settled.str();
    }

    std::ostream& m_out;
    bool m_settled;
    TopTools_IndexedMapOfShape m_shapes;
};

} // namespace

std::string shapeContentText(const TopoDS_Shape& shape, GeometryDigits digits)
{
    if (shape.IsNull())
        return std::string();
    Standard_CLocaleSentry cLocale;
    std::ostringstream out;
    out.imbue(brepNumberLocale());
    ContentWriter(out, digits).shape(shape);
    return out.str();
}

} // namespace geom

/*
 * Checks the BREP writer of geom against the one in OpenCASCADE. modellerText() gives the
 * reference, shapeCases() supplies shapes together with what reading them back should give, and
 * the main test writes each shape, compares the bytes, reads the text and writes it again. Text
 * with exact digits cannot be compared this way as a whole, so its test compares the numbers of
 * the shape before and after. The last tests cover the triangle option and the locales of the
 * process and of the stream.
 */
#include "geometry/breptext.h"

#include <gtest/gtest.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include <clocale>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <vector>

namespace {

// Goes through the modeller's own reader, so the text is judged by independent code. Callers check
// the result for null before they use it.
TopoDS_Shape readBack(const QByteArray& bytes)
{
    std::istringstream stream(bytes.toStdString());
    TopoDS_Shape shape;
    BRep_Builder builder;
    BRepTools::Read(shape, stream, builder);
    return shape;
}

// What OpenCASCADE's own writer gives through a plain stream of the classic
// locale: the text ours must match byte for byte.
std::string modellerText(const TopoDS_Shape& shape, bool withTriangles)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    // Normals are left out and version 3 of the format is named outright, so the reference does
    // not depend on the library's defaults.
    BRepTools::Write(shape, stream, withTriangles ? Standard_True : Standard_False, Standard_False,
                     TopTools_FormatVersion_VERSION_3);
    return stream.str();
}

// The mesh is stored in the faces, which copies of a shape share, so the argument is meshed as
// well although it is const. The return value only allows the call to be nested.
TopoDS_Shape meshed(const TopoDS_Shape& shape, double deflection)
{
    BRepMesh_IncrementalMesh(shape, deflection);
    return shape;
}

// Adding a shape to a compound shares its geometry and mesh rather than copying them, which the
// case with a shared mesh depends on.
TopoDS_Compound compoundOf(const std::vector<TopoDS_Shape>& shapes)
{
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& s : shapes)
        builder.Add(compound, s);
    return compound;
}

// Numbers at the edges of what the text can hold: both sides of the switch
// between plain and exponent notation, the 15 digits and beyond, subnormals,
// a negative zero, and values a damaged mesh may carry.
std::vector<double> awkwardNumbers()
{
    const double inf = std::numeric_limits<double>::infinity();
    // At 15 digits 1e-4 stays plain as 0.0001 while 1e-5 becomes 1e-05; 123456789012345 stays
    // plain, while 999999999999999.9 rounds up to 1e+15. 0.30000000000000004 loses its tail and
    // becomes 0.3.
    return {0.0,    -0.0,        1.0 / 3.0, -2.0 / 3.0, 0.1,    1e-4,    1e-5,     -9.87654321e-5,
            1e15,   1e16,        123456789012345.0,     999999999999999.9,  123456789012345678.0,
            1e300,  -1e-300,     5e-324,    std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
            -1e100, 2.5e-7,      1e6,       -123.456,   inf,    -inf,    std::numeric_limits<double>::quiet_NaN(),
            -std::numeric_limits<double>::quiet_NaN(), 0.30000000000000004, 7.0};
}

// A box whose faces carry hand-made meshes of awkward numbers, one with and
// one without surface parameters, and an edge with such a polygon.
TopoDS_Shape awkwardMeshes()
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-1e-9, 1e7, -3.0), 1.5, 2.5e-3, 4e5).Shape();
    const std::vector<double> n = awkwardNumbers();
    const int count = static_cast<int>(n.size());
    BRep_Builder builder;
    int face = 0;
    // Only the first two faces get a mesh: face 0 with surface parameters and face 1 without.
    for (TopExp_Explorer it(box, TopAbs_FACE); it.More() && face < 2; it.Next(), ++face) {
        const bool uv = face == 0;
        Handle(Poly_Triangulation) mesh = new Poly_Triangulation(count, count - 2, uv ? Standard_True : Standard_False);
        for (int i = 0; i < count; ++i) {
            // The shifted indices wrap around the list, so each number reaches each coordinate
            // next to different neighbours. With 28 numbers, i = 20 takes entries 20, 27 and 5.
            // Node numbers start at 1, hence i + 1.
            mesh->SetNode(i + 1, gp_Pnt(n[i], n[(i + 7) % count], n[(i + 13) % count]));
            if (uv)
                mesh->SetUVNode(i + 1, gp_Pnt2d(n[(i + 3) % count], n[(i + 19) % count]));
        }
        // A strip of overlapping triangles, (1, 2, 3) up to (26, 27, 28), fills exactly the count
        // - 2 places reserved above.
        for (int i = 1; i + 2 <= count; ++i)
            mesh->SetTriangle(i, Poly_Triangle(i, i + 1, i + 2));
        mesh->Deflection(uv ? 1e-7 : 0.123456789012345678);
        builder.UpdateFace(TopoDS::Face(it.Current()), mesh);
    }
    TopExp_Explorer edge(box, TopAbs_EDGE);
    TColgp_Array1OfPnt nodes(1, count);
    TColStd_Array1OfReal parameters(1, count);
    for (int i = 0; i < count; ++i) {
        // The minus sign turns the zeros, infinities and NaNs of the list round, so both signs of
        // them are written here too.
        nodes.SetValue(i + 1, gp_Pnt(n[(i + 5) % count], n[i], -n[(i + 11) % count]));
        parameters.SetValue(i + 1, n[(i + 17) % count]);
    }
    Handle(Poly_Polygon3D) polygon = new Poly_Polygon3D(nodes, parameters);
    polygon->Deflection(-4.25e-11);
    builder.UpdateEdge(TopoDS::Edge(edge.Current()), polygon);
    return box;
}

// SameBytes means that reading and writing again gives the first text. Reads means that the text
// can be read but digits may move. No means that reading is not tried, as for infinities and NaNs.
enum class ReadBack { SameBytes, Reads, No };

struct ShapeCase {
    const char* name;
    // A function rather than a finished shape, so each test builds its own and a mesh or mark set
    // in one test does not reach another.
    std::function<TopoDS_Shape()> make;
    ReadBack readBack;
};

const std::vector<ShapeCase>& shapeCases()
{
    static const std::vector<ShapeCase> cases = {
        {"meshed box", [] { return meshed(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape(), 0.5); }, ReadBack::SameBytes},
        {"meshed cylinder far away",
         [] {
             const gp_Ax2 axis(gp_Pnt(-1e5, 2.5e-9, 7e8), gp_Dir(0.3, -0.4, 1.0));
             return meshed(BRepPrimAPI_MakeCylinder(axis, 0.125, 3.3).Shape(), 1e-4);
         },
         // The modeller's reader normalises the slanted axis again, which
         // moves its last digits.
         ReadBack::Reads},
        {"meshed sphere",
         [] { return meshed(BRepPrimAPI_MakeSphere(gp_Pnt(1.0 / 3.0, -2.5e-7, 1e6), 12.75).Shape(), 0.01); }, ReadBack::SameBytes},
        {"several meshes, one shared through a location",
         [] {
             const TopoDS_Shape box = meshed(BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape(), 0.1);
             gp_Trsf move;
             move.SetTranslation(gp_Vec(-1e-3, 5e4, 1.0 / 7.0));
             // Moved() keeps the same faces and adds only a location, so both boxes refer to one
             // mesh.
             const TopoDS_Shape moved = box.Moved(TopLoc_Location(move));
             const TopoDS_Shape torus = meshed(BRepPrimAPI_MakeTorus(20.0, 2.5).Shape(), 0.05);
             const TopoDS_Shape cone = meshed(BRepPrimAPI_MakeCone(3.0, 0.5, 7.25).Shape(), 0.02);
             return TopoDS_Shape(compoundOf({box, moved, torus, cone}));
         },
         ReadBack::SameBytes},
        {"no triangulation", [] { return BRepPrimAPI_MakeSphere(12.345678901234).Shape(); }, ReadBack::SameBytes},
        {"awkward numbers", awkwardMeshes, ReadBack::No},
    };
    return cases;
}

TEST(BrepText, TextIsTheModellersByteForByteAndReadsBack)
{
    for (const ShapeCase& c : shapeCases()) {
        const TopoDS_Shape shape = c.make();
        for (const bool withTriangles : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withTriangles ? ", with triangles" : ", without triangles"));
            const std::string expected = modellerText(shape, withTriangles);
            const std::string text = geom::writeBrepText(shape, withTriangles);
            EXPECT_EQ(text, expected);
            std::ostringstream stream;
            // The string and the stream entry points are compared with the same reference, so they
            // must also agree with each other.
            geom::writeBrepStream(shape, stream, withTriangles);
            EXPECT_EQ(stream.str(), expected);
            if (c.readBack == ReadBack::No)
                continue;
            const QByteArray bytes = geom::shapeToBrepBytes(shape, withTriangles);
            const TopoDS_Shape back = readBack(bytes);
            ASSERT_FALSE(back.IsNull());
            // The reread shape may differ slightly from the first one, so it gets a reference of
            // its own. This holds for Reads as well, while the comparison with the first bytes
            // below is for SameBytes only.
            EXPECT_EQ(geom::writeBrepText(back, withTriangles), modellerText(back, withTriangles));
            if (c.readBack == ReadBack::SameBytes) {
                EXPECT_EQ(geom::shapeToBrepBytes(back, withTriangles), bytes);
            }
        }
    }
}

// The mesh nodes, vertex points and edge ranges of a shape, in its order.
std::vector<double> recordNumbers(const TopoDS_Shape& shape)
{
    std::vector<double> numbers;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location location;
        // The location is not applied, so nodes are compared in the coordinates of the face
        // itself. A face without a mesh gives a null handle, and the loop below then adds nothing.
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
        for (int i = 1; !mesh.IsNull() && i <= mesh->NbNodes(); ++i)
            numbers.insert(numbers.end(), {mesh->Node(i).X(), mesh->Node(i).Y(), mesh->Node(i).Z()});
    }
    for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(it.Current()));
        // Four numbers for a vertex, the last being its tolerance. Vertices shared by several
        // edges are met again each time, which does no harm because both shapes are walked in the
        // same order.
        numbers.insert(numbers.end(), {p.X(), p.Y(), p.Z(), BRep_Tool::Tolerance(TopoDS::Vertex(it.Current()))});
    }
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
        double first = 0.0, last = 0.0;
        BRep_Tool::Range(TopoDS::Edge(it.Current()), first, last);
        numbers.insert(numbers.end(), {first, last});
    }
    return numbers;
}

// Whether a member is placed by a location: placements keep the modeller's
// 15 digits.
bool placesAMember(const TopoDS_Shape& shape)
{
    // Looks at direct members only, which is enough for the compound in shapeCases(), where the
    // moved box is one of them.
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
        if (!it.Value().Location().IsIdentity())
            return true;
    }
    return false;
}

TEST(BrepText, ExactDigitsGiveEveryNumberBackAndReadTheSameWay)
{
    for (const ShapeCase& c : shapeCases()) {
        const TopoDS_Shape shape = c.make();
        // Skips the awkward numbers, which are not read back, and the compound with the moved box;
        // the other four cases go on.
        if (c.readBack == ReadBack::No || placesAMember(shape))
            continue;
        SCOPED_TRACE(c.name);
        geom::clearBrepCheckedMarks(shape);
        const std::string text = geom::writeBrepText(shape, true, nullptr, geom::BrepDigits::Exact);
        const TopoDS_Shape back = readBack(QByteArray::fromStdString(text));
        ASSERT_FALSE(back.IsNull());
        const std::vector<double> before = recordNumbers(shape);
        const std::vector<double> after = recordNumbers(back);
        ASSERT_EQ(after.size(), before.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            // Compared without a tolerance, so a nonzero number that differs only in its last bit
            // counts as changed.
            if (after[i] != before[i])
                ++changed;
        }
        EXPECT_EQ(changed, 0u) << "of " << before.size();
        // What the modeller writes at 17 digits, its curves and surfaces, is
        // left as it writes it; the exact text is never shorter.
        const std::string modeller = modellerText(shape, true);
        // Only the part before the first Polygon3D heading must match byte for byte. Later parts
        // hold numbers that may carry more digits here, so for the whole text only the lengths are
        // compared.
        EXPECT_EQ(text.substr(0, text.find("Polygon3D")), modeller.substr(0, modeller.find("Polygon3D")));
        EXPECT_GE(text.size(), modeller.size());
    }
}

TEST(BrepText, TrianglesOnlyWhenAsked)
{
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10.0).Shape();
    const QByteArray bare = geom::shapeToBrepBytes(sphere);
    EXPECT_TRUE(bare.contains("CASCADE Topology V3"));
    // Meshes the same sphere in place. The default call below then includes the triangles, and
    // passing false must give the text from before the mesh, byte for byte.
    BRepMesh_IncrementalMesh(sphere, 0.1);
    const QByteArray meshed = geom::shapeToBrepBytes(sphere);
    EXPECT_NE(meshed, bare);
    EXPECT_GT(meshed.size(), bare.size());
    EXPECT_EQ(geom::shapeToBrepBytes(sphere, false), bare);
}

TEST(BrepText, ReloadedShapeWritesTheSameBytesInAnyLocale)
{
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(12.345678901234).Shape();
    const QByteArray first = geom::shapeToBrepBytes(sphere);
    const TopoDS_Shape again = readBack(first);
    ASSERT_FALSE(again.IsNull());
    EXPECT_EQ(geom::shapeToBrepBytes(again), first);

    // A decimal comma in the process locale must not reach the text.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // setlocale returns null when the locale is not installed, and otherwise the name of the
    // locale now set, not of the one before. The variable above therefore only tells whether the
    // switch took place.
    const QByteArray underComma = geom::shapeToBrepBytes(sphere);
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(underComma, first);
}

TEST(BrepText, StreamLocaleDoesNotReachTheMeshText)
{
    // The sphere is meshed so that the text holds many mesh coordinates, which a stream would
    // print with its own decimal sign and digit grouping: 12.5 would come out as 12,5 under a
    // German locale.
    const TopoDS_Shape sphere = meshed(BRepPrimAPI_MakeSphere(12.345678901234).Shape(), 0.05);
    const std::string expected = modellerText(sphere, true);
    std::ostringstream stream;
    try {
        stream.imbue(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        // Not installed here: the comma case is then the process locale's.
    }
    geom::writeBrepStream(sphere, stream, true);
    // The reference was written through the classic locale, so equality shows that the locale of
    // this stream had no effect.
    EXPECT_EQ(stream.str(), expected);
}

} // namespace

#include <gtest/gtest.h>

#include <locale>
#include <sstream>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "document/brepdata.h"

namespace {

// What OpenCASCADE writes through a plain stream of the classic locale.
std::string plainBrepText(const TopoDS_Shape& shape)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    BRepTools::Write(shape, stream, Standard_True, Standard_False, TopTools_FormatVersion_VERSION_3);
    return stream.str();
}

} // namespace

TEST(BrepData, TextReadsBackAsTheShapeWrittenAndAsTheModellerReads)
{
    // Curves, surfaces and meshes with their parameters: numbers of every kind.
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(gp_Pnt(1.0 / 3.0, -2.5e-7, 1e6), 12.75).Shape();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(0.1, 1e-3).Shape();
    BRepMesh_IncrementalMesh(sphere, 0.01);
    BRepMesh_IncrementalMesh(cylinder, 1e-5);
    builder.Add(compound, sphere);
    builder.Add(compound, cylinder);

    const std::string text = core::shapeToBrepBytes(compound);
    EXPECT_GT(text.size(), 100000u);
    EXPECT_EQ(core::shapeToBrepText(compound).toStdString(), text);
    EXPECT_EQ(core::shapeToBrepBytesAsync(compound).get(), text);

    // Read back, it writes the same text again: nothing was rounded away.
    const TopoDS_Shape back = core::shapeFromBrepText(QByteArray::fromStdString(text));
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(core::shapeToBrepBytes(back), text);

    // The modeller's own reader takes it as it is; and the modeller's text,
    // as older projects hold it, still reads.
    std::istringstream stream(text);
    TopoDS_Shape modellerRead;
    BRepTools::Read(modellerRead, stream, builder);
    ASSERT_FALSE(modellerRead.IsNull());
    EXPECT_EQ(core::shapeToBrepBytes(modellerRead), text);
    const std::string older = plainBrepText(compound);
    EXPECT_NE(older, text);
    EXPECT_FALSE(core::shapeFromBrepText(QByteArray::fromStdString(older)).IsNull());

    // Where 15 digits give every number back, the text is the modeller's.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape();
    BRepMesh_IncrementalMesh(box, 0.5);
    EXPECT_EQ(core::shapeToBrepBytes(box), plainBrepText(box));
}

#include "geometry/breptext.h"

#include <gtest/gtest.h>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>

#include <clocale>
#include <sstream>

namespace {

TopoDS_Shape readBack(const QByteArray& bytes)
{
    std::istringstream stream(bytes.toStdString());
    TopoDS_Shape shape;
    BRep_Builder builder;
    BRepTools::Read(shape, stream, builder);
    return shape;
}

TEST(BrepText, TrianglesOnlyWhenAsked)
{
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10.0).Shape();
    const QByteArray bare = geom::shapeToBrepBytes(sphere);
    EXPECT_TRUE(bare.contains("CASCADE Topology V3"));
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
    const QByteArray underComma = geom::shapeToBrepBytes(sphere);
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(underComma, first);
}

} // namespace

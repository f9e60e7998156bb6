/*
 * Checks that the text describing a shape stays the same when only its storage changes, and
 * differs when the shape itself does. Two helpers pass a shape through the BRep text and back, or
 * duplicate it in memory, and the tests compare the text before and after. The raw BRep bytes and
 * the exact-digit text serve as a contrast: they do change, which shows that the round trips
 * really disturb something.
 */
#include "geometry/shapecontent.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Trsf.hxx>

#include "geometry/breptext.h"

namespace {

TopoDS_Shape box(double height)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(40, 30, height)).Shape();
}

// A block with a sphere standing out of it: its edges carry curves on two
// faces, which a copy records in another order.
TopoDS_Shape dome()
{
    return BRepAlgoAPI_Fuse(box(20), BRepPrimAPI_MakeSphere(gp_Pnt(20, 15, 20), 10.0).Shape()).Shape();
}

TopoDS_Shape turned(const TopoDS_Shape& shape)
{
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.3);
    // SetTranslationPart keeps the rotation set above, where SetTranslation would replace the
    // whole transform.
    turn.SetTranslationPart(gp_Vec(5.123456789, 0, 0));
    return shape.Moved(TopLoc_Location(turn));
}

TopoDS_Shape reloaded(const TopoDS_Shape& shape)
{
    std::istringstream in(geom::writeBrepText(shape, false));
    // A new stream takes the global locale; the classic one reads a point as the decimal mark
    // whatever that is.
    in.imbue(std::locale::classic());
    TopoDS_Shape back;
    BRep_Builder builder;
    BRepTools::Read(back, in, builder);
    return back;
}

TopoDS_Shape copied(const TopoDS_Shape& shape)
{
    // The location comes off before the copy and goes back on after it, so both shapes carry the
    // same one. The flags ask for new geometry but no mesh.
    return BRepBuilderAPI_Copy(shape.Located(TopLoc_Location()), Standard_True, Standard_False)
        .Shape()
        .Located(shape.Location());
}

TEST(ShapeContent, CopiesReloadsAndMeshesWriteTheSameText)
{
    for (const TopoDS_Shape& shape : {dome(), turned(dome())}) {
        const std::string text = geom::shapeContentText(shape);
        ASSERT_FALSE(text.empty());
        const TopoDS_Shape copy = copied(shape);
        EXPECT_NE(geom::shapeToBrepBytes(copy, false), geom::shapeToBrepBytes(shape, false))
            << "the BRep text of a copy differs";
        EXPECT_EQ(geom::shapeContentText(copy), text);
        EXPECT_EQ(geom::shapeContentText(reloaded(shape)), text);
        EXPECT_EQ(geom::shapeContentText(reloaded(copy)), text);
        // Meshing stores its triangles in the shape itself, so the same object is asked again and
        // must still give the text taken before.
        BRepMesh_IncrementalMesh(shape, 0.05);
        EXPECT_EQ(geom::shapeContentText(shape), text);
    }
    EXPECT_EQ(geom::shapeContentText(TopoDS_Shape()), "");
}

// A cone on a tilted axis: reading it back rebuilds its axes, a bit or so
// away from where they were, on every reload.
TEST(ShapeContent, ReloadingAgainAndAgainKeepsTheText)
{
    const gp_Ax2 frame(gp_Pnt(1.1, 2.2, -3.3), gp_Dir(std::sin(0.37), std::cos(0.91), 0.21));
    const TopoDS_Shape cone = BRepPrimAPI_MakeCone(frame, 8.0, 3.0, 10.0).Shape();
    const std::string text = geom::shapeContentText(cone);
    TopoDS_Shape shape = cone;
    for (int reload = 1; reload <= 4; ++reload) {
        SCOPED_TRACE(reload);
        const TopoDS_Shape back = reloaded(shape);
        if (reload == 1) {
            EXPECT_NE(geom::shapeContentText(back, geom::GeometryDigits::Exact),
                      geom::shapeContentText(shape, geom::GeometryDigits::Exact))
                << "every bit of the axes is not kept";
        }
        EXPECT_EQ(geom::shapeContentText(back), text);
        // Each pass starts from the last result, so drift would add up over the four reloads.
        shape = back;
    }
}

TEST(ShapeContent, RealChangesChangeTheText)
{
    const std::string base = geom::shapeContentText(box(10));
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(0.001, 0, 0));
    EXPECT_NE(geom::shapeContentText(box(10.001)), base);
    EXPECT_NE(geom::shapeContentText(box(10).Moved(TopLoc_Location(shift))), base);
    // Only the orientation flag differs here; the geometry is the same.
    EXPECT_NE(geom::shapeContentText(box(10).Reversed()), base);
    EXPECT_NE(geom::shapeContentText(turned(box(10))), base);
    EXPECT_NE(geom::shapeContentText(box(10.00001)), base) << "a hundredth of a micrometre";
}

} // namespace


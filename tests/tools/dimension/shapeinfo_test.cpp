/*
 * Checks the rich text that describes a single vertex, edge or face, with the number of decimals
 * of each value. Shapes of other kinds give an empty text, a null shape gives "None".
 */
#include "tools/dimension/shapeinfo.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <gtest/gtest.h>

namespace {

TEST(ShapeInfo, DescribesVerticesEdgesAndFaces)
{
    EXPECT_EQ(shapeInfoText(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Vertex()),
              "<b>Type:</b> Vertex<br><b>Position:</b><br>X: 1.000, Y: 2.000, Z: 3.000<br>");

    // The top face lies at z = 10, so its area is 10 * 10 = 100 and its plane is z - 10 = 0, which
    // explains the -10.00 at the end of the equation.
    BRepPrimAPI_MakeBox maker(10, 10, 10);
    const TopoDS_Shape box = maker.Shape();
    const TopoDS_Shape face = maker.TopFace();
    const QString faceText = shapeInfoText(face);
    for (const char* part : {"<b>Type:</b> Face / Surface<br>", "<b>Area:</b> 100.00 mm\u00B2<br>",
                             "<b>Surface Class:</b> Planar Face<br>", "<b>Normal:</b> [0.000, 0.000, 1.000]<br>",
                             "<b>Plane Eq:</b> 0.00x + 0.00y + 1.00z + -10.00 = 0<br>"})
        EXPECT_TRUE(faceText.contains(QString::fromUtf8(part))) << part << "\n" << faceText.toStdString();

    // Radius 5 gives a length of 2 * pi * 5 = 31.4159.
    const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5)).Edge();
    const QString circleText = shapeInfoText(circle);
    for (const char* part : {"<b>Type:</b> Edge<br>", "<b>Length:</b> 31.4159 mm<br>",
                             "<b>Curve Class:</b> Circle / Arc<br>", "<b>Radius:</b> 5.0000 mm<br>",
                             "<b>Diameter:</b> 10.0000 mm<br>", "<b>Plane Normal:</b> [0.000, 0.000, 1.000]<br>"})
        EXPECT_TRUE(circleText.contains(part)) << part << "\n" << circleText.toStdString();

    // The edge is 5 long, so its unit direction is (0, 3/5, 4/5).
    const TopoDS_Edge straight = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 3, 4)).Edge();
    EXPECT_TRUE(shapeInfoText(straight).contains("<b>Direction:</b> [0.000, 0.600, 0.800]<br>"));

    // A wire, a solid and a shell are valid shapes without a description, and must stay distinct
    // from the null shape in the last check.
    EXPECT_EQ(shapeInfoText(BRepBuilderAPI_MakeWire(straight).Wire()), "");
    EXPECT_EQ(shapeInfoText(box), "");
    TopExp_Explorer shell(box, TopAbs_SHELL);
    EXPECT_EQ(shapeInfoText(shell.Current()), "");
    EXPECT_EQ(shapeInfoText(TopoDS_Shape()), "None");
}

} // namespace

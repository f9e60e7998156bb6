/*
 * Styles a box with configureSolidPresentation and reads the settings back from the shape's base,
 * hover and selection drawers. No viewer is opened, so the checks cover the stored attributes and
 * not the drawn picture.
 */
#include "geometry/presentation/solidpresentation.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_IsoAspect.hxx>
#include <Quantity_Color.hxx>

TEST(SolidPresentation, StylesBoundariesIsolinesAndHighlights)
{
    opencascade::handle<AIS_Shape> shape = new AIS_Shape(BRepPrimAPI_MakeBox(1, 2, 3).Shape());
    geom::configureSolidPresentation(shape);

    const opencascade::handle<Prs3d_Drawer>& drawer = shape->Attributes();
    // With C0 as the upper limit, sharp edges count as boundaries and edges where faces meet
    // smoothly are left out.
    EXPECT_EQ(drawer->FaceBoundaryUpperContinuity(), GeomAbs_C0);
    EXPECT_EQ(drawer->UIsoAspect()->Number(), 0);
    EXPECT_EQ(drawer->VIsoAspect()->Number(), 0);
    EXPECT_FALSE(drawer->IsoOnTriangulation());

    const opencascade::handle<Prs3d_Drawer>& hover = shape->DynamicHilightAttributes();
    ASSERT_FALSE(hover.IsNull());
    // A drawer takes what it does not set itself from its link, so hover must fall back on the
    // shape's own style.
    EXPECT_EQ(hover->Link(), drawer);
    EXPECT_EQ(hover->DisplayMode(), 1);
    EXPECT_FLOAT_EQ(hover->Transparency(), 0.75f);
    EXPECT_NEAR(hover->Color().Red(), 0.40, 1e-6);
    EXPECT_NEAR(hover->Color().Green(), 0.42, 1e-6);
    EXPECT_NEAR(hover->Color().Blue(), 0.45, 1e-6);

    const opencascade::handle<Prs3d_Drawer>& selected = shape->HilightAttributes();
    ASSERT_FALSE(selected.IsNull());
    EXPECT_EQ(selected->Link(), drawer);
    EXPECT_EQ(selected->DisplayMode(), 1);
    EXPECT_FLOAT_EQ(selected->Transparency(), 0.0f);
    EXPECT_EQ(selected->Color().Name(), static_cast<Quantity_NameOfColor>(61));
    // Selection must link to the base drawer and not to hover, or hover settings could show
    // through in it.
    EXPECT_NE(selected->Link(), hover);
}

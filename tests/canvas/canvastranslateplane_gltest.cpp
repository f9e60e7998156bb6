#include "tests/support/glcanvas.h"

#include <QComboBox>
#include <QDialog>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <Prs3d_Drawer.hxx>
#include <TColStd_ListOfInteger.hxx>

namespace {

using gltest::GlCanvasTest;

class CanvasTranslatePlaneView : public GlCanvasTest {};

// The shaded solid presentations the context shows.
std::vector<opencascade::handle<AIS_Shape>> shownSolids(CanvasWidget& canvas)
{
    AIS_ListOfInteractive shown;
    canvas.getAISContext()->DisplayedObjects(shown);
    std::vector<opencascade::handle<AIS_Shape>> solids;
    for (const auto& object : shown) {
        // DownCast gives a null handle for a displayed object that is not an AIS_Shape, so the
        // null test has to come before the shape type is read.
        const auto shape = opencascade::handle<AIS_Shape>::DownCast(object);
        if (!shape.IsNull() && shape->Shape().ShapeType() == TopAbs_SOLID)
            solids.push_back(shape);
    }
    return solids;
}

TEST_F(CanvasTranslatePlaneView, ABodyAloneTurnsAndIsShownAnew)
{
    CanvasWidget canvas;
    showWithView(canvas);
    ImportedSolidBody body;
    body.shape = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
    canvas.getDocument()->addSolid(body);
    canvas.syncVisualsFromDocument();
    // Keeping this handle holds the old presentation in memory, so its address cannot be reused
    // and the pointer comparison below stays meaningful.
    const opencascade::handle<AIS_Shape> before = canvas.getImportedSolids()[0].aisShape;
    ASSERT_FALSE(before.IsNull());

    int shown = 0;
    const CanvasWidget::PlaneDialogRunner previous = CanvasWidget::setPlaneDialogRunner([&shown](QDialog& dialog) {
        ++shown;
        dialog.findChild<QComboBox*>("sourcePlane")->setCurrentText("Right");
        dialog.findChild<QComboBox*>("destinationPlane")->setCurrentText("Top");
        return int(QDialog::Accepted);
    });
    canvas.translateToPlane();
    // Put back before the assertion, because the runner refers to the local counter and a failed
    // ASSERT leaves the test at once.
    CanvasWidget::setPlaneDialogRunner(previous);
    ASSERT_EQ(shown, 1);

    const opencascade::handle<AIS_Shape> after = canvas.getImportedSolids()[0].aisShape;
    ASSERT_FALSE(after.IsNull());
    EXPECT_NE(after.get(), before.get());
    const std::vector<opencascade::handle<AIS_Shape>> solids = shownSolids(canvas);
    ASSERT_EQ(solids.size(), 1u) << "the old presentation is gone";
    EXPECT_EQ(solids[0].get(), after.get());
    EXPECT_TRUE(after->Shape().IsEqual(canvas.getImportedSolids()[0].shape));
    EXPECT_EQ(after->DisplayMode(), 1);
    Quantity_Color color;
    after->Color(color);
    EXPECT_LT(color.Distance(Quantity_Color(0.35, 0.38, 0.42, Quantity_TOC_RGB)), 1e-6);
    EXPECT_EQ(int(after->Material()), 11);
    EXPECT_TRUE(after->Attributes()->FaceBoundaryDraw());
    TColStd_ListOfInteger modes;
    canvas.getAISContext()->ActivatedModes(after, modes);
    // Exactly one selection mode, 0, which for an AIS_Shape picks the whole shape and not its
    // faces or edges.
    EXPECT_EQ(modes.Size(), 1);
    EXPECT_EQ(modes.First(), 0);

    // Right onto Top: the box's X extent now stands along Z.
    Bnd_Box box;
    BRepBndLib::Add(after->Shape(), box);
    box.SetGap(0.0);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(z1 - z0, 10.0, 1e-6);
    EXPECT_NEAR(x1 - x0, 30.0, 1e-6);

    canvas.undo();
    ASSERT_EQ(shownSolids(canvas).size(), 1u);
    EXPECT_TRUE(shownSolids(canvas)[0]->Shape().IsEqual(body.shape));
}

} // namespace

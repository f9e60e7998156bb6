// Selected faces of Flowline and Cavity Mill operations become the chains
// of the Toolpath Type page.
#include "dialogfixture.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include <BRepAdaptor_Surface.hxx>

using namespace dialogtest;
using cam::OperationType;

namespace {

// The upward planar face of a 60 x 40 plate (top at Z 0) with a radius-5 hole.
TopoDS_Face plateTopWithHole()
{
    // The pin runs from Z -20 to Z 20 and so passes both ends of the block, which spans Z -10 to Z
    // 0. The cut is therefore a through hole, and no pin end lies in a plate face.
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -10), gp_Pnt(60, 40, 0)).Shape();
    const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 20, -20), gp_Dir(0, 0, 1)), 5, 40).Shape();
    const TopoDS_Shape plate = BRepAlgoAPI_Cut(block, pin).Shape();
    for (TopExp_Explorer it(plate, TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Face face = TopoDS::Face(it.Current());
        BRepAdaptor_Surface surface(face);
        // Height alone is not enough, because a side wall's plane may also have its origin at Z 0,
        // so the axis must be vertical too. Taking abs() of the direction accepts a plane axis
        // that points up or down.
        if (surface.GetType() == GeomAbs_Plane && std::abs(surface.Plane().Location().Z()) < 1e-9 &&
            std::abs(surface.Plane().Axis().Direction().Z()) > 0.99)
            return face;
    }
    return {};
}

// The cell must already hold an item: item() returns null for an unset cell and the result is
// dereferenced.
QString cell(QTableWidget* table, int row, int column) { return table->item(row, column)->text(); }

} // namespace

TEST_F(DialogTest, FaceChainsComeFromSelectedFacesOnce)
{
    {
        auto op = std::static_pointer_cast<cam::FlowlineOperation>(makeOperation(OperationType::Flowline));
        op->selectedFaces = {BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 5), gp_Dir(0, 0, 1)), 0, 50, 0, 30)};
        cam::CamOperationDialog dialog(op, &canvas);
        // Constructing the dialog is what turns selectedFaces into chains, so the faces have to be
        // set on the operation first.
        ASSERT_EQ(op->chains.size(), 1u);
        EXPECT_TRUE(op->chains[0].isClosed);
        EXPECT_EQ(op->chains[0].elements.size(), 16u);
        EXPECT_EQ(op->geometry.size(), 16u);
        QTableWidget* chains = table(dialog, 4);
        EXPECT_EQ(cell(chains, 0, 1), "Surface Flowline");
        EXPECT_EQ(cell(chains, 0, 2), "16 entities");
        // A reload finds the chains and adds nothing.
        dialog.updateFromOperation();
        EXPECT_EQ(op->chains.size(), 1u);
        EXPECT_EQ(op->geometry.size(), 16u);
    }
    {
        const TopoDS_Face face = plateTopWithHole();
        ASSERT_FALSE(face.IsNull());
        auto op = std::static_pointer_cast<cam::CavityMillOperation>(makeOperation(OperationType::CavityMill));
        op->selectedFaces = {face};
        cam::CamOperationDialog dialog(op, &canvas);
        ASSERT_EQ(op->chains.size(), 2u);
        EXPECT_EQ(op->chains[0].elements.size(), 16u);
        // The plate outline gives 16 elements as the plain rectangle did, and the hole's circle
        // gives 32, so the operation's geometry holds 16 + 32 = 48.
        EXPECT_EQ(op->chains[1].elements.size(), 32u);
        EXPECT_EQ(op->geometry.size(), 48u);
        QTableWidget* chains = table(dialog, 4);
        EXPECT_EQ(cell(chains, 0, 1), "Cavity Boundary");
        EXPECT_EQ(cell(chains, 1, 1), "Island 1");

        // Deleting both chains brings the face chains back on the rebuild.
        chains->selectRow(0);
        dialog.onDeleteSelectedChain();
        // Row 0 again, because the island moved up when the boundary chain was deleted. Only once
        // the list is empty do the face chains return.
        chains->selectRow(0);
        dialog.onDeleteSelectedChain();
        EXPECT_EQ(op->chains.size(), 2u);
        EXPECT_EQ(op->chains[0].elements.size(), 16u);
    }
}

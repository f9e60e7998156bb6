/*
 * Calls cam::prepareRunTarget on real OCCT boxes and checks both the message it returns and the
 * geometry it leaves on the operation; an empty message means the run can go ahead. Two workpieces
 * each register one solid as a check shape, by its index in the body list that goes with it. The
 * same calls therefore see a list with one free body and a list with none. Later cases fill in the
 * deleted-body names by hand to reach the messages about lost geometry.
 */
#include "cam/panels/runtargets.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include "cam/model/surfaceoperations.h"

namespace {

// Ten-unit cube with its low corner at (x, 0, 0): body(0) spans 0 to 10 in X and body(20) spans 20
// to 30, so the two never touch.
ImportedSolidBody body(double x)
{
    ImportedSolidBody b;
    b.shape = BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), 10, 10, 10).Shape();
    return b;
}

// A whole-part operation takes the part rule's bodies as they are now and
// never a check solid: with none left it is refused, saying so.
TEST(RunTargets, FullSolidTakesThePartRuleNowAndSaysWhenItGivesNothing)
{
    const std::vector<ImportedSolidBody> withPart{body(0), body(20)};
    const std::vector<ImportedSolidBody> checkOnly{withPart[1]};
    cam::WorkpieceManager workpiece;
    workpiece.addCheckShape(withPart[1].shape, 1);
    cam::WorkpieceManager checkOnlyWorkpiece;
    // The index follows the list in use: this solid is entry 1 of withPart but entry 0 of
    // checkOnly.
    checkOnlyWorkpiece.addCheckShape(checkOnly[0].shape, 0);
    const QString nothing = "Full Solid finds no body to machine: the workpiece names no part, and every body left "
                            "is its blank, a check solid or a sheet. Name a part in the Workpiece set-up, or pick "
                            "faces.";

    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "a body left" : "only the check solid");
        const std::vector<ImportedSolidBody>& bodies = left ? withPart : checkOnly;
        const cam::WorkpieceManager& wp = left ? workpiece : checkOnlyWorkpiece;
        const QString refusal = left ? QString() : nothing;

        cam::CavityMillOperation cavity;
        EXPECT_EQ(cam::prepareRunTarget(cavity, bodies, wp, TopoDS_Shape()), refusal);
        // IsSame asks for the same underlying shape at the same place, so an equal box built anew
        // would not pass.
        EXPECT_EQ(cavity.targetShape.IsSame(withPart[0].shape), left);
        cam::ZLevelProfileOperation zLevel;
        EXPECT_EQ(cam::prepareRunTarget(zLevel, bodies, wp, TopoDS_Shape()), refusal);
        EXPECT_EQ(zLevel.targetShape.IsSame(withPart[0].shape), left);

        cam::ContourAreaOperation area; // no surface, not cleared: the whole part
        EXPECT_EQ(cam::prepareRunTarget(area, bodies, wp, TopoDS_Shape()), refusal);
        EXPECT_EQ(area.selectedFaceIndices.size(), left ? 6u : 0u);
        if (left) {
            EXPECT_EQ(area.selectedFaceIndices.front(), (cam::FaceReference{0, 0}));
            EXPECT_EQ(area.selectedFaces.size(), 6u);
        }
    }

    // The part it machined was deleted: named when nothing is left.
    cam::CavityMillOperation lostPart;
    lostPart.deletedBodies = {"linkrods"};
    lostPart.deletedFromWholePart = true;
    EXPECT_EQ(cam::prepareRunTarget(lostPart, checkOnly, checkOnlyWorkpiece, TopoDS_Shape()),
              "Full Solid finds no body to machine: the body \"linkrods\" it machined was deleted, and every body "
              "left is the blank, a check solid or a sheet. Name a part in the Workpiece set-up, pick faces, or "
              "undo the delete.");
    // The deleted name is still set here; it causes no refusal while a free body is left.
    EXPECT_EQ(cam::prepareRunTarget(lostPart, withPart, workpiece, TopoDS_Shape()), QString());
    EXPECT_TRUE(lostPart.targetShape.IsSame(withPart[0].shape)) << "the part rule's body now";

    // Picked geometry on a deleted body is named before anything is looked for.
    cam::RestMillOperation rest;
    rest.deletedBodies = {"A", "B"};
    EXPECT_EQ(cam::prepareRunTarget(rest, withPart, workpiece, TopoDS_Shape()),
              "It machines the bodies \"A\", \"B\", which were deleted. Pick its geometry again (Edit Operation) or "
              "undo the delete.");
    // Refused although withPart[0] is free, because deletedFromWholePart was not set.
    EXPECT_TRUE(rest.targetShape.IsNull());
}

} // namespace

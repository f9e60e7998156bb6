/*
 * Exercises two ways of tying an operation's selected faces to real shapes, using small boxes and
 * square sheets built in memory. The roughing side picks sheets out of a selection, rechecks the
 * held faces against the current bodies and fuses each sheet onto the part as a downward prism.
 * The contour area side turns a selection into target and non-target shapes, and drops old results
 * when a surface is removed or the direction reversed. Steps in a test often start from the
 * operation as the previous step left it, so their order matters. Refusals are compared by full
 * text, so rewording one breaks a test.
 */
#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/sheetprotection.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

#include "cam/model/operations.h"

namespace {

TopoDS_Shape box(double x, double y, double z, double dx, double dy, double dz)
{
    // The point is the lowest corner. A box has six faces, so face indices 0 to 5 exist and 6 is
    // the first that does not.
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape();
}

// A horizontal square sheet at height z, or one tilted so that its normal's
// Z component is nz.
TopoDS_Face sheet(double z, double size = 10.0, double nz = 1.0)
{
    // Chosen so that (nx, 0, nz) has length 1. The max keeps a rounding error from handing sqrt a
    // negative number when nz is 1.
    const double nx = std::sqrt(std::max(0.0, 1.0 - nz * nz));
    const gp_Pln plane(gp_Pnt(0.0, 0.0, z), gp_Dir(nx, 0.0, nz));
    // The bounds run along the plane's own axes, so a tilted sheet keeps its full size squared in
    // area and only its XY projection shrinks.
    return BRepBuilderAPI_MakeFace(plane, 0.0, size, 0.0, size).Face();
}

ImportedSolidBody body(const TopoDS_Shape& shape)
{
    ImportedSolidBody b;
    b.shape = shape;
    return b;
}

template <class F>
std::string messageOf(F&& f)
{
    // Returns an empty string when nothing is thrown, which matches none of the expected messages.
    // An exception that is not a std::runtime_error passes through and fails the test.
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return std::string();
}

double volume(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

int faceCount(const TopoDS_Shape& shape)
{
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        ++n;
    return n;
}

} // namespace

TEST(SheetProtection, OnlyCavityAndRestMillProtectSheets)
{
    for (int t = 0; t <= 14; ++t) {
        cam::FacingOperation op;
        // Only the type field is changed on one and the same class, so the answer has to follow
        // that field and not the C++ type of the operation.
        op.type = static_cast<cam::OperationType>(t);
        EXPECT_EQ(cam::usesSheetProtection(op), t == 8 || t == 9) << t;
    }
}

TEST(SheetProtection, CaptureKeepsOnlyFaceZeroOfSheetBodies)
{
    const std::vector<ImportedSolidBody> bodies{body(sheet(5.0)), body(box(0, 0, 0, 10, 10, 10))};
    cam::CavityMillOperation op;
    // One usable entry and two to be dropped silently: {1, 3} is a face of a solid, and {5, 0}
    // names a body beyond the two in the list.
    op.selectedFaceIndices = {{0, 0}, {1, 3}, {5, 0}};
    op.toolpath.resize(3);
    // A filled toolpath and a clean flag are set first, so that the capture's resetting of both
    // can be seen.
    op.isDirty = false;
    cam::captureRoughingSheets(op, bodies);
    ASSERT_EQ(op.protectionSheetIndices, (std::vector<cam::FaceReference>{{0, 0}}));
    ASSERT_EQ(op.protectionSheetFaces.size(), 1u);
    EXPECT_TRUE(op.protectionSheetFaces[0].IsSame(bodies[0].shape));
    EXPECT_TRUE(op.toolpath.empty());
    EXPECT_TRUE(op.isDirty);

    // The same selection again keeps the (new) result.
    op.toolpath.resize(2);
    op.isDirty = false;
    cam::captureRoughingSheets(op, bodies);
    EXPECT_EQ(op.toolpath.size(), 2u);
    EXPECT_FALSE(op.isDirty);

    // A sheet's only face is 0.
    cam::RestMillOperation rest;
    // The body is a sheet here, but face index 1 does not exist on it, so the entry is left out
    // without an error.
    rest.selectedFaceIndices = {{0, 1}};
    cam::captureRoughingSheets(rest, bodies);
    EXPECT_TRUE(rest.protectionSheetIndices.empty());
}

TEST(SheetProtection, RebindChecksReferencesBodiesAndFaces)
{
    const TopoDS_Face a = sheet(5.0);
    std::vector<ImportedSolidBody> bodies{body(a), body(box(0, 0, 0, 10, 10, 10))};

    cam::CavityMillOperation op;
    op.selectedFaceIndices = {{7, 7}};
    cam::rebindRoughingSheets(op, bodies); // no sheets: nothing to check
    EXPECT_TRUE(op.protectionSheetFaces.empty());

    // After loading no faces are held: whatever sheet sits there is taken.
    op.selectedFaceIndices = {{0, 0}};
    op.protectionSheetIndices = {{0, 0}};
    // This call also stores face a in the operation. The later checks compare against that held
    // face, so they depend on it having run.
    cam::rebindRoughingSheets(op, bodies);
    ASSERT_EQ(op.protectionSheetFaces.size(), 1u);

    const std::string missing = "Protected sheet reference is missing. Reselect machining faces and sheets.";
    cam::CavityMillOperation unselected = op;
    // The protected index {0, 0} stays while the selection that should contain it is emptied; a
    // protected sheet must still be among the selected faces.
    unselected.selectedFaceIndices.clear();
    EXPECT_EQ(messageOf([&] { cam::rebindRoughingSheets(unselected, bodies); }), missing);
    EXPECT_EQ(unselected.protectionSheetFaces.size(), 1u); // unchanged on a throw

    std::vector<ImportedSolidBody> solidThere{body(box(0, 0, 0, 1, 1, 1)), bodies[1]};
    EXPECT_EQ(messageOf([&] { cam::rebindRoughingSheets(op, solidThere); }),
              "Protected sheet body changed or is missing. Reselect geometry before generation.");

    // The coordinates equal those of face a, but the sheet is built anew and so is a different
    // shape object. The rebind refuses it: a match goes by identity, not by equal geometry.
    std::vector<ImportedSolidBody> otherSheet{body(sheet(5.0)), bodies[1]};
    EXPECT_EQ(messageOf([&] { cam::rebindRoughingSheets(op, otherSheet); }),
              "Protected sheet geometry changed. Reselect faces and regenerate before machining.");

    // Orientation does not matter.
    std::vector<ImportedSolidBody> reversed{body(a.Reversed()), bodies[1]};
    EXPECT_NO_THROW(cam::rebindRoughingSheets(op, reversed));
}

TEST(SheetProtection, ProtectedPartMessages)
{
    const TopoDS_Shape part = box(0, 0, 0, 20, 20, 10);
    // With no sheets there is nothing to protect, so a null part simply comes back null. The same
    // null part with a sheet is an error.
    EXPECT_TRUE(cam::buildSheetProtectedPart(TopoDS_Shape(), {}, 0.0).IsNull());
    EXPECT_EQ(messageOf([&] { cam::buildSheetProtectedPart(TopoDS_Shape(), {sheet(5.0)}, 0.0); }),
              "Assign the original solid Workpiece Part before using protected sheets.");
    EXPECT_EQ(messageOf([&] { cam::buildSheetProtectedPart(part, {TopoDS_Face()}, 0.0); }),
              "Invalid protected sheet. Repair or reselect the sheet surface.");

    const std::string unsupported = "Roughing protection requires a planar sheet with nonzero XY area; "
                                    "vertical/curved sheets are unsupported.";
    // The normal is almost horizontal: the 100 mm² sheet projects to only 100 x 0.0000005 =
    // 0.00005 mm² in XY. That is above zero, so the check has to work with a tolerance.
    EXPECT_EQ(messageOf([&] { cam::buildSheetProtectedPart(part, {sheet(5.0, 10.0, 0.0000005)}, 0.0); }),
              unsupported);
    // A patch one radian wide and 5 mm high on a cylinder about Z. It gets the same message as the
    // nearly vertical plane.
    Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), 5.0);
    const TopoDS_Face curved = BRepBuilderAPI_MakeFace(cylinder, 0.0, 1.0, 0.0, 5.0, 1e-7).Face();
    EXPECT_EQ(messageOf([&] { cam::buildSheetProtectedPart(part, {curved}, 0.0); }), unsupported);
}

TEST(SheetProtection, PrismReachesBelowTheBottomHeight)
{
    // A sheet beside the part at Z = 10: 16 mm deep with bottom -5, 1 mm with bottom 20.
    const TopoDS_Shape part = box(100, 100, 0, 5, 5, 5);
    // The sheet covers X and Y from 0 to 10 and the part starts at 100, so the two never overlap
    // and the prism's volume is the plain difference. The depths fit 10 - (-5) + 1 = 16, and a
    // minimum of 1 where 10 - 20 + 1 would be negative.
    const TopoDS_Face s = sheet(10.0);
    const double partVolume = volume(part);
    EXPECT_NEAR(volume(cam::buildSheetProtectedPart(part, {s}, -5.0)) - partVolume, 100.0 * 16.0, 1e-6);
    EXPECT_NEAR(volume(cam::buildSheetProtectedPart(part, {s}, 20.0)) - partVolume, 100.0 * 1.0, 1e-6);

    // Two sheets are fused one after the other.
    const TopoDS_Shape twice = cam::buildSheetProtectedPart(part, {s, sheet(30.0, 4.0)}, 0.0);
    Bnd_Box bounds;
    BRepBndLib::Add(twice, bounds);
    EXPECT_NEAR(bounds.CornerMax().Z(), 30.0, 1e-3);
    // With bottom 0 the first prism is 10 + 1 = 11 mm deep. The 4 x 4 sheet overlaps it below Z 10
    // and adds volume only above, so the total has to exceed the first prism alone.
    EXPECT_GT(volume(twice), partVolume + 100.0 * 11.0);
}

TEST(ContourAreaBinding, TargetsAndOtherBodies)
{
    std::vector<ImportedSolidBody> bodies{body(box(0, 0, 0, 1, 1, 1)), body(box(2, 0, 0, 1, 1, 1)), body({}),
                                          body(box(4, 0, 0, 1, 1, 1))};
    cam::ContourAreaOperation op;
    cam::rebindContourAreaGeometry(op, bodies); // whole model
    // Three boxes with six faces each; the null body adds none.
    EXPECT_EQ(faceCount(op.targetShape), 18);
    EXPECT_TRUE(op.nonTargetShapes.empty());

    op.selectedFaceIndices = {{3, 0}, {1, 5}};
    cam::rebindContourAreaGeometry(op, bodies);
    EXPECT_EQ(op.selectedFaces.size(), 2u);
    EXPECT_EQ(op.targetShape.ShapeType(), TopAbs_COMPOUND);
    // Selecting one face makes its whole body a target, so bodies 3 and 1 give 2 x 6 faces.
    EXPECT_EQ(faceCount(op.targetShape), 12);
    ASSERT_EQ(op.nonTargetShapes.size(), 1u); // the null body is in neither
    EXPECT_TRUE(op.nonTargetShapes[0].IsSame(bodies[0].shape));

    op.selectedFaceIndices = {{1, 6}};
    EXPECT_EQ(messageOf([&] { cam::rebindContourAreaGeometry(op, bodies); }),
              "Contour Area selected face is missing; reselect geometry.");
    // The shape bound by the earlier call is gone after the refusal, unlike the roughing rebind,
    // which keeps its held faces on a throw.
    EXPECT_TRUE(op.targetShape.IsNull());
    op.selectedFaceIndices = {{2, 0}};
    EXPECT_EQ(messageOf([&] { cam::rebindContourAreaGeometry(op, bodies); }),
              "Contour Area selected body is missing; reselect geometry.");

    op.selectedFaceIndices.clear();
    op.targetSolidIndex = 2;
    EXPECT_EQ(messageOf([&] { cam::rebindContourAreaGeometry(op, bodies); }), "Contour Area target body is missing.");
    op.targetSolidIndex = -1;
    EXPECT_EQ(messageOf([&] { cam::rebindContourAreaGeometry(op, {body({})}); }),
              "Select a Contour Area target model.");
    // With the flag set, an empty selection no longer means the whole model. A selected face is
    // accepted again even though the flag was set.
    op.areaSelectionCleared = true;
    EXPECT_EQ(messageOf([&] { cam::rebindContourAreaGeometry(op, bodies); }),
              "No Contour Area surfaces selected. Add a surface or explicitly select Full Solid.");
    op.selectedFaceIndices = {{0, 0}};
    EXPECT_NO_THROW(cam::rebindContourAreaGeometry(op, bodies));
}

TEST(ContourAreaBinding, RemoveSurfaceAndReverse)
{
    cam::ContourAreaOperation op;
    op.selectedFaces = {TopoDS::Face(sheet(0.0))};
    op.selectedFaceIndices = {{0, 0}};
    op.chains.resize(1);
    op.geometry.push_back(geom::Point(1, 2, 3));
    op.toolpath.resize(4);
    op.isDirty = false;
    op.contourAreaEngineVersion = 6;
    op.areaGeneratedSignature = QStringLiteral("abc");
    // The operation holds one surface, so index 1 is out of range. The refusal must leave it whole
    // for the next call.
    EXPECT_EQ(messageOf([&] { cam::removeContourAreaSurface(op, 1); }), "Select a machining surface to remove.");
    cam::removeContourAreaSurface(op, 0);
    EXPECT_TRUE(op.selectedFaces.empty());
    EXPECT_TRUE(op.selectedFaceIndices.empty());
    EXPECT_TRUE(op.areaSelectionCleared);
    EXPECT_TRUE(op.chains.empty() && op.geometry.empty() && op.toolpath.empty());
    EXPECT_TRUE(op.isDirty);
    EXPECT_EQ(op.contourAreaEngineVersion, 0);
    EXPECT_TRUE(op.areaGeneratedSignature.isEmpty());

    op.selectedFaces = {TopoDS::Face(sheet(0.0)), TopoDS::Face(sheet(1.0))};
    op.selectedFaceIndices = {{0, 0}};
    // Two faces with one index cannot be paired. Faces with no indices at all are accepted below.
    EXPECT_EQ(messageOf([&] { cam::removeContourAreaSurface(op, 0); }),
              "Surface references are incomplete; reselect geometry.");
    op.selectedFaceIndices.clear();
    cam::removeContourAreaSurface(op, 1); // faces only
    EXPECT_EQ(op.selectedFaces.size(), 1u);
    // The first removal had set this flag; a removal that leaves a surface behind sets it back to
    // false.
    EXPECT_FALSE(op.areaSelectionCleared);

    // The angle turns by 180 degrees and is wrapped with its sign kept: 270 + 180 = 450 becomes
    // 90, while -200 + 180 stays at -20 and is not moved up to 340.
    const struct {
        double in, out;
    } angles[] = {{0, 180}, {270, 90}, {-200, -20}};
    for (const auto& a : angles) {
        op.cuttingAngle = a.in;
        op.climbMilling = true;
        cam::reverseContourAreaDirection(op);
        EXPECT_DOUBLE_EQ(op.cuttingAngle, a.out);
        EXPECT_FALSE(op.climbMilling);
    }
    op.cuttingAngle = 30.0;
    op.toolpath.resize(1);
    // The angle goes 30, 210, 30. Climb starts false from the loop above and flips twice, so both
    // values return, but the toolpath is still dropped.
    cam::reverseContourAreaDirection(op);
    cam::reverseContourAreaDirection(op);
    EXPECT_DOUBLE_EQ(op.cuttingAngle, 30.0);
    EXPECT_FALSE(op.climbMilling);
    EXPECT_TRUE(op.toolpath.empty());
}

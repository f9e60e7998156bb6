/*
 * Exercises the workpiece model on small OpenCASCADE solids: part, blank and check solids with
 * their indices, the stock derived from them, the JSON form and the layered in-process workpiece.
 * A part sizes the stock, the stock gives the blank's shape and bounds, and these set the range
 * that initializeIPW cuts into layers. Order matters: a blank solid set first keeps a later part
 * from resizing the stock, and a copy taken before an engine exists does not share the engine made
 * afterwards.
 */
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <Bnd_Box.hxx>
#include <QJsonArray>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>

#include "cam/generation3d/ipwengine.h"
#include "cam/model/workpiecemanager.h"

using cam::Stock;
using cam::WorkpieceManager;

namespace {

TopoDS_Shape box(double x, double y, double z, double dx, double dy, double dz)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape();
}

// The order is xmin, ymin, zmin, xmax, ymax, zmax, so v[3] - v[0] is the length in x. Bnd_Box::Get
// throws on a void box, so pass one that holds something.
void boundsOf(const Bnd_Box& b, double v[6]) { b.Get(v[0], v[1], v[2], v[3], v[4], v[5]); }

} // namespace

TEST(WorkpieceManager, Defaults)
{
    WorkpieceManager w;
    EXPECT_FALSE(w.hasPart());
    EXPECT_FALSE(w.isValid());
    EXPECT_EQ(w.getPartSolidIndex(), -1);
    EXPECT_EQ(w.getBlankSolidIndex(), -1);
    EXPECT_EQ(w.getName(), QStringLiteral("WORKPIECE"));
    EXPECT_EQ(w.getMaterial(), QStringLiteral("CARBON STEEL"));
    EXPECT_EQ(w.getStock().method, 0);
    EXPECT_FALSE(w.hasInitializedIPW());
    EXPECT_TRUE(w.getPartBounds().IsVoid());
}

TEST(WorkpieceManager, SetPartShapesSkipsNullShapesAndSizesTheStock)
{
    WorkpieceManager w;
    const TopoDS_Shape a = box(0, 0, 0, 10, 10, 10);
    const TopoDS_Shape c = box(20, 5, -5, 10, 10, 30);
    // The null shape goes together with its index 5, so the remaining indices still line up with
    // their shapes. With no names given, the part is named by the count of shapes kept, not the
    // three passed in.
    w.setPartShapes({a, TopoDS_Shape(), c}, {4, 5, 6}, {});

    ASSERT_TRUE(w.hasPart());
    EXPECT_EQ(w.getPartShape().ShapeType(), TopAbs_COMPOUND);
    int solids = 0;
    for (TopExp_Explorer ex(w.getPartShape(), TopAbs_SOLID); ex.More(); ex.Next())
        ++solids;
    EXPECT_EQ(solids, 2);
    EXPECT_EQ(w.getPartSolidIndices(), (std::vector<int>{4, 6}));
    EXPECT_EQ(w.getPartSolidIndex(), 4);
    EXPECT_EQ(w.getPartName(), QStringLiteral("2 parts"));
    EXPECT_TRUE(w.isPartSolid(6));
    EXPECT_FALSE(w.isPartSolid(5));

    Bnd_Box expected;
    // The two false arguments leave the display mesh and the shape tolerances out of the box, so
    // the stock can be compared with it almost to the last bit. In z the solids span 0..10 and
    // -5..25, which gives a length of 30 from an origin of -5.
    BRepBndLib::AddOptimal(w.getPartShape(), expected, Standard_False, Standard_False);
    double e[6];
    boundsOf(expected, e);
    const Stock& s = w.getStock();
    EXPECT_EQ(s.method, 1);
    EXPECT_DOUBLE_EQ(s.xLength, e[3] - e[0]);
    EXPECT_DOUBLE_EQ(s.yLength, e[4] - e[1]);
    EXPECT_DOUBLE_EQ(s.zLength, e[5] - e[2]);
    EXPECT_DOUBLE_EQ(s.xOrigin, e[0]);
    EXPECT_DOUBLE_EQ(s.zOrigin, e[2]);
    EXPECT_NEAR(s.xLength, 30.0, 1e-6);
    EXPECT_NEAR(s.zLength, 30.0, 1e-6);
    EXPECT_NEAR(s.zOrigin, -5.0, 1e-6);

    // Only as many pairs as both lists hold; one name is used as it is.
    w.setPartShapes({a, c}, {9}, {QStringLiteral("Bracket")});
    EXPECT_EQ(w.getPartSolidIndices(), (std::vector<int>{9}));
    EXPECT_TRUE(w.getPartShape().IsSame(a));
    EXPECT_EQ(w.getPartName(), QStringLiteral("Bracket"));

    w.clearPart();
    EXPECT_FALSE(w.hasPart());
    EXPECT_EQ(w.getPartSolidIndex(), -1);
    EXPECT_TRUE(w.getPartName().isEmpty());
}

TEST(WorkpieceManager, BlankStockAndCheckSolids)
{
    WorkpieceManager w;
    const TopoDS_Shape blank = box(0, 0, 0, 50, 50, 50);
    w.setBlankSolid(blank, 2);
    EXPECT_EQ(w.getStock().method, 3);
    EXPECT_EQ(w.getStock().solidLevelId, 2);
    EXPECT_TRUE(w.getBlankShape().IsSame(blank));

    // With a blank set the part does not resize the stock.
    w.setPartShape(box(1, 1, 1, 2, 2, 2), 0, QStringLiteral("p"));
    EXPECT_EQ(w.getStock().method, 3);

    // Writing back a stock that still has method 3 keeps the blank solid. A default Stock replaces
    // it, and then both the index and the shape must go, or the old solid would live on behind a
    // stock that no longer refers to it.
    Stock keep = w.getStock();
    w.setStock(keep);
    EXPECT_EQ(w.getBlankSolidIndex(), 2);
    Stock manual;
    w.setStock(manual);
    EXPECT_EQ(w.getBlankSolidIndex(), -1);
    EXPECT_FALSE(w.getBlankShape().IsSame(blank));

    const TopoDS_Shape f1 = box(0, 0, 0, 1, 1, 1), f2 = box(5, 0, 0, 1, 1, 1);
    w.addCheckShape(f1, 7);
    w.addCheckShape(TopoDS_Shape(), 8); // ignored
    w.addCheckShape(f2, 7);
    EXPECT_EQ(w.getCheckSolidIndices(), (std::vector<int>{7, 7}));
    // Both check shapes have index 7. One call removes just the first match, f1, so f2 stays and 7
    // still counts as a check solid. An index that is not there, such as 3, changes nothing.
    w.removeCheckShape(7);
    ASSERT_EQ(w.getCheckShapes().size(), 1u);
    EXPECT_TRUE(w.getCheckShapes()[0].IsSame(f2));
    EXPECT_TRUE(w.isCheckSolid(7));
    w.removeCheckShape(3);
    EXPECT_EQ(w.getCheckShapes().size(), 1u);
    w.clearCheckShapes();
    EXPECT_TRUE(w.getCheckSolidIndices().empty());
}

TEST(WorkpieceManager, BlankShapeAndBoundsFromTheStock)
{
    WorkpieceManager w;
    Stock s;
    // Zero lengths are treated differently by the two getters. The shape falls back to a block of
    // 100 x 100 x 20, while the bounds keep the zero extent and are still not void.
    s.xLength = s.yLength = s.zLength = 0;
    s.zOrigin = 0;
    w.setStock(s);
    Bnd_Box shapeBox;
    // BRepBndLib::Add widens the box by the shape's tolerance, so these values are compared to
    // 1e-6 and not exactly.
    BRepBndLib::Add(w.getBlankShape(), shapeBox);
    double v[6];
    boundsOf(shapeBox, v);
    EXPECT_NEAR(v[0], 0, 1e-6);
    EXPECT_NEAR(v[3], 100, 1e-6);
    EXPECT_NEAR(v[4], 100, 1e-6);
    EXPECT_NEAR(v[5], 20, 1e-6);
    boundsOf(w.getBlankBounds(), v);
    EXPECT_FALSE(w.getBlankBounds().IsVoid());
    EXPECT_EQ(v[3] - v[0], 0.0);
    EXPECT_EQ(v[5] - v[2], 0.0);

    s = Stock();
    s.method = 2;
    s.diameter = 40;
    s.offsetDiameter = 2;
    s.zLength = 30;
    s.offsetLength = 5;
    s.offsetZMinus = 1;
    s.xOrigin = 10;
    s.yOrigin = 20;
    s.zOrigin = 3;
    w.setStock(s);
    boundsOf(w.getBlankBounds(), v);
    // The diameter offset is added once to the whole diameter: (40 + 2) / 2 gives a radius of 21
    // about the centre (10, 20). In z the bottom is 3 - 1 = 2 and the top is 2 + 30 + 5 = 37.
    EXPECT_DOUBLE_EQ(v[0], 10 - 21);
    EXPECT_DOUBLE_EQ(v[4], 20 + 21);
    EXPECT_DOUBLE_EQ(v[2], 2);
    EXPECT_DOUBLE_EQ(v[5], 37);
    EXPECT_DOUBLE_EQ(w.getTopZ(), 37);
    // No part: the bottom is min(0, blank bottom).
    EXPECT_DOUBLE_EQ(w.getBottomZ(), 0);
    EXPECT_FALSE(w.getBlankShape().IsNull());

    s.diameter = 0;
    s.offsetDiameter = 0;
    w.setStock(s);
    EXPECT_TRUE(w.getBlankShape().IsNull()); // a zero cylinder cannot be built
}

TEST(WorkpieceManager, JsonRoundTripAndLegacyIndex)
{
    WorkpieceManager w;
    w.setPartShapes({box(0, 0, 0, 10, 20, 30), box(40, 0, 0, 5, 5, 5)}, {1, 3}, {});
    w.addCheckShape(box(0, 0, 0, 1, 1, 1), 5);
    w.setName(QStringLiteral("WP-7"));
    w.setMaterial(QStringLiteral("ALUMINIUM"));
    w.setPartOffset(0.25);
    w.getStock().offsetZPlus = 1.5;
    w.getStock().isVisible = true;
    // The level id is left out of the JSON, so this 9 must come back as -1 after loading.
    w.getStock().solidLevelId = 9;

    const QJsonObject json = w.toJson();
    EXPECT_FALSE(json.value("stock").toObject().contains("solidLevelId"));

    WorkpieceManager r;
    r.fromJson(json);
    EXPECT_EQ(r.getName(), QStringLiteral("WP-7"));
    EXPECT_EQ(r.getMaterial(), QStringLiteral("ALUMINIUM"));
    EXPECT_DOUBLE_EQ(r.getPartOffset(), 0.25);
    EXPECT_EQ(r.getPartSolidIndex(), 1);
    EXPECT_EQ(r.getPartSolidIndices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(r.getPartName(), QStringLiteral("2 parts"));
    EXPECT_EQ(r.getCheckSolidIndices(), (std::vector<int>{5}));
    EXPECT_FALSE(r.hasPart()); // shapes are the caller's to rebind
    const Stock& s = r.getStock();
    EXPECT_EQ(s.method, 1);
    EXPECT_DOUBLE_EQ(s.xLength, w.getStock().xLength);
    EXPECT_DOUBLE_EQ(s.offsetZPlus, 1.5);
    EXPECT_TRUE(s.isVisible);
    EXPECT_EQ(s.solidLevelId, -1);
    // The loaded manager has no shapes, yet it writes the same JSON. Saving therefore depends on
    // the stored indices, names and stock values, and a project can be saved again before its
    // shapes are bound.
    EXPECT_EQ(r.toJson(), json);
    // Written only for a stock set up in Stock Setup.
    EXPECT_FALSE(json.contains("stockSetUp"));
    EXPECT_FALSE(r.isStockSetUp());
    w.setStockSetUp(true);
    r.fromJson(w.toJson());
    EXPECT_TRUE(r.isStockSetUp());

    WorkpieceManager legacy;
    // A value unlike the default 100 tells a stock that was kept from one that was reset.
    legacy.getStock().xLength = 77;
    // The single index stands in when there is no list, so 3 becomes the list {3}.
    legacy.fromJson(QJsonObject{{"partSolidIndex", 3}});
    EXPECT_EQ(legacy.getPartSolidIndices(), (std::vector<int>{3}));
    EXPECT_DOUBLE_EQ(legacy.getStock().xLength, 77); // no "stock": kept
    EXPECT_EQ(legacy.getName(), QStringLiteral("WORKPIECE"));

    // An empty list with index -1 means no part, not a part with index -1. The text "x" is read as
    // 0 and keeps its place in the list. An empty stock object, unlike a missing one, resets the
    // stock, so 77 goes back to 100.
    legacy.fromJson(QJsonObject{{"partSolidIndices", QJsonArray()}, {"partSolidIndex", -1},
                                {"checkSolidIndices", QJsonArray{2, "x"}}, {"stock", QJsonObject()}});
    EXPECT_TRUE(legacy.getPartSolidIndices().empty());
    EXPECT_EQ(legacy.getCheckSolidIndices(), (std::vector<int>{2, 0}));
    EXPECT_DOUBLE_EQ(legacy.getStock().xLength, 100);
}

TEST(WorkpieceManager, InProcessWorkpieceOfASolidBlank)
{
    WorkpieceManager w;
    w.setPartShape(box(10, 10, 0, 20, 20, 8), 0, QStringLiteral("part"));
    w.setBlankSolid(box(0, 0, -2, 40, 40, 12), 1);
    // The blank reaches from -2 to 10, so a step of 2 gives 12 / 2 = 6 intervals and 7 layers,
    // both ends included.
    w.initializeIPW(2.0);
    ASSERT_TRUE(w.hasInitializedIPW());
    const cam::IPWEngine& ipw = w.getIPW();
    EXPECT_NEAR(ipw.topZ(), 10.0, 1e-6);
    EXPECT_NEAR(ipw.bottomZ(), -2.0, 1e-6);
    ASSERT_EQ(ipw.layers().size(), 7u);
    double area = 0;
    for (const auto& p : ipw.layers()[3].region)
        area += clip::Clipper::Area(p);
    // Clipper areas are in squared integer units. At 1e6 units per millimetre, 1e12 of them make
    // one square millimetre, and the blank's 40 x 40 section comes to 1600.
    EXPECT_NEAR(area / 1e12, 1600.0, 1e-3); // the blank's section, not the stock block
}

TEST(WorkpieceManager, InProcessWorkpieceIsSharedByCopies)
{
    WorkpieceManager w;
    Stock s;
    s.zLength = 0;
    s.zOrigin = 0;
    w.setStock(s);
    w.initializeIPW(1.0); // top and bottom both 0: the range becomes 50 .. 0
    ASSERT_TRUE(w.hasInitializedIPW());
    EXPECT_DOUBLE_EQ(w.getIPW().topZ(), 50.0);
    EXPECT_DOUBLE_EQ(w.getIPW().bottomZ(), 0.0);
    // Fifty intervals of 1 have 51 planes, since both ends count.
    EXPECT_EQ(w.getIPW().layers().size(), 51u);

    WorkpieceManager shared;
    shared.getIPW(); // creates an engine
    shared.resetIPW();
    EXPECT_FALSE(shared.hasInitializedIPW());
    // The reset leaves the engine object in place, so this copy takes the same one. Initialising
    // it through either manager then shows in both, as the equal addresses below confirm.
    WorkpieceManager copy = shared;
    shared.setStock(Stock());
    shared.initializeIPW(2.0);
    EXPECT_TRUE(copy.hasInitializedIPW());
    EXPECT_EQ(&copy.getIPW(), &shared.getIPW());

    WorkpieceManager early;
    WorkpieceManager earlyCopy = early; // no engine yet: each gets its own
    early.initializeIPW(1.0);
    ASSERT_EQ(early.getIPW().layers().size(), 21u); // the default 100 x 100 x 20 block, top at zero
    EXPECT_NEAR(early.getIPW().layers().front().z, 0.0, 1e-9);
    EXPECT_NEAR(early.getIPW().layers().back().z, -20.0, 1e-9);
    EXPECT_FALSE(earlyCopy.hasInitializedIPW());
    // Reading through a const manager must also work without an initialised engine: it gets one
    // that reports itself as not initialised.
    const WorkpieceManager& constCopy = earlyCopy;
    EXPECT_FALSE(constCopy.getIPW().isInitialized());
    EXPECT_NE(&earlyCopy.getIPW(), &early.getIPW());

    // The coordinates are integer units, so 50000000 is 50 mm and the cut is a 50 x 50 mm square.
    // After the reset the layer must be one contour again with an area of 1e16, which is 100 x 100
    // mm. The absolute value makes the contour's direction irrelevant.
    early.getIPW().removeMaterialAtZ(0.0, {{{0, 0}, {50000000, 0}, {50000000, 50000000}, {0, 50000000}}});
    early.resetIPW();
    EXPECT_EQ(early.getIPW().getStockAtZ(0.0).size(), 1u);
    EXPECT_NEAR(std::abs(clip::Clipper::Area(early.getIPW().getStockAtZ(0.0)[0])), 1e16, 1e6);
}

// Imported bodies carry a display mesh as coarse as their size allows; the
// part's and a solid blank's bounds come from the geometry all the same.
TEST(WorkpieceManager, BoundsIgnoreTheDisplayMesh)
{
    const TopoDS_Shape ball = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 50).Shape();
    // A deflection of 2 allows facets to stray from the sphere by up to about that much. Bounds
    // taken from this mesh could not be relied on to meet the 1e-6 asked for below.
    BRepMesh_IncrementalMesh(ball, 2.0, Standard_False, 0.5, Standard_False);
    WorkpieceManager w;
    w.setPartShape(ball, 0, QStringLiteral("ball"));
    EXPECT_NEAR(w.getPartTopZ(), 50, 1e-6);
    EXPECT_NEAR(w.getPartBottomZ(), -50, 1e-6);
    Stock s;
    s.method = 3;
    w.setStock(s);
    w.setBlankSolid(ball, 0);
    double v[6];
    boundsOf(w.getBlankBounds(), v);
    EXPECT_NEAR(v[0], -50, 1e-6);
    EXPECT_NEAR(v[5], 50, 1e-6);
}

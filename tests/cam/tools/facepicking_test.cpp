// The pieces the face tools share: the guidance dialog's position store and
// drag, heights from exact face bounds, boundary geometry and face
// references.
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "cam/model/faceboundarychains.h"
#include "cam/tools/facepicking.h"
#include "tests/cam/tools/cam3dparts.h"

namespace {

using cam::GuidancePosition;

// Tests the shared helpers of the face tools without a canvas: GuidancePosition and
// DialogDragFilter for dialog placement, then height ranges, boundary chains and face references
// on small solid parts. Drag tests pass handmade mouse events straight to eventFilter, so no real
// pointer is needed. In these events the global position varies while the local one is fixed at
// (5, 5), and the dialog's expected place follows from the global one. The face tests compare
// results with dimensions that can be worked out by hand.
QMouseEvent mouse(QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    return QMouseEvent(type, QPointF(5, 5), QPointF(global), button, buttons, Qt::NoModifier);
}

TEST(GuidancePositionTest, EachFamilyHasItsOwnUnsetRule)
{
    struct Case {
        GuidancePosition::Unset rule;
        QPoint stored;
        bool set;
    };
    // AtOrigin treats just the exact point (0, 0) as unset, so (0, 7) and even (-4, -4) are
    // places. NegativeCoordinate accepts the origin, but one negative coordinate is enough to make
    // the position unset.
    const Case cases[] = {
        {GuidancePosition::Unset::AtOrigin, QPoint(0, 0), false},
        {GuidancePosition::Unset::AtOrigin, QPoint(0, 7), true},
        {GuidancePosition::Unset::AtOrigin, QPoint(-4, -4), true},
        {GuidancePosition::Unset::NegativeCoordinate, QPoint(0, 0), true},
        {GuidancePosition::Unset::NegativeCoordinate, QPoint(-1, 30), false},
        {GuidancePosition::Unset::NegativeCoordinate, QPoint(30, -1), false},
    };
    for (const Case& c : cases) {
        GuidancePosition position(c.rule);
        EXPECT_FALSE(position.isSet()) << "a new store holds no place";
        position.store(c.stored);
        EXPECT_EQ(position.isSet(), c.set) << c.stored.x() << "," << c.stored.y();
    }
}

TEST(GuidancePositionTest, PlaceUsesTheFallbackOnlyWhileUnsetAndKeepsIt)
{
    QDialog dialog;
    GuidancePosition position(GuidancePosition::Unset::AtOrigin);
    position.place(dialog, QPoint(200, 125));
    EXPECT_EQ(dialog.pos(), QPoint(200, 125));
    // The fallback is written to the store as well, so the dialog returns to the same place next
    // time.
    EXPECT_EQ(position.value(), QPoint(200, 125));

    // The same fallback is offered again, but a position is now stored and wins over it.
    position.store(QPoint(40, 60));
    position.place(dialog, QPoint(200, 125));
    EXPECT_EQ(dialog.pos(), QPoint(40, 60));
}

TEST(DialogDragFilterTest, LeftDragMovesTheDialogAndStoresEveryPosition)
{
    QDialog dialog;
    dialog.move(100, 50);
    GuidancePosition position(GuidancePosition::Unset::AtOrigin);
    auto* filter = new cam::DialogDragFilter(&dialog, &position);
    EXPECT_EQ(filter->parent(), &dialog);

    // The press fixes the grip: pointer (300, 300) less dialog (100, 50) is (200, 250). The move
    // to (330, 290) less that grip puts the dialog at (130, 40).
    QMouseEvent press = mouse(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(filter->eventFilter(&dialog, &press));
    QMouseEvent move = mouse(QEvent::MouseMove, {330, 290}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(filter->eventFilter(&dialog, &move));
    EXPECT_EQ(dialog.pos(), QPoint(130, 40));
    EXPECT_EQ(position.value(), QPoint(130, 40));

    // Dragged exactly onto the origin: stored, but it counts as never placed.
    QMouseEvent toOrigin = mouse(QEvent::MouseMove, {200, 250}, Qt::NoButton, Qt::LeftButton);
    filter->eventFilter(&dialog, &toOrigin);
    EXPECT_EQ(dialog.pos(), QPoint(0, 0));
    EXPECT_FALSE(position.isSet());

    QMouseEvent release = mouse(QEvent::MouseButtonRelease, {200, 250}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(filter->eventFilter(&dialog, &release));
    // The event still claims that the left button is down, so it is the filter's own state that
    // has to end the drag.
    QMouseEvent after = mouse(QEvent::MouseMove, {260, 260}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(filter->eventFilter(&dialog, &after)) << "no drag after the release";
    EXPECT_EQ(dialog.pos(), QPoint(0, 0));

    QMouseEvent right = mouse(QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(filter->eventFilter(&dialog, &right)) << "only the left button drags";
}

TEST(DialogDragFilterTest, ButtonsKeepTheirPressesWhenAskedAndAFilterWithoutStoreStillDrags)
{
    QDialog dialog;
    dialog.move(10, 10);
    QPushButton button(&dialog);
    // With the last argument true, a press on a button is passed on and starts no drag, so the
    // button can still be clicked. With false the filter takes the press for itself.
    cam::DialogDragFilter passing(&dialog, nullptr, true);
    cam::DialogDragFilter plain(&dialog, nullptr, false);
    QMouseEvent press = mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(passing.eventFilter(&button, &press));
    EXPECT_FALSE(passing.isDragging());
    EXPECT_TRUE(plain.eventFilter(&button, &press));

    // The press was at (10, 10) with the dialog at (10, 10), so the grip is zero and the dialog
    // lands on the pointer. The null store must be tolerated during this move.
    QMouseEvent move = mouse(QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(plain.eventFilter(&dialog, &move));
    EXPECT_EQ(dialog.pos(), QPoint(15, 25));
}

TEST(FacePickingTest, HeightsComeFromExactBoundsNotTheMesh)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    // The starting values lie outside the expected results, so a call that reports success without
    // writing them would fail.
    double low = 99, high = 99;
    ASSERT_TRUE(cam::exactZRange(cam3dparts::bossPlateTop(boss), low, high));
    EXPECT_NEAR(low, -10.0, 1e-9);
    EXPECT_NEAR(high, -10.0, 1e-9);

    // Several faces give one common range: the plate top lies at -10 and the wall reaches up to 0.
    ASSERT_TRUE(cam::exactZRange({cam3dparts::bossPlateTop(boss), cam3dparts::bossWallX15(boss)}, low, high));
    EXPECT_NEAR(low, -10.0, 1e-9);
    EXPECT_NEAR(high, 0.0, 1e-9);

    const TopoDS_Shape plate = cam3dparts::holedPlate();
    ASSERT_TRUE(cam::exactZRange(plate, low, high));
    EXPECT_NEAR(low, -20.0, 1e-9);
    EXPECT_NEAR(high, 0.0, 1e-9);

    // A null shape, or a list holding just a null face, has no range. The call returns false and
    // leaves both outputs as they were, so a caller keeps its old heights.
    low = high = 7;
    EXPECT_FALSE(cam::exactZRange(TopoDS_Shape(), low, high));
    EXPECT_FALSE(cam::exactZRange(std::vector<TopoDS_Face>{TopoDS_Face()}, low, high));
    EXPECT_EQ(low, 7);
    EXPECT_EQ(high, 7);
}

TEST(FacePickingTest, SafeHeightsRiseOnlyWhenTheTopReachesThem)
{
    struct Case {
        double top, retract, clearance, retractAfter, clearanceAfter;
    };
    // A top that reaches the retract height, equality included, lifts it to top + 5. Clearance is
    // then compared with the new retract: with top 12, retract becomes 17, the old clearance 15 is
    // below that, and it becomes 17 + 20 = 37. In the third row 40 is already above 15 and stays.
    const Case cases[] = {
        {12, 10, 15, 17, 37},
        {5, 10, 15, 10, 15},
        {10, 10, 40, 15, 40},
        {0, 0, 0, 5, 25},
    };
    for (const Case& c : cases) {
        double retract = c.retract, clearance = c.clearance;
        cam::raiseSafeHeights(c.top, retract, clearance);
        EXPECT_DOUBLE_EQ(retract, c.retractAfter) << "top " << c.top;
        EXPECT_DOUBLE_EQ(clearance, c.clearanceAfter) << "top " << c.top;
    }
}

TEST(FacePickingTest, BoundaryGeometryFlattensTheSortedChains)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    // Both lists start with stale entries, so the sizes checked below show that the call replaces
    // their contents and does not append.
    std::vector<geom::GeometryChain> chains(3);
    std::vector<geom::Entity> entities(5);
    cam::faceBoundaryGeometry({cam3dparts::bossPlateTop(boss)}, 32, true, chains, entities);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0].elements.size(), 16u);
    EXPECT_EQ(chains[1].elements.size(), 16u);
    // The larger loop comes first: 2400 for the outer boundary, then 600 for the opening where the
    // boss stands.
    EXPECT_NEAR(cam::chainAreaXY(chains[0]), 2400.0, 1e-6);
    EXPECT_NEAR(cam::chainAreaXY(chains[1]), 600.0, 1e-6);
    ASSERT_EQ(entities.size(), 32u);
    // The flat list follows the order of the chains, so its last line is the last element of the
    // second chain.
    const auto& last = std::get<geom::Line>(entities.back());
    const auto& lastOfChain = std::get<geom::Line>(chains[1].elements.back().entity);
    EXPECT_EQ(last.start.x, lastOfChain.start.x);
    EXPECT_EQ(last.end.y, lastOfChain.end.y);

    const TopoDS_Shape plate = cam3dparts::holedPlate();
    cam::faceBoundaryGeometry({cam3dparts::holedPlateTop(plate)}, 32, true, chains, entities);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0].elements.size(), 16u);
    EXPECT_EQ(chains[1].elements.size(), 32u);
    // The hole becomes 32 chords of a circle of radius 5. Their polygon has the area 0.5 * 32 * 25
    // * sin(360/32 degrees) = 78.036, a little under the full circle's 78.540.
    EXPECT_NEAR(cam::chainAreaXY(chains[1]), 78.036, 1e-3);
    EXPECT_EQ(entities.size(), 48u);
}

TEST(FacePickingTest, ReferencesNameBodyAndExplorerPositionAndResolveBack)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    const TopoDS_Shape plate = cam3dparts::holedPlate();
    // The compound holds the same shapes and not copies, so a face can be found both in its own
    // body and in the compound.
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, plate);
    builder.Add(both, boss);
    std::vector<ImportedSolidBody> bodies(3);
    bodies[0].shape = boss;
    bodies[1].shape = plate;
    bodies[2].shape = both;

    const TopoDS_Face top = cam3dparts::holedPlateTop(plate);
    const TopoDS_Face wall = cam3dparts::bossWallX15(boss);
    // Results follow the order of the faces and, within a face, the order of the bodies. The plate
    // top is found in bodies 1 and 2, and the boss wall in bodies 0 and 2.
    const std::vector<cam::FaceReference> all = cam::faceReferences({top, wall}, bodies);
    ASSERT_EQ(all.size(), 4u) << "each face is in its own body and in the compound";
    EXPECT_EQ(all[0].first, 1);
    EXPECT_EQ(all[1].first, 2);
    EXPECT_EQ(all[1].second, all[0].second) << "the plate comes first in the compound";
    EXPECT_EQ(all[2].first, 0);
    EXPECT_EQ(all[3].first, 2);
    // The explorer passes the plate's faces before it reaches the boss, so the wall's position in
    // the compound is shifted by the plate's face count.
    EXPECT_EQ(all[3].second, cam3dparts::faceCount(plate) + all[2].second);

    // With the last argument true, the search for a face stops at its first body, so the compound
    // adds no second reference.
    const std::vector<cam::FaceReference> first = cam::faceReferences({top, wall}, bodies, true);
    ASSERT_EQ(first.size(), 2u);
    // The three references in the middle name a missing body, a missing face and a negative body.
    // They are skipped without an error, and the two valid ones come back in the order they were
    // given, wall before top.
    const std::vector<TopoDS_Face> faces =
        cam::facesFromReferences({first[1], {7, 0}, {0, 99}, {-1, 0}, first[0]}, bodies);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_TRUE(faces[0].IsSame(wall));
    EXPECT_TRUE(faces[1].IsSame(top));

    // A bare face counts as a sheet, a solid does not, and neither does a null shape.
    EXPECT_TRUE(cam::isSheetBody(top));
    EXPECT_FALSE(cam::isSheetBody(boss));
    EXPECT_FALSE(cam::isSheetBody(TopoDS_Shape()));
}

} // namespace

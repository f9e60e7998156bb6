/*
 * Checks how flat drawing coordinates plus a depth become 3D points and back, then how the canvas
 * uses the active plane, the depth and its document. The mapping tests call the free functions
 * directly, with every coordinate different so that a swapped axis shows. The widget tests each
 * build their own CanvasWidget, and one gives it a fixed projection so that a ray has an exact
 * answer. The ownership tests compare addresses and reference counts to tell a shared document
 * from a copied one.
 */
#include "canvas/canvaswidget.h"
#include "canvas/planecoordinates.h"
#include "tools/sketch/sketchtools.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

// A failure is reported at these lines and not at the caller, which is why the loop over plane
// names below adds a trace.
void expectPoint(const geom::Point& p, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    EXPECT_DOUBLE_EQ(p.z, z);
}

TEST(CanvasPlaneMapping, MapsByPlaneName)
{
    // The depth is the last argument and the input z of 99 must be ignored: on Front, (3, 4) at
    // depth 5 becomes x 3, y 5, z 4.
    expectPoint(canvas::to3D(geom::Point(3, 4, 99), "Front", 5), 3, 5, 4);
    // The way back leaves the depth in z, so to2D needs no separate result for it.
    expectPoint(canvas::to2D(geom::Point(3, 5, 4), "Front"), 3, 4, 5);
    expectPoint(canvas::to3D(geom::Point(3, 4, 99), "Back", 5), 3, 5, 4);
    expectPoint(canvas::to3D(geom::Point(3, 4, 99), "Right", 5), 5, 3, 4);
    expectPoint(canvas::to2D(geom::Point(5, 3, 4), "Left"), 3, 4, 5);
    // Names are compared with their case: lower-case "top" is no error and maps as Top does, with
    // x and y kept and the depth in z.
    for (const char* name : {"Top", "Bottom", "top", ""}) {
        SCOPED_TRACE(name);
        expectPoint(canvas::to3D(geom::Point(3, 4, 99), name, 5), 3, 4, 5);
        expectPoint(canvas::to2D(geom::Point(3, 4, 5), name), 3, 4, 5);
    }
    geom::Point marked(1, 2, 3);
    // The mapping has to carry a point's other fields along, not build a new point from three
    // coordinates.
    marked.selected = true;
    marked.level = 4;
    const geom::Point kept = canvas::to2D(marked, "Right");
    EXPECT_TRUE(kept.selected);
    EXPECT_EQ(kept.level, 4);
}

TEST(CanvasPlaneMapping, LiftsEntitiesKeepingNonZeroDepths)
{
    // A z of 0 counts as unset and takes the depth 5, while the end's own 7 is kept.
    const geom::Entity line = canvas::entityTo3D(geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 7)), "Top", 5);
    const auto& l = std::get<geom::Line>(line);
    expectPoint(l.start, 0, 0, 5);
    expectPoint(l.end, 10, 0, 7);
    EXPECT_EQ(l.plane, "Top");

    const geom::Circle circle(geom::Point(1, 2, 0), 3, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    const geom::Entity liftedCircle = canvas::entityTo3D(circle, "Right", 4);
    const auto& c = std::get<geom::Circle>(liftedCircle);
    // Right turns (1, 2) at depth 4 into (4, 1, 2). The normal is a direction, not a place, and
    // stays as given.
    expectPoint(c.center, 4, 1, 2);
    expectPoint(c.normal, 0, 0, 1);
    EXPECT_EQ(c.plane, "Right");

    geom::Dimension dim(geom::Horizontal, geom::Point(1, 2, 0), geom::Point(3, 4, 0), geom::Point(5, 6, 0), 2, "");
    // The dogleg has a depth of its own, so on Front its 9 goes to y and its 8 to z, while the
    // text position with z 0 takes the depth 2.
    dim.leaderDogleg = geom::Point(7, 8, 9);
    const geom::Entity liftedDim = canvas::entityTo3D(dim, "Front", 2);
    const auto& d = std::get<geom::Dimension>(liftedDim);
    expectPoint(d.p1, 1, 2, 2);
    expectPoint(d.textPosition, 5, 2, 6);
    expectPoint(d.leaderDogleg, 7, 9, 8);

    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 1, 3)};
    const geom::Entity liftedSpline = canvas::entityTo3D(spline, "Top", 2);
    const auto& s = std::get<geom::Spline>(liftedSpline);
    expectPoint(s.controlPoints[0], 0, 0, 2);
    expectPoint(s.controlPoints[1], 1, 1, 3);

    geom::Ellipse ellipse(geom::Point(1, 2, 3), 5, 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    // An ellipse that already names a plane comes back unchanged: a lift onto Front would have
    // moved its centre to (1, 3, 2) and renamed the plane.
    ellipse.plane = "top";
    const geom::Entity liftedEllipse = canvas::entityTo3D(ellipse, "Front", 9);
    const auto& e = std::get<geom::Ellipse>(liftedEllipse);
    expectPoint(e.center, 1, 2, 3);
    EXPECT_EQ(e.plane, "top");
}

TEST(CanvasPlanes, RayMeetsTheActivePlaneAtTheDrawingDepth)
{
    CanvasWidget canvas;
    // Without a view: the origin and a unit scale.
    const gp_Pnt none = canvas.intersectRayWithActivePlane(10, 10);
    EXPECT_DOUBLE_EQ(none.Distance(gp_Pnt(0, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(canvas.getWorldUnitsPerPixel(), 1.0);
    EXPECT_FLOAT_EQ(canvas.getZoom(), 1.0f);

    auto projection = std::make_unique<FixedProjection>(2.0, 800, 600);
    // The canvas takes ownership in the next call, so this raw pointer is valid only as long as
    // the canvas keeps this projection.
    FixedProjection* fixed = projection.get();
    canvas.setViewProjection(std::move(projection));
    canvas.setConstructionDepth(5.0);
    // Pixel (500, 200) is 50 mm right of and 50 mm above the centre.
    const gp_Pnt hit = canvas.intersectRayWithActivePlane(500.7, 200.2);
    EXPECT_NEAR(hit.X(), 50.0, 1e-9);
    EXPECT_NEAR(hit.Y(), 50.0, 1e-9);
    EXPECT_NEAR(hit.Z(), 5.0, 1e-9);
    EXPECT_NEAR(canvas.getWorldUnitsPerPixel(), 0.5, 1e-12);
    EXPECT_FLOAT_EQ(canvas.getZoom(), 2.0f);

    // Looking down Z onto the Front plane (y = 5): the ray runs parallel to
    // it, so the eye point is dropped onto the plane.
    canvas.setActiveDrawingPlane("Front");
    gp_Pnt eye;
    gp_Dir direction;
    // The eye is taken from the same projection and pixel as the call below, so x and z can be
    // compared directly and only y is replaced by the depth.
    fixed->convertWithProj(500, 200, eye, direction);
    const gp_Pnt dropped = canvas.intersectRayWithActivePlane(500, 200);
    EXPECT_NEAR(dropped.X(), eye.X(), 1e-9);
    EXPECT_NEAR(dropped.Y(), 5.0, 1e-9);
    EXPECT_NEAR(dropped.Z(), eye.Z(), 1e-9);
}

TEST(CanvasPlanes, DepthAndPlaneSignals)
{
    CanvasWidget canvas;
    QSignalSpy depth(&canvas, &CanvasWidget::constructionDepthChanged);
    QSignalSpy plane(&canvas, &CanvasWidget::activeDrawingPlaneChanged);

    // The depth is already 0 in a new canvas, and setting the value it holds must stay silent.
    canvas.setConstructionDepth(0.0);
    EXPECT_EQ(depth.count(), 0);
    canvas.setConstructionDepth(2.5);
    ASSERT_EQ(depth.count(), 1);
    EXPECT_DOUBLE_EQ(depth.at(0).at(0).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(canvas.drawingDepth(), 2.5);
    canvas.setConstructionDepth(2.5);
    EXPECT_EQ(depth.count(), 1);

    EXPECT_EQ(canvas.currentDrawingPlane(), "Top");
    // Unlike the depth, the plane is announced even when it does not change, so Top and Right give
    // two signals.
    canvas.setActiveDrawingPlane("Top");
    canvas.setActiveDrawingPlane("Right");
    ASSERT_EQ(plane.count(), 2);
    EXPECT_EQ(plane.at(1).at(0).toString(), "Right");
    EXPECT_EQ(canvas.currentDrawingPlane(), "Right");
    EXPECT_DOUBLE_EQ(canvas.constructionDepth(), 2.5);
}

TEST(CanvasOwnership, TheModelIsTheDocuments)
{
    registerSketchTools();
    CanvasWidget canvas;
    std::shared_ptr<core::CadCamDocument> own = canvas.getDocument();
    ASSERT_TRUE(own);
    // Equal addresses prove that the getters hand out the document's own lists, so an edit through
    // either side is seen by both.
    EXPECT_EQ(&canvas.getEntities(), &own->getEntities());
    EXPECT_EQ(&canvas.getImportedSolids(), &own->getSolids());
    EXPECT_EQ(&canvas.getCamOperations(), &own->getOperations());
    EXPECT_EQ(&canvas.getStock(), &own->getStock());

    auto other = std::make_shared<core::CadCamDocument>();
    other->getEntities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(1, 0, 0)));
    canvas.setDocument(other);
    EXPECT_EQ(canvas.getDocument(), other);
    EXPECT_EQ(&canvas.getEntities(), &other->getEntities());

    canvas.setDocument(nullptr);
    EXPECT_EQ(canvas.getDocument(), other) << "a null document is refused";

    EXPECT_DOUBLE_EQ(canvas.m_dimTextHeight, 16.0);
    EXPECT_DOUBLE_EQ(canvas.m_dimArrowSize, 2.5);
    EXPECT_DOUBLE_EQ(canvas.m_dimLineThickness, 1.5);
    EXPECT_EQ(canvas.m_dimDecimalPlaces, 2);
}

TEST(CanvasOwnership, OwnDocumentOutlivesTheCanvas)
{
    std::shared_ptr<core::CadCamDocument> kept;
    {
        CanvasWidget canvas;
        kept = canvas.getDocument();
        kept->getEntities().push_back(geom::Point(1, 2, 3));
        // A QObject parent would delete the document along with itself while shared pointers still
        // held it, so there must be none.
        EXPECT_EQ(kept->parent(), nullptr);
    }
    // One owner left means the canvas has given up its share, and the document must still accept
    // entities without it.
    ASSERT_EQ(kept.use_count(), 1);
    ASSERT_EQ(kept->getEntities().size(), 1u);
    kept->addEntity(geom::Point(4, 5, 6));
    EXPECT_EQ(kept->getEntities().size(), 2u);
}

} // namespace

/*
 * Checks how geometric entities become Open CASCADE display objects and printable paths, and which
 * colour, dash and width they get. Most curve tests go through curveOf, which builds the display
 * object, takes its edge and hands back an adaptor whose type, axes and end points can be compared
 * with worked values. The bad-data and text tests put the same entity through both the display and
 * the print route, since both must refuse or accept it alike. The text test swaps a process-wide
 * font lookup and has to put the old one back before it ends.
 */
#include "canvas/entitypresentation.h"
#include "canvas/printablepath.h"
#include "exchange/dxf/text/dxftextpresentation.h"

#include <gtest/gtest.h>

#include <AIS_Point.hxx>
#include <AIS_Shape.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <StdPrs_BRepFont.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Passed as normal and xDir wherever a case is not about those two, so that a refusal or an odd
// axis can be traced to the one value that differs.
const geom::Point kZ(0, 0, 1);
const geom::Point kX(1, 0, 0);

// The single edge of an entity's presentation.
BRepAdaptor_Curve curveOf(const geom::Entity& entity)
{
    // DownCast gives a null handle both for a missing object and for one of another class, so
    // entities shown as something other than an AIS_Shape cannot be tested through here.
    const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(canvas::createAISObject(entity));
    EXPECT_FALSE(shape.IsNull());
    // The function returns a value, which rules out ASSERT; the early return keeps a failed case
    // from dereferencing the null handle.
    if (shape.IsNull())
        return {};
    // Only the first edge is looked at. The shape must have one, because Current is read without
    // asking More.
    TopExp_Explorer it(shape->Shape(), TopAbs_EDGE);
    return BRepAdaptor_Curve(TopoDS::Edge(it.Current()));
}

void expectAt(const gp_Pnt& p, double x, double y, double z)
{
    EXPECT_NEAR(p.X(), x, 1e-9);
    EXPECT_NEAR(p.Y(), y, 1e-9);
    EXPECT_NEAR(p.Z(), z, 1e-9);
}

TEST(EntityPresentation, ArcsRunThroughTheMiddleOfTheirSweep)
{
    // Clockwise from 0 to 90 degrees is the long way round: 270 degrees through the negative side,
    // not the short quarter between the same end points.
    geom::Arc clockwise(geom::Point(1, 2, 3), 10, 0, M_PI / 2, false, kZ, kX);
    const BRepAdaptor_Curve cw = curveOf(clockwise);
    expectAt(cw.Value(cw.FirstParameter()), 11, 2, 3);
    expectAt(cw.Value(cw.LastParameter()), 1, 12, 3);
    // Halfway along the 270 degrees is -135, the same as 225 degrees or 5/4 pi, so the middle lies
    // at about (-6.07, -5.07, 3). The end points alone would fit the short quarter as well; only
    // this point tells the two apart.
    const double a = 5 * M_PI / 4;
    expectAt(cw.Value((cw.FirstParameter() + cw.LastParameter()) / 2), 1 + 10 * std::cos(a), 2 + 10 * std::sin(a), 3);

    // In "Front" angles run from X towards Z, although the stored normal is still Z: 90 degrees
    // ends 10 above the centre, at z = 3 + 10 = 13, with y unchanged.
    geom::Arc front(geom::Point(1, 2, 3), 10, 0, M_PI / 2, true, kZ, kX);
    front.plane = "Front";
    const BRepAdaptor_Curve f = curveOf(front);
    expectAt(f.Value(f.FirstParameter()), 11, 2, 3);
    expectAt(f.Value(f.LastParameter()), 1, 2, 13);

    // In "Right" angle 0 points along Y and 90 degrees along Z, so the stored xDir does not decide
    // where the arc starts.
    geom::Arc right(geom::Point(0, 0, 0), 2, 0, M_PI / 2, true, kZ, kX);
    right.plane = "Right";
    const BRepAdaptor_Curve r = curveOf(right);
    expectAt(r.Value(r.FirstParameter()), 0, 2, 0);
    expectAt(r.Value(r.LastParameter()), 0, 0, 2);
}

TEST(EntityPresentation, CirclesLieInTheirPlane)
{
    // The stored normal points along X on purpose. Any name in this list, even an unknown one or
    // one in lower case, must still give a circle facing Z.
    for (const char* plane : {"Bottom", "top", "Whatever"}) {
        geom::Circle c(geom::Point(0, 0, 4), 5, geom::Point(1, 0, 0), kX);
        c.plane = plane;
        const BRepAdaptor_Curve curve = curveOf(c);
        EXPECT_EQ(curve.GetType(), GeomAbs_Circle);
        EXPECT_NEAR(curve.Circle().Axis().Direction().Z(), 1.0, 1e-12) << plane;
        EXPECT_NEAR(curve.Circle().Radius(), 5.0, 1e-12);
    }
    // "3D" is the plane name under which the stored normal counts, here Y.
    geom::Circle model(geom::Point(0, 0, 0), 5, geom::Point(0, 1, 0), kX);
    model.plane = "3D";
    EXPECT_NEAR(curveOf(model).Circle().Axis().Direction().Y(), 1.0, 1e-12);
}

TEST(EntityPresentation, EllipseKeepsItsMajorAxisAlongTheLongerRadius)
{
    // Open CASCADE wants the major radius to be no smaller than the minor. With 3 along xDir and 5
    // across it, the ellipse has to be turned by 90 degrees, which puts its major axis on Y. The
    // sign of that axis is left open, hence the abs.
    geom::Ellipse e(geom::Point(0, 0, 0), 3, 5, kZ, kX);
    const gp_Elips elips = curveOf(e).Ellipse();
    EXPECT_NEAR(elips.MajorRadius(), 5.0, 1e-12);
    EXPECT_NEAR(std::abs(elips.XAxis().Direction().Y()), 1.0, 1e-12) << "perpendicular to the stored xDir";

    // A zero second radius is raised to 1e-7 and still drawn, unlike the zero circle radius in
    // BadDataHasNoPresentation.
    geom::Ellipse flat(geom::Point(0, 0, 0), 4, 0, kZ, kX);
    EXPECT_NEAR(curveOf(flat).Ellipse().MinorRadius(), 1e-7, 1e-12) << "floored, not refused";
}

TEST(EntityPresentation, SplinesAndPoints)
{
    // A cubic with a single span: the multiplicities add up to 8, which is the pole count 4 plus
    // the degree 3 plus 1.
    geom::Spline s;
    s.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 2, 0), geom::Point(3, 2, 0), geom::Point(4, 0, 0)};
    s.knots = {0, 1};
    s.multiplicities = {4, 4};
    s.weights = {1, 2};
    const BRepAdaptor_Curve curve = curveOf(s);
    EXPECT_EQ(curve.GetType(), GeomAbs_BSplineCurve);
    EXPECT_FALSE(curve.BSpline()->IsRational()) << "weights of another count are ignored";
    // The weights have to differ from each other: Open CASCADE treats a curve with equal weights
    // as non-rational.
    s.weights = {1, 2, 2, 1};
    EXPECT_TRUE(curveOf(s).BSpline()->IsRational());

    // A point becomes an AIS_Point and has no edge, so curveOf does not apply.
    const Handle(AIS_InteractiveObject) point = canvas::createAISObject(geom::Point(1, 2, 3));
    EXPECT_FALSE(Handle(AIS_Point)::DownCast(point).IsNull());
}

// Data from files with any values: no presentation, no printable path, no
// exception.
TEST(EntityPresentation, BadDataHasNoPresentation)
{
    std::vector<std::pair<const char*, geom::Entity>> cases;
    cases.emplace_back("radius 0", geom::Circle(geom::Point(0, 0, 0), 0, kZ, kX));
    cases.emplace_back("radius -1", geom::Circle(geom::Point(0, 0, 0), -1, kZ, kX));
    cases.emplace_back("NaN centre", geom::Circle(geom::Point(kNaN, 0, 0), 5, kZ, kX));
    cases.emplace_back("infinite radius", geom::Circle(geom::Point(0, 0, 0), INFINITY, kZ, kX));
    // The plane is set to "3D" because a named plane brings its own normal, and the zero vector
    // would then go unnoticed.
    geom::Circle zeroNormal(geom::Point(0, 0, 0), 5, geom::Point(0, 0, 0), kX);
    zeroNormal.plane = "3D";
    cases.emplace_back("zero 3D normal", zeroNormal);
    // With xDir along the normal there is no direction left to lay the X axis in, and gp_Ax2
    // throws on such a pair. The case must be caught before or around that call.
    geom::Circle parallel(geom::Point(0, 0, 0), 5, kZ, kZ);
    parallel.plane = "3D";
    cases.emplace_back("xDir along the 3D normal", parallel);
    geom::Arc arcParallel(geom::Point(0, 0, 0), 5, 0, 1, true, kZ, kZ);
    arcParallel.plane = "3D";
    cases.emplace_back("arc xDir along its normal", arcParallel);
    cases.emplace_back("arc NaN normal", geom::Arc(geom::Point(0, 0, 0), 5, 0, 1, true, geom::Point(kNaN, 0, 1), kX));
    // Equal angles count as an empty sweep here, not as a full turn.
    cases.emplace_back("arc equal angles", geom::Arc(geom::Point(0, 0, 0), 5, 1, 1, true, kZ, kX));
    cases.emplace_back("line of zero length", geom::Line(geom::Point(1, 1, 1), geom::Point(1, 1, 1)));
    cases.emplace_back("line NaN end", geom::Line(geom::Point(0, 0, 0), geom::Point(kNaN, 1, 1)));
    cases.emplace_back("ellipse NaN xDir", geom::Ellipse(geom::Point(0, 0, 0), 5, 2, kZ, geom::Point(kNaN, 0, 0)));
    cases.emplace_back("ellipse zero normal", geom::Ellipse(geom::Point(0, 0, 0), 5, 2, geom::Point(0, 0, 0), kX));
    geom::Spline twoPoles;
    twoPoles.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 0, 0)};
    twoPoles.knots = {0, 1};
    twoPoles.multiplicities = {4, 4};
    cases.emplace_back("degree 3 with 2 poles", twoPoles);
    // A valid cubic that the following cases copy, each spoiling one property, so that a refusal
    // has a single cause.
    geom::Spline good;
    good.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 2, 0), geom::Point(3, 2, 0), geom::Point(4, 0, 0)};
    good.knots = {0, 1};
    good.multiplicities = {4, 4};
    geom::Spline mults = good;
    mults.multiplicities = {4, 4, 1};
    cases.emplace_back("multiplicities of another length", mults);
    // The multiplicity still adds up to the 8 that four poles need; a check of the sum alone would
    // let this through.
    geom::Spline oneKnot = good;
    oneKnot.knots = {0};
    oneKnot.multiplicities = {8};
    cases.emplace_back("one knot", oneKnot);
    geom::Spline knots = good;
    knots.knots = {1, 0};
    cases.emplace_back("decreasing knots", knots);
    // The count matches the poles, so these weights are not ignored as in SplinesAndPoints, and a
    // weight of zero makes the spline invalid.
    geom::Spline weights = good;
    weights.weights = {1, 0, 1, 1};
    cases.emplace_back("zero weight", weights);
    geom::Spline nanPole = good;
    nanPole.controlPoints[2].y = kNaN;
    cases.emplace_back("NaN pole", nanPole);
    cases.emplace_back("NaN dimension point",
                       geom::Dimension(geom::Horizontal, geom::Point(kNaN, 0, 0), geom::Point(1, 0, 0),
                                       geom::Point(0, 5, 0), 1, ""));
    cases.emplace_back("imported text at NaN", geom::Dimension(geom::ImportedText, geom::Point(kNaN, 0, 0),
                                                               geom::Point(kNaN, 0, 0), geom::Point(kNaN, 0, 0), 0,
                                                               "A"));

    for (const auto& [name, entity] : cases) {
        SCOPED_TRACE(name);
        // Starts out null and stays null if the call throws, so the null check alone could pass on
        // an exception; the no-throw check is what catches that.
        opencascade::handle<AIS_InteractiveObject> object;
        EXPECT_NO_THROW(object = canvas::createAISObject(entity));
        EXPECT_TRUE(object.IsNull());
        QPainterPath path;
        EXPECT_NO_THROW(path = canvas::printableEntityPath(entity, "Top"));
        EXPECT_TRUE(path.isEmpty());
    }
}

// Imported text shows and prints as its glyph outlines; without a font it
// is simply not drawn.
TEST(EntityPresentation, ImportedTextIsItsGlyphOutlines)
{
    geom::Dimension text(geom::ImportedText, geom::Point(0, 0, 0), geom::Point(0, 0, 0), geom::Point(0, 0, 0), 0,
                         "HELLO");
    text.textHeight = 10;
    const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(canvas::createAISObject(text));
    ASSERT_FALSE(shape.IsNull());
    EXPECT_TRUE(TopExp_Explorer(shape->Shape(), TopAbs_EDGE).More());
    // The limits are loose because the outlines depend on the font. The path keeps Y as in the
    // model, so top() is the lowest Y, near the baseline at 0, and bottom() the upper edge of the
    // capitals, below the text height of 10.
    const QRectF printed = canvas::printableEntityPath(text, "Top").boundingRect();
    EXPECT_GE(printed.left(), -1e-6);
    EXPECT_LE(printed.right(), 33.0);
    EXPECT_GT(printed.right(), 25.0);
    EXPECT_GE(printed.top(), -0.5);
    EXPECT_LE(printed.bottom(), 8.0);

    // Replaces the lookup with one that finds no font and keeps the old one, which the setter
    // returns.
    const geom::DisplayFontLookup previous =
        geom::setDisplayFontLookup([](double) { return opencascade::handle<StdPrs_BRepFont>(); });
    opencascade::handle<AIS_InteractiveObject> none;
    EXPECT_NO_THROW(none = canvas::createAISObject(text));
    EXPECT_TRUE(none.IsNull());
    EXPECT_TRUE(canvas::printableEntityPath(text, "Top").isEmpty());
    // The lookup outlives this test, so without this line later tests would draw no text. The
    // checks above are EXPECT, not ASSERT, so a failed one does not return early and skip it.
    geom::setDisplayFontLookup(previous);
}

TEST(EntityPresentation, AspectsShareOneLineAspect)
{
    const Handle(AIS_InteractiveObject) line =
        canvas::createAISObject(geom::Line(geom::Point(0, 0, 0), geom::Point(1, 0, 0)));
    canvas::setAISObjectAspects(line, Quantity_Color(Quantity_NOC_GREEN), Aspect_TOL_DASH, 2.0);
    // Handles compare by address, so the equalities below demand one shared aspect object and not
    // four with equal values. A later change of colour or width then reaches every one of these
    // roles.
    const Handle(Prs3d_Drawer)& drawer = line->Attributes();
    const Handle(Prs3d_LineAspect) aspect = drawer->LineAspect();
    EXPECT_EQ(drawer->WireAspect(), aspect);
    EXPECT_EQ(drawer->FreeBoundaryAspect(), aspect);
    EXPECT_EQ(drawer->UnFreeBoundaryAspect(), aspect);
    EXPECT_EQ(aspect->Aspect()->Type(), Aspect_TOL_DASH);
    EXPECT_FLOAT_EQ(aspect->Aspect()->Width(), 2.0f);
    EXPECT_EQ(aspect->Aspect()->Color().Name(), Quantity_NOC_GREEN);
    // A null object must be accepted, since createAISObject returns one for bad data.
    EXPECT_NO_THROW(canvas::setAISObjectAspects({}, Quantity_Color(), Aspect_TOL_SOLID, 1.0));
}

// The second argument of entityLook is the hover flag, while selection is read from the entity.
// Both are switched on together once to show that selection decides the colour.
TEST(EntityLook, SelectedBeforeHoveredBeforeDimension)
{
    geom::Line line(geom::Point(0, 0, 0), geom::Point(1, 0, 0));
    geom::Dimension dim(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(1, 0, 0), geom::Point(0, 1, 0), 1, "");
    dim.lineThickness = 1.5;

    canvas::EntityLook look = canvas::entityLook(line, false);
    EXPECT_EQ(look.color.Name(), Quantity_NOC_GREEN);
    EXPECT_EQ(look.lineType, Aspect_TOL_SOLID);
    EXPECT_DOUBLE_EQ(look.width, 2.0);
    look = canvas::entityLook(line, true);
    EXPECT_EQ(look.color.Name(), Quantity_NOC_YELLOW);
    EXPECT_EQ(look.lineType, Aspect_TOL_DASH);
    line.selected = true;
    look = canvas::entityLook(line, true);
    EXPECT_TRUE(look.color.IsEqual(Quantity_Color(0, 0, 1, Quantity_TOC_RGB)));
    EXPECT_EQ(look.lineType, Aspect_TOL_DASH);

    look = canvas::entityLook(dim, false);
    EXPECT_TRUE(look.color.IsEqual(canvas::dimensionColor()));
    EXPECT_DOUBLE_EQ(look.width, 1.5);
    // Selection changes the colour and dash of a dimension but leaves its own line thickness of
    // 1.5, where a plain line has 2.0.
    dim.selected = true;
    look = canvas::entityLook(dim, false);
    EXPECT_TRUE(look.color.IsEqual(Quantity_Color(0, 0, 1, Quantity_TOC_RGB)));
    EXPECT_EQ(look.lineType, Aspect_TOL_DASH);
    EXPECT_DOUBLE_EQ(look.width, 1.5);
}

} // namespace

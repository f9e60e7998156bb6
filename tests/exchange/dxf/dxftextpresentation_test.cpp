/*
 * Measures the text shapes that importedTextPresentation() builds for DXF labels. label() fills a
 * Dimension and boxOf() turns it into a bounding box, whose edges the tests compare with the
 * insertion point or with the box of another label. The font lookup is shared by all of them, so
 * the test that replaces it must put the former one back.
 */
#include "exchange/dxf/text/dxftextpresentation.h"

#include <gtest/gtest.h>

#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <StdPrs_BRepFont.hxx>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using geom::Dimension;
using geom::Point;

constexpr double kPi = 3.14159265358979323846;

struct Box {
    double xmin, ymin, xmax, ymax;
};

// The one point serves as all three points of the Dimension. As the tests use the codes, h is 0
// for left, 1 for centre and 2 for right, and v is 0 for baseline, 1 for bottom, 2 for middle and
// 3 for top; rotation is in radians.
Dimension label(const std::string& text, double height, const Point& at, double rotation = 0.0, int h = 0,
                int v = 0)
{
    Dimension d(geom::ImportedText, at, at, at, rotation, text);
    d.textHeight = height;
    d.importedTextHAlign = h;
    d.importedTextVAlign = v;
    return d;
}

Box boxOf(const Dimension& d)
{
    const TopoDS_Shape shape = geom::importedTextPresentation(d);
    EXPECT_FALSE(shape.IsNull());
    Bnd_Box box;
    // The two false flags ignore any triangulation and add no shape tolerance, so the box follows
    // the outlines closely enough for the 1e-9 comparisons below.
    BRepBndLib::AddOptimal(shape, box, false, false);
    double z0, z1;
    Box b{};
    box.Get(b.xmin, b.ymin, z0, b.xmax, b.ymax, z1);
    return b;
}

TEST(ImportedTextPresentation, LeftBaselineLabelSitsOnItsPositionAtItsHeight)
{
    const Box b = boxOf(label("HELLO", 10, Point(0, 0, 0)));
    EXPECT_GE(b.xmin, 0.0);
    EXPECT_LE(b.xmax, 33.0);
    EXPECT_GT(b.xmax, 25.0) << "five capitals of height 10";
    EXPECT_GE(b.ymin, -0.5);
    EXPECT_LE(b.ymax, 8.0);
    EXPECT_GT(b.ymax, 6.0);
}

TEST(ImportedTextPresentation, JustificationAndRotationPlaceTheText)
{
    const Point at(50, 20, 0);
    const Box left = boxOf(label("HELLO", 10, at));
    const Box right = boxOf(label("HELLO", 10, at, 0.0, 2));
    // With the anchor at x = 50 the right edge has to end between 49 and 50, since the last letter
    // may stop a little short of the anchor.
    EXPECT_LE(right.xmax, at.x);
    EXPECT_GE(right.xmax, at.x - 1.0);
    EXPECT_NEAR(right.xmax - right.xmin, left.xmax - left.xmin, 1e-6);

    // Baseline and bottom are one placement; top hangs the text below.
    const Box bottom = boxOf(label("HELLO", 10, at, 0.0, 0, 1));
    EXPECT_NEAR(bottom.ymin, left.ymin, 1e-9);
    EXPECT_NEAR(bottom.ymax, left.ymax, 1e-9);
    const Box top = boxOf(label("HELLO", 10, at, 0.0, 0, 3));
    EXPECT_LE(top.ymax, at.y + 0.5);
    const Box middle = boxOf(label("HELLO", 10, at, 0.0, 1, 2));
    EXPECT_NEAR((middle.xmin + middle.xmax) / 2, at.x, 1.0);
    EXPECT_LT(middle.ymin, at.y);
    EXPECT_GT(middle.ymax, at.y);

    // A quarter turn sends the 25 or more units of text length up from y = 20, while the letter
    // height now lies along X, within 8 of x = 50.
    const Box up = boxOf(label("HELLO", 10, at, kPi / 2));
    EXPECT_GE(up.ymin, at.y - 0.5);
    EXPECT_GT(up.ymax, at.y + 25.0) << "runs up +Y";
    EXPECT_GE(up.xmin, at.x - 8.0);
    EXPECT_LE(up.xmax, at.x + 8.0);
}

TEST(ImportedTextPresentation, NoHeightDrawsAtTwoAndAHalf)
{
    for (const double height : {0.0, -3.0}) {
        const Box none = boxOf(label("AB", height, Point(0, 0, 0)));
        const Box standard = boxOf(label("AB", 2.5, Point(0, 0, 0)));
        EXPECT_NEAR(none.xmax, standard.xmax, 1e-9) << height;
        EXPECT_NEAR(none.ymax, standard.ymax, 1e-9) << height;
    }
}

TEST(ImportedTextPresentation, NoFontIsRefusedWithItsMessageAndAFontLaterIsFound)
{
    // A font cached before must not hide the failing lookup.
    boxOf(label("A", 10, Point(0, 0, 0)));
    // The replacement returns a null handle, which stands for no font found.
    const geom::DisplayFontLookup previous =
        geom::setDisplayFontLookup([](double) { return opencascade::handle<StdPrs_BRepFont>(); });
    try {
        geom::importedTextPresentation(label("A", 10, Point(0, 0, 0)));
        ADD_FAILURE() << "no font, yet a shape";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot find a display font for DXF text.");
    }
    // Restoring comes before the last check, which shows that the failed lookup was not
    // remembered.
    geom::setDisplayFontLookup(previous);
    EXPECT_FALSE(geom::importedTextPresentation(label("A", 10, Point(0, 0, 0))).IsNull());
}

TEST(ImportedTextPresentation, NonFiniteLabelsAreRefusedNotDrawn)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(geom::importedTextPresentation(label("A", inf, Point(0, 0, 0))), std::exception);
    EXPECT_THROW(geom::importedTextPresentation(label("A", 1, Point(inf, 0, 0))), std::exception);
    EXPECT_THROW(geom::importedTextPresentation(label("A", 1, Point(0, 0, 0), std::nan(""))), std::exception);
}

} // namespace

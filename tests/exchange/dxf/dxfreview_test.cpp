/*
 * Pins down the review text and the bounding box shown for a DXF import that has not yet been
 * added to a drawing. Small DXF files are built in memory and read by readDxf; the result goes to
 * dxfReviewSummary, or to dxfImportExtents, whose box dxfPreviewLine then turns into text with a
 * multiplier. Where a test needs exact input, it fills a DxfImport by hand and skips the reader.
 * The tests share only constants and a builder function, so their order does not matter.
 */
#include <QString>

#include <string>

#include <gtest/gtest.h>

#include "exchange/dxf/drawingexchange.h"
#include "tests/exchange/dxf/dxffixtures.h"

using namespace geom;
using namespace dxftest;

namespace {

constexpr double kPi = 3.14159265358979323846;

const QString kPreviewTail = QStringLiteral(
    " mm (curves sampled; spline control hull; text glyphs excluded). Existing drawings will not be scaled. Only "
    "imported entities will be selected. Verify dimensions against the PDF.");

// The drawing of the import tests: a line and a circle on layers B and A,
// declared in inches.
QByteArray lineAndCircle()
{
    // The line sets the left and upper edges of the joint box and the circle the right and lower
    // ones: x 0 to 210, y -10 to 50. The preview test relies on these spans of 210 x 60 x 0.
    return dxfFile(line(0, 0, 100, 50, "B") + circle(200, 0, 10, "A"), units(1));
}

TEST(DxfReview, SummaryListsFileTypesLeftOutItemsAndNotes)
{
    const DxfImport read = readDxf(lineAndCircle());
    // Types come out sorted by name, so CIRCLE precedes LINE although the line is written first.
    // Only the start is compared, which leaves the text after the list open.
    EXPECT_TRUE(dxfReviewSummary(read, "plan.dxf")
                    .startsWith("plan.dxf\n2 supported drawing entities. Nothing has been added yet.\n"
                                "CIRCLE: 1\nLINE: 1\n\n"));

    // foundByType also holds the types left out, yet the upper list must show POINT alone. The
    // single entity also checks the singular wording.
    DxfImport import;
    import.entities.push_back(Point(0, 0, 0));
    import.foundByType = {{"POINT", 1}, {"MTEXT", 2}, {"HATCH", 1}};
    import.importedByType = {{"POINT", 1}};
    import.notImported = {{"MTEXT", 2}, {"HATCH", 1}};
    import.notes = {"First note.", "Last note."};
    EXPECT_EQ(dxfReviewSummary(import, "a.dxf"),
              "a.dxf\n1 supported drawing entity. Nothing has been added yet.\n"
              "POINT: 1\n"
              "\nNOT IMPORTED:\nHATCH: 1\nMTEXT: 2\n"
              "\nFirst note.\nLast note.");
}

// Every record is counted once, in the list it belongs to: what is left
// out (an unknown type, a zero-length line) is not also counted as found.
TEST(DxfReview, EachRecordIsListedOnceUnderImportedOrNotImported)
{
    const DxfImport read =
        readDxf(dxfFile(line(0, 0, 10, 0) + line(5, 5, 5, 5) + line(0, 0, 0, 10) + record("HATCH", {{8, "0"}})));
    const QString summary = dxfReviewSummary(read, "mixed.dxf");
    EXPECT_TRUE(summary.startsWith("mixed.dxf\n2 supported drawing entities. Nothing has been added yet.\n"
                                   "LINE: 2\n\nNOT IMPORTED:\nHATCH: 1\nZero-length LINE: 1\n\n"))
        << summary.toStdString();
}

TEST(DxfReview, PreviewLineScalesTheUnscaledSpans)
{
    const DxfExtents box = dxfImportExtents(readDxf(lineAndCircle()));
    // 210 * 25.4 = 5334 and 60 * 25.4 = 1524.
    EXPECT_EQ(dxfPreviewLine(box, 25.4),
              "Coordinate multiplier: 25.4. Approximate XYZ spans: 5334 x 1524 x 0" + kPreviewTail);
    EXPECT_EQ(dxfPreviewLine(box, 1000.0 * 2.5),
              "Coordinate multiplier: 2500. Approximate XYZ spans: 525000 x 150000 x 0" + kPreviewTail);
    // No unit chosen yet, and a drawing without entities.
    EXPECT_EQ(dxfPreviewLine(box, 0.0), "Coordinate multiplier: 0. Approximate XYZ spans: 0 x 0 x 0" + kPreviewTail);
    EXPECT_EQ(dxfPreviewLine(DxfExtents(), 25.4),
              "Coordinate multiplier: 25.4. Approximate XYZ spans: 0 x 0 x 0" + kPreviewTail);
    // The first 38 characters are the label (23), the number (14) and its full stop, so this fixes
    // the rounding at twelve decimals.
    EXPECT_EQ(dxfPreviewLine(box, 1.0 / 3.0).left(38), "Coordinate multiplier: 0.333333333333.");
}

TEST(DxfReview, ExtentsSampleCurvesTakeSplineHullsAndTextPositions)
{
    const Point z(0, 0, 1);
    const Point x(1, 0, 0);
    // Neither the height of 50 nor the long label may widen the box, which stays the single point
    // (5, 6, 0).
    Dimension text(ImportedText, Point(5, 6, 0), Point(5, 6, 0), Point(5, 6, 0), 0.0, "A VERY LONG LABEL");
    text.textHeight = 50;
    Spline spline;
    // The box reaches y = 9, the middle control point, although a curve with these three poles
    // would stay below it.
    spline.controlPoints = {Point(0, 0, 0), Point(4, 9, 0), Point(8, 0, 2)};
    struct Case {
        const char* name;
        Entity entity;
        Point lower;
        Point upper;
    };
    const Case cases[] = {
        {"point", Point(1, 2, 3), Point(1, 2, 3), Point(1, 2, 3)},
        {"line", Line(Point(3, -1, 0), Point(-2, 4, 1)), Point(-2, -1, 0), Point(3, 4, 1)},
        {"circle", Circle(Point(200, 0, 0), 10, z, x), Point(190, -10, 0), Point(210, 10, 0)},
        {"quarter arc", Arc(Point(0, 0, 0), 2, 0, kPi / 2, true, z, x), Point(0, 0, 0), Point(2, 2, 0)},
        {"text", text, Point(5, 6, 0), Point(5, 6, 0)},
        {"spline", spline, Point(0, 0, 0), Point(8, 9, 2)},
        {"ellipse", Ellipse(Point(0, 0, 0), 4, 2, z, x), Point(-4, -2, 0), Point(4, 2, 0)},
    };
    for (const Case& c : cases) {
        DxfImport import;
        import.entities.push_back(c.entity);
        const DxfExtents box = dxfImportExtents(import);
        // With a tolerance of 1e-9, a sampled circle or ellipse passes only if its extreme points
        // along the axes are hit.
        EXPECT_NEAR(box.lower.x, c.lower.x, 1e-9) << c.name;
        EXPECT_NEAR(box.lower.y, c.lower.y, 1e-9) << c.name;
        EXPECT_NEAR(box.lower.z, c.lower.z, 1e-9) << c.name;
        EXPECT_NEAR(box.upper.x, c.upper.x, 1e-9) << c.name;
        EXPECT_NEAR(box.upper.y, c.upper.y, 1e-9) << c.name;
        EXPECT_NEAR(box.upper.z, c.upper.z, 1e-9) << c.name;
    }
    EXPECT_TRUE(dxfImportExtents(DxfImport()).empty());
}

} // namespace

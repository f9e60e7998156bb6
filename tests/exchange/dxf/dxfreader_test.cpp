/*
 * Feeds DXF bytes built in memory to the reader and checks the whole result: entities, their
 * source layers, counts by type, notes and units. One large file covers the supported records
 * together, tables of bad files and bad records pin the exact error texts, and further tests look
 * at skipped records, coordinate systems, limits, encodings and arc angles. Entities are found by
 * index, so the order and number of records in a test's input decide which assertion looks at
 * which entity.
 */
#include <QString>

#include <cmath>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "exchange/dxf/drawingexchange.h"
#include "tests/exchange/dxf/dxffixtures.h"

using namespace geom;
using namespace dxftest;

namespace {

constexpr double kPi = M_PI;

// The notes are part of the expected result and are compared as whole strings, so a change of
// wording in the reader has to be repeated here.
const QString kThicknessNote = QStringLiteral("Entity thickness is not imported: 2D curve only.");
const QString kViewportNote =
    QStringLiteral("Viewport metadata is not machining geometry and is not imported.");
const QString kFontNote = QStringLiteral(
    "TEXT labels use a display font, not the source SHX/TTF; glyph widths / width factors may "
    "differ. Text is annotation only (not engraving geometry); compare labels with the source PDF.");
const QString kLegacyNote = QStringLiteral(
    "Legacy DXF text encoding may differ from Latin-1; verify labels against the original drawing.");
const QString kLayerNote = QStringLiteral(
    "Source layer names are retained; colours, linetypes and source layer visibility are not "
    "reproduced. Imported curves are visible on the chosen destination levels.");
const QString kUnitsNote = QStringLiteral(
    "Drawing units are absent or unsupported. Choose the source unit explicitly; no automatic guess.");

// Compares each coordinate by itself, so a failure names the axis that is off; the tolerance is
// absolute.
void expectPoint(const Point& p, double x, double y, double z, double eps = 1e-9)
{
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
    EXPECT_NEAR(p.z, z, eps);
}

// Fourteen records give twelve entities: the closed polyline gives four, while MTEXT, INSERT,
// VIEWPORT, HATCH and the LINE with code 67 give none. A record added in the middle shifts the
// indexes used by the test below.
QByteArray mainFile()
{
    const QByteArray header = variable("$ACADVER", 1, "AC1015") + variable("$INSUNITS", 70, "4")
                              + variable("$DWGCODEPAGE", 3, "ANSI_1252");
    QByteArray e;
    e += record("LINE", {{5, "1A"}, {8, "Outline"}, {39, "3"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {11, "10"}, {21, "0"}, {31, "0"}});
    e += record("POINT", {{10, "5"}, {20, "5"}, {30, "0"}});
    e += record("CIRCLE", {{8, "Holes"}, {10, "10"}, {20, "5"}, {30, "0"}, {40, "3"},
                           {210, "0"}, {220, "0"}, {230, "-1"}});
    e += record("ARC", {{8, "Holes"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}, {50, "0"}, {51, "90"}});
    // Bulge is the tangent of a quarter of the arc's angle, so 1 means a half circle. Set on the
    // second and fourth vertices, it rounds both ends of a slot 10 high.
    e += record("LWPOLYLINE", {{8, "Slot"}, {90, "4"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "20"},
                               {20, "0"}, {42, "1"}, {10, "20"}, {20, "10"}, {10, "0"}, {20, "10"},
                               {42, "1"}});
    e += record("ELLIPSE", {{8, "Curves"}, {10, "50"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "0"},
                            {31, "0"}, {40, "0.5"}, {41, "0"}, {42, "6.283185307179586"}});
    // The same shape as the ellipse before it but over a quarter turn, which takes the other
    // conversion: a partial ellipse is expected as a spline.
    e += record("ELLIPSE", {{8, "Curves"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "0"},
                            {31, "0"}, {40, "0.5"}, {41, "0"}, {42, "1.5707963267948966"}});
    // The counts in 72 and 73 have to agree with the lists: 8 knots = 4 control points + degree 3
    // + 1.
    e += record("SPLINE", {{8, "Curves"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"},
                           {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"},
                           {40, "1"}, {40, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"},
                           {20, "2"}, {30, "0"}, {10, "3"}, {20, "2"}, {30, "0"}, {10, "4"},
                           {20, "0"}, {30, "0"}});
    e += record("TEXT", {{8, "Notes"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2.5"}, {1, "%%c25"},
                         {50, "90"}});
    e += record("MTEXT", {{8, "Notes"}, {10, "0"}, {20, "0"}, {1, "note"}});
    e += record("INSERT", {{2, "BLOCK1"}, {10, "0"}, {20, "0"}});
    e += record("VIEWPORT", {{67, "1"}, {10, "0"}, {20, "0"}});
    // Code 67 with value 1 puts a record in paper space, so this LINE is counted as found but not
    // imported.
    e += record("LINE", {{67, "1"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
    e += record("HATCH", {{8, "Holes"}, {2, "SOLID"}});
    return dxfFile(e, header);
}

template <typename T>
const T& as(const DxfImport& d, int i)
{
    // The expectation logs the entity index first, because std::get would otherwise throw on a
    // wrong type without saying which one. The returned reference points into d and is valid only
    // as long as d is.
    EXPECT_TRUE(std::holds_alternative<T>(d.entities.at(i))) << "entity " << i;
    return std::get<T>(d.entities.at(i));
}

} // namespace

TEST(DxfReader, ReadsEverySupportedTypeOfAMainFile)
{
    const DxfImport d = readDxf(mainFile());
    // Fatal on a mismatch, as every check below depends on these indexes.
    ASSERT_EQ(d.entities.size(), 12u);

    const Line& line = as<Line>(d, 0);
    expectPoint(line.start, 0, 0, 0);
    expectPoint(line.end, 10, 0, 0);
    expectPoint(as<Point>(d, 1), 5, 5, 0);

    // With the extrusion at (0, 0, -1) the circle's own X axis is Y x n = (-1, 0, 0) and its Y
    // axis stays (0, 1, 0). The stored centre (10, 5) therefore lands at (-10, 5).
    const Circle& circle = as<Circle>(d, 2);
    expectPoint(circle.center, -10, 5, 0);
    expectPoint(circle.normal, 0, 0, -1);
    expectPoint(circle.xDir, -1, 0, 0);
    EXPECT_DOUBLE_EQ(circle.radius, 3);

    const Arc& arc = as<Arc>(d, 3);
    EXPECT_DOUBLE_EQ(arc.startAngle, 0);
    EXPECT_DOUBLE_EQ(arc.endAngle, kPi / 2);
    EXPECT_TRUE(arc.ccw);
    EXPECT_DOUBLE_EQ(arc.radius, 2);

    const Line& s0 = as<Line>(d, 4);
    expectPoint(s0.start, 0, 0, 0);
    expectPoint(s0.end, 20, 0, 0);
    // The chord from (20, 0) to (20, 10) is the diameter of a half circle, which gives centre (20,
    // 5) and radius 5. A positive bulge runs counter-clockwise.
    const Arc& s1 = as<Arc>(d, 5);
    expectPoint(s1.center, 20, 5, 0);
    EXPECT_NEAR(s1.radius, 5, 1e-12);
    EXPECT_NEAR(s1.startAngle, -kPi / 2, 1e-12);
    EXPECT_NEAR(s1.endAngle, kPi / 2, 1e-12);
    EXPECT_TRUE(s1.ccw);
    const Line& s2 = as<Line>(d, 6);
    expectPoint(s2.start, 20, 10, 0);
    expectPoint(s2.end, 0, 10, 0);
    // The end angle is smaller than the start. With the counter-clockwise flag the arc passes
    // through pi, on the left of the slot, so the angles make no sense without that flag.
    const Arc& s3 = as<Arc>(d, 7);
    expectPoint(s3.center, 0, 5, 0);
    EXPECT_NEAR(s3.startAngle, kPi / 2, 1e-12);
    EXPECT_NEAR(s3.endAngle, -kPi / 2, 1e-12);
    EXPECT_TRUE(s3.ccw);

    const Ellipse& ellipse = as<Ellipse>(d, 8);
    EXPECT_DOUBLE_EQ(ellipse.majorRadius, 10);
    EXPECT_DOUBLE_EQ(ellipse.minorRadius, 5);
    expectPoint(ellipse.center, 50, 0, 0);

    // A quarter ellipse is exactly one rational curve of degree 2. Its middle control point is
    // where the end tangents meet, (10, 5), and its weight is the cosine of 45 degrees, about
    // 0.7071.
    const Spline& quarter = as<Spline>(d, 9);
    EXPECT_EQ(quarter.degree, 2);
    ASSERT_EQ(quarter.controlPoints.size(), 3u);
    expectPoint(quarter.controlPoints[0], 10, 0, 0);
    expectPoint(quarter.controlPoints[1], 10, 5, 0);
    expectPoint(quarter.controlPoints[2], 0, 5, 0);
    ASSERT_EQ(quarter.weights.size(), 3u);
    EXPECT_NEAR(quarter.weights[0], 1, 1e-7);
    EXPECT_NEAR(quarter.weights[1], 0.7071068, 1e-7);
    EXPECT_NEAR(quarter.weights[2], 1, 1e-7);
    // Knots are held as distinct values with a separate multiplicity for each: 0 and pi / 2, three
    // times each, make the six that three points of degree 2 need.
    ASSERT_EQ(quarter.knots.size(), 2u);
    EXPECT_NEAR(quarter.knots[0], 0, 1e-12);
    EXPECT_NEAR(quarter.knots[1], kPi / 2, 1e-12);
    EXPECT_EQ(quarter.multiplicities, (std::vector<int>{3, 3}));

    const Spline& spline = as<Spline>(d, 10);
    EXPECT_EQ(spline.degree, 3);
    // The eight knots of the record fold into two values with multiplicity 4. Weights stay empty
    // because the record has no 41 group.
    EXPECT_EQ(spline.knots, (std::vector<double>{0, 1}));
    EXPECT_EQ(spline.multiplicities, (std::vector<int>{4, 4}));
    EXPECT_TRUE(spline.weights.empty());
    ASSERT_EQ(spline.controlPoints.size(), 4u);
    expectPoint(spline.controlPoints[1], 1, 2, 0);

    const Dimension& text = as<Dimension>(d, 11);
    EXPECT_EQ(text.dimType, ImportedText);
    expectPoint(text.p1, 1, 1, 0);
    expectPoint(text.p2, 1, 1, 0);
    expectPoint(text.textPosition, 1, 1, 0);
    // The code %%c becomes the diameter sign, U+00D8.
    EXPECT_EQ(text.label, QStringLiteral("\u00D825").toStdString());
    // For imported text the value field carries the rotation in radians, here 90 degrees from
    // group 50.
    EXPECT_DOUBLE_EQ(text.value, kPi / 2);
    EXPECT_DOUBLE_EQ(text.textHeight, 2.5);

    for (const Entity& e : d.entities) {
        std::visit(
            [](const auto& v) {
                EXPECT_TRUE(v.selected);
                EXPECT_EQ(v.plane, "3D");
                EXPECT_EQ(v.level, 1);
            },
            e);
    }
    // One layer for each entity, not for each record, so Slot appears four times. The POINT has no
    // layer group and falls back to "0".
    EXPECT_EQ(d.sourceLayers,
              (QList<QString>{"Outline", "0", "Holes", "Holes", "Slot", "Slot", "Slot", "Slot",
                              "Curves", "Curves", "Curves", "Notes"}));
    // Counts records as they stand in the file: the polyline counts once although it gives four
    // segments, and LINE counts two because the paper-space one is included.
    const QMap<QString, int> found{{"ARC", 1},      {"CIRCLE", 1}, {"ELLIPSE", 2},   {"HATCH", 1},
                                   {"INSERT", 1},   {"LINE", 2},   {"LWPOLYLINE", 1}, {"MTEXT", 1},
                                   {"POINT", 1},    {"SPLINE", 1}, {"TEXT", 1},      {"VIEWPORT", 1}};
    EXPECT_EQ(d.foundByType, found);
    // VIEWPORT is absent here although nothing was imported for it; it is reported by a note
    // instead.
    const QMap<QString, int> notImported{
        {"HATCH", 1}, {"INSERT", 1}, {"MTEXT", 1}, {"Paper-space LINE", 1}};
    EXPECT_EQ(d.notImported, notImported);
    // The order is part of the check. There is no units note because the header declares
    // millimetres, and no encoding note because the code page is ANSI_1252.
    EXPECT_EQ(d.notes, (QList<QString>{kThicknessNote, kViewportNote, kFontNote, kLayerNote}));
    EXPECT_EQ(d.declaredUnits, 4);
    EXPECT_DOUBLE_EQ(d.millimetresPerUnit, 1);
}

TEST(DxfReader, RefusesBadFilesWithTheirMessage)
{
    const QByteArray ok = oneLine();
    QByteArray nulInside = ok;
    // Index 3 lies inside the word SECTION, so text follows the NUL. NULs at the very end are
    // accepted, as a later row shows.
    nulInside[3] = '\0';
    QByteArray utf16;
    {
        const QString text = QString::fromLatin1(mainFile());
        // ASCII text in UTF-16 has a zero byte in each character, so it is expected to be refused
        // with the message for NULs.
        utf16 = QByteArray("\xFF\xFE", 2)
                + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    // Blanks alone would give the "Incomplete DXF" message, so getting the size message shows that
    // the length is tested first.
    QByteArray tooBig(67108865, ' ');
    const auto withCode = [](const QByteArray& code) {
        // The pair is added after EOF. Group codes are still checked there, whereas a section
        // error in the same place is ignored, as the last row shows.
        return dxfFile(line(0, 0, 1, 0)) + code + "\n0\n";
    };
    const auto lineWithX = [](const QByteArray& x) {
        return dxfFile(record("LINE", {{10, x}, {20, "0"}, {11, "1"}, {21, "0"}}));
    };
    // With LINE, 999 other types make 1,000.
    QByteArray types;
    for (int i = 0; i < 999; ++i)
        types += record("T" + QByteArray::number(i));

    // An empty message means that the file must read. Limits appear as neighbours on both sides: a
    // layer of 255 and 256 characters, 1,000 and 1,001 record types, and an X of 1e12 and
    // 1.000001e12.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } rows[] = {
        {"over 64 MiB", tooBig, "DXF exceeds the 64 MB import limit."},
        {"empty", "", "Incomplete DXF: missing ENTITIES / ENDSEC / EOF."},
        {"white space only", " \n\t\r\n  ", "Incomplete DXF: missing ENTITIES / ENDSEC / EOF."},
        {"EOF without ENTITIES", pairs({{0, "EOF"}}), "Incomplete DXF: missing ENTITIES / ENDSEC / EOF."},
        {"no EOF", section("ENTITIES", line(0, 0, 1, 0)), "Incomplete DXF: missing ENTITIES / ENDSEC / EOF."},
        {"binary sentinel", "AutoCAD Binary DXF\r\n\x1a", "Binary DXF / embedded NUL is not supported. Save as ASCII DXF."},
        {"NUL inside", nulInside, "Binary DXF / embedded NUL is not supported. Save as ASCII DXF."},
        {"UTF-16", utf16, "Binary DXF / embedded NUL is not supported. Save as ASCII DXF."},
        {"odd line count", ok + "0", "Truncated DXF group-code/value pair."},
        {"code 1072", withCode("1072"), "Invalid DXF group code."},
        {"code -1", withCode("-1"), "Invalid DXF group code."},
        {"code 1A", withCode("1A"), "Invalid DXF group code."},
        {"bad code beats a section error", pairs({{0, "SECTION"}, {0, "SECTION"}}) + "x\ny\n",
         "Invalid DXF group code."},
        {"SECTION inside a section", pairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "SECTION"}, {2, "X"}}),
         "Malformed DXF section."},
        {"SECTION without a name", pairs({{0, "SECTION"}, {3, "ENTITIES"}}), "Malformed DXF section."},
        {"SECTION as last pair", pairs({{0, "SECTION"}}), "Malformed DXF section."},
        {"units mm", dxfFile(line(0, 0, 1, 0), variable("$INSUNITS", 70, "mm")), "Invalid DXF units."},
        {"units beyond int", dxfFile(line(0, 0, 1, 0), variable("$INSUNITS", 70, "99999999999")),
         "Invalid DXF units."},
        {"only unsupported records", dxfFile(record("MTEXT") + record("HATCH")),
         "No supported drawing entities found; drawing was not changed."},
        {"X 1,500", lineWithX("1,500"), "Invalid / excessive DXF numeric value."},
        {"X 0x10", lineWithX("0x10"), "Invalid / excessive DXF numeric value."},
        {"X inf", lineWithX("inf"), "Invalid / excessive DXF numeric value."},
        {"X nan", lineWithX("nan"), "Invalid / excessive DXF numeric value."},
        {"X 1e309", lineWithX("1e309"), "Invalid / excessive DXF numeric value."},
        {"X 1.000001e12", lineWithX("1.000001e12"), "Invalid / excessive DXF numeric value."},
        {"X 1e12", lineWithX("1e12"), ""},
        {"X with blanks", lineWithX("  -1e12 "), ""},
        {"layer of 256", dxfFile(line(0, 0, 1, 0, QByteArray(256, 'L'))),
         "DXF layer name is longer than 255 characters."},
        {"layer of 255", dxfFile(line(0, 0, 1, 0, QByteArray(255, 'L'))), ""},
        {"type of 256", dxfFile(record(QByteArray(256, 'T')) + line(0, 0, 1, 0)),
         "DXF record type is longer than 255 characters."},
        {"1,000 types", dxfFile(types + line(0, 0, 1, 0)), ""},
        {"1,001 types", dxfFile(types + record("T999") + line(0, 0, 1, 0)), "DXF has more than 1,000 record types."},
        {"trailing NULs", ok + QByteArray(5, '\0'), ""},
        {"blank lines at the end", ok + "\n\n  \n\t\n", ""},
        {"pairs after EOF ignored", ok + pairs({{0, "SECTION"}, {0, "SECTION"}}), ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(readError(row.bytes), row.message) << row.name;
}

// Each record is wrapped in an otherwise valid file, so the message can only come from the record.
// One of them refuses the whole file, even after a good record.
TEST(DxfReader, RefusesBadRecordsWithTheirMessage)
{
    const QByteArray spline = "SPLINE";
    const Groups pts{{10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}};
    // The head holds the degree and the declared counts, the body the knots, points or weights, so
    // a row can make the two disagree.
    const auto splineWith = [&](const Groups& head, const Groups& body) {
        Groups g = head;
        g.insert(g.end(), body.begin(), body.end());
        return record(spline, g);
    };
    // Some rows pass the earlier checks on purpose. In "spline inner knot too often" five knots
    // equal three points plus degree 1 plus 1, so the counts agree, and the curve fails because
    // 0.5 occurs twice at degree 1.
    const struct {
        const char* name;
        QByteArray record;
        const char* message;
    } rows[] = {
        {"line without Y", record("LINE", {{10, "0"}, {11, "1"}, {21, "0"}}), "DXF entity is missing coordinates."},
        {"extrusion zero", record("CIRCLE", {{10, "0"}, {20, "0"}, {40, "1"}, {210, "0"}, {220, "0"}, {230, "0"}}),
         "Invalid DXF extrusion direction."},
        {"circle radius -1", record("CIRCLE", {{10, "0"}, {20, "0"}, {40, "-1"}}), "Invalid DXF radius."},
        {"arc radius -2e-9", record("ARC", {{10, "0"}, {20, "0"}, {40, "-2e-9"}, {50, "0"}, {51, "90"}}),
         "Invalid DXF radius."},
        {"circle radius nan", record("CIRCLE", {{10, "0"}, {20, "0"}, {40, "nan"}}), "Invalid / excessive DXF numeric value."},
        {"arc without 51", record("ARC", {{10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}}), "DXF arc missing angles."},
        {"arc 10 to 10", record("ARC", {{10, "0"}, {20, "0"}, {40, "1"}, {50, "10"}, {51, "10"}}), "Zero-length DXF arc."},
        {"polyline vertex without Y", record("LWPOLYLINE", {{90, "2"}, {10, "0"}, {10, "1"}, {20, "0"}}),
         "Polyline vertex missing Y."},
        {"polyline Y first", record("LWPOLYLINE", {{90, "2"}, {20, "0"}}), "Polyline missing X."},
        {"polyline bulge first", record("LWPOLYLINE", {{90, "2"}, {42, "1"}}), "Polyline bulge missing vertex."},
        {"polyline without 90", record("LWPOLYLINE", {{10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}}),
         "Invalid DXF polyline vertex count."},
        {"polyline repeats a vertex", record("LWPOLYLINE", {{90, "2"}, {10, "0"}, {20, "0"}, {10, "0"}, {20, "0"}}),
         "Duplicate DXF polyline vertices."},
        {"closed polyline repeats its first", record("LWPOLYLINE", {{90, "3"}, {70, "1"}, {10, "0"}, {20, "0"},
                                                                    {10, "1"}, {20, "0"}, {10, "0"}, {20, "0"}}),
         "Duplicate DXF polyline vertices."},
        {"ellipse ratio above 1", record("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {40, "1.0000001"}}),
         "Invalid DXF ellipse."},
        {"whole ellipse along its extrusion", record("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "0"}, {21, "0"}, {31, "5"},
                                                                 {40, "0.5"}}),
         "Invalid DXF ellipse."},
        {"elliptical arc of no length", record("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {40, "0.5"},
                                                           {41, "1"}, {42, "1"}}),
         "Invalid DXF elliptical arc."},
        {"spline point without Y", splineWith({{71, "1"}}, {{10, "0"}, {10, "1"}}), "Spline control point missing Y."},
        {"spline Y first", splineWith({{71, "1"}}, {{20, "0"}}), "Spline control point missing X."},
        {"spline knots unsorted", splineWith({{71, "1"}}, {{40, "1"}, {40, "0"}}), "Unsorted spline knots."},
        {"spline weight 0", splineWith({{71, "1"}}, {{41, "0"}}), "Invalid spline weight."},
        {"spline degree 1e12", splineWith({{71, "1e12"}, {72, "4"}, {73, "2"}}, pts), "Invalid or unsupported DXF spline control data."},
        {"spline fit points only", splineWith({{71, "3"}}, {{11, "0"}, {21, "0"}, {11, "1"}, {21, "1"}}),
         "Invalid or unsupported DXF spline control data."},
        {"spline without 72", splineWith({{71, "1"}, {73, "2"}}, {{40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {10, "0"},
                                                                  {20, "0"}, {10, "1"}, {20, "1"}}),
         "DXF spline knot / control counts disagree."},
        {"spline inner knot too often", splineWith({{71, "1"}, {72, "5"}, {73, "3"}},
                                                   {{40, "0"}, {40, "0"}, {40, "0.5"}, {40, "0.5"}, {40, "1"},
                                                    {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}, {10, "2"}, {20, "0"}}),
         "DXF spline is not a valid B-spline; no approximate replacement was made."},
        {"text height 0", record("TEXT", {{10, "0"}, {20, "0"}, {1, "A"}}), "Invalid DXF text height."},
        {"text aligned without 11", record("TEXT", {{10, "0"}, {20, "0"}, {40, "1"}, {72, "1"}, {73, "2"}, {1, "A"}}),
         "DXF entity is missing coordinates."},
        {"a good record before a bad one", line(0, 0, 1, 0) + record("POINT", {{10, "1"}}), "DXF entity is missing coordinates."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(readError(dxfFile(row.record)), row.message) << row.name;
}

// These records are valid DXF that the importer does not take over. They must be counted under a
// reason and must not stop the import, unlike the bad records above.
TEST(DxfReader, CountsWhatItLeavesOut)
{
    QByteArray e;
    // Group 40 on a polyline vertex is a start width, and 0.5 makes this a wide polyline rather
    // than a centreline.
    e += record("LWPOLYLINE", {{90, "2"}, {10, "0"}, {20, "0"}, {40, "0.5"}, {10, "1"}, {20, "0"}});
    // Flag 70 with value 3 is closed plus periodic. The record has no control data at all yet
    // gives no error, so the periodic test has to come before the data checks.
    e += record("SPLINE", {{70, "3"}});
    e += record("TEXT", {{10, "0"}, {20, "0"}, {40, "1"}, {72, "4"}, {1, "A"}});
    e += record("TEXT", {{10, "0"}, {20, "0"}, {40, "1"}, {1, "%%u A"}});
    e += record("TEXT", {{10, "0"}, {20, "0"}, {40, "1"}, {1, "\\U+00B0"}});
    // One character over the limit of 2,048; the next record is exactly on it and is the only one
    // imported.
    e += record("TEXT", {{10, "0"}, {20, "0"}, {40, "1"}, {1, QByteArray(2049, 'x')}});
    e += record("TEXT", {{10, "0"}, {20, "0"}, {40, "1"}, {1, QByteArray(2048, 'y')}});
    // A length of 5e-11 counts as zero. The record also has a thickness, but no thickness note is
    // expected because the line is skipped.
    e += record("LINE", {{10, "0"}, {20, "0"}, {30, "0"}, {11, "0"}, {21, "0"}, {31, "5e-11"}, {39, "2"}});
    e += record("LINE", {{10, "0"}, {20, "0"}, {11, "0"}, {21, "0"}});
    const DxfImport d = readDxf(dxfFile(e));
    ASSERT_EQ(d.entities.size(), 1u);
    EXPECT_EQ(std::get<Dimension>(d.entities[0]).label, std::string(2048, 'y'));
    const QMap<QString, int> expected{
        {"Periodic SPLINE", 1},
        {"TEXT longer than 2,048 characters", 1},
        {"TEXT with alignment / mirrored / oblique / non-XY placement", 1},
        {"TEXT with unsupported formatting", 2},
        {"Wide LWPOLYLINE (not a zero-width centreline)", 1},
        {"Zero-length LINE", 2},
    };
    EXPECT_EQ(d.notImported, expected);
    // Two skipped lines share one note. The units note comes first because the file has no header.
    EXPECT_EQ(d.notes, (QList<QString>{kUnitsNote, "Zero-length lines were skipped.", kFontNote, kLayerNote}));
}

// Real drawings hold an ARC of radius 0 from one angle to the same angle;
// such arcs and circles are skipped and counted, the rest imported.
TEST(DxfReader, SkipsZeroRadiusArcsAndCircles)
{
    QByteArray e;
    e += line(0, 0, 10, 0);
    // Equal angles at radius 1 are an error in the test of bad records, so the radius has to be
    // tested before the angles for this arc to be skipped.
    e += record("ARC", {{10, "5"}, {20, "5"}, {40, "0"}, {50, "45"}, {51, "45"}});
    e += record("CIRCLE", {{10, "5"}, {20, "5"}, {40, "3"}});
    // A tiny negative radius is rounding noise and counts as zero, while the -2e-9 used in the
    // table of bad records is refused.
    e += record("CIRCLE", {{10, "1"}, {20, "1"}, {40, "-1e-10"}});
    e += record("ARC", {{10, "0"}, {20, "0"}, {40, "2"}, {50, "0"}, {51, "90"}});
    e += record("ARC", {{10, "0"}, {20, "0"}, {40, "1e-10"}, {50, "0"}, {51, "90"}});
    e += record("CIRCLE", {{10, "2"}, {20, "2"}, {40, "0"}});
    const DxfImport d = readDxf(dxfFile(e));
    ASSERT_EQ(d.entities.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Line>(d.entities[0]));
    EXPECT_DOUBLE_EQ(std::get<Circle>(d.entities[1]).radius, 3.0);
    EXPECT_DOUBLE_EQ(std::get<Arc>(d.entities[2]).radius, 2.0);
    EXPECT_EQ(d.notImported, (QMap<QString, int>{{"Zero-radius ARC", 2}, {"Zero-radius CIRCLE", 2}}));
    EXPECT_TRUE(d.notes.contains("Zero-radius arcs and circles were skipped."));
    // Four records were skipped, yet the note appears once.
    EXPECT_EQ(d.notes.count("Zero-radius arcs and circles were skipped."), 1);
}

TEST(DxfReader, ConvertsCoordinateSystemsAndPolylines)
{
    QByteArray e;
    // A LINE stays in world coordinates whatever its extrusion.
    e += record("LINE", {{10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}, {230, "-1"}});
    // The extrusion has length 2 and gives only its Z part. It has to be scaled to unit length,
    // with the absent X and Y taken as 0.
    e += record("CIRCLE", {{10, "1"}, {20, "2"}, {40, "1"}, {230, "2"}});
    // The DXF rule for the arbitrary axis switches its reference at 1/64, about 0.0156. An X part
    // of 0.01 is below that, so this tilted circle still uses world Y.
    e += record("CIRCLE", {{10, "1"}, {20, "0"}, {40, "1"}, {210, "0.01"}, {230, "0.99995"}});
    e += record("LWPOLYLINE", {{90, "2"}, {10, "0"}, {20, "0"}, {42, "1"}, {10, "2"}, {20, "0"}});
    e += record("LWPOLYLINE", {{90, "2"}, {10, "0"}, {20, "0"}, {42, "-1"}, {10, "2"}, {20, "0"}});
    // Group 38 is the elevation shared by all vertices, so the four lines are expected at z = 3.
    e += record("LWPOLYLINE", {{90, "4"}, {70, "1"}, {38, "3"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"},
                               {10, "1"}, {20, "1"}, {10, "0"}, {20, "1"}});
    // A noise bulge gives a radius no model holds: its segment is straight.
    e += record("LWPOLYLINE", {{90, "2"}, {10, "0"}, {20, "0"}, {42, "1e-8"}, {10, "100"}, {20, "0"}});
    const DxfImport d = readDxf(dxfFile(e));
    // Index map for the checks below: 0 line, 1 and 2 circles, 3 and 4 arcs, 5 to 8 the closed
    // square, 9 the straightened segment.
    ASSERT_EQ(d.entities.size(), 10u);
    expectPoint(std::get<Line>(d.entities[0]).start, 1, 2, 0);
    const Circle& up = std::get<Circle>(d.entities[1]);
    expectPoint(up.normal, 0, 0, 1);
    expectPoint(up.center, 1, 2, 0);
    const Circle& tilted = std::get<Circle>(d.entities[2]);
    // Near the Z axis the world Y axis is the reference: X = Y x n.
    const double nx = 0.01 / std::hypot(0.01, 0.99995);
    const double nz = 0.99995 / std::hypot(0.01, 0.99995);
    // Y x n is (nz, 0, -nx). The circle's stored centre is (1, 0), one unit along that axis, so
    // centre and X direction have the same coordinates.
    expectPoint(tilted.xDir, nz, 0, -nx);
    expectPoint(tilted.center, nz, 0, -nx);

    const Arc& ccw = std::get<Arc>(d.entities[3]);
    expectPoint(ccw.center, 1, 0, 0);
    EXPECT_NEAR(ccw.radius, 1, 1e-12);
    // The chord starts at (0, 0), left of the centre (1, 0), so the start angle is pi and the end
    // angle 0. Counter-clockwise from there, the arc runs below the chord.
    EXPECT_NEAR(ccw.startAngle, kPi, 1e-12);
    EXPECT_NEAR(ccw.endAngle, 0, 1e-12);
    EXPECT_TRUE(ccw.ccw);
    const Arc& cw = std::get<Arc>(d.entities[4]);
    expectPoint(cw.center, 1, 0, 0);
    // The sign of the bulge changes only the direction: the centre is the same, and the arc now
    // runs above the chord.
    EXPECT_FALSE(cw.ccw);
    for (int i = 5; i < 9; ++i)
        EXPECT_DOUBLE_EQ(std::get<Line>(d.entities[i]).start.z, 3);
    // The closing segment returns to the first vertex.
    expectPoint(std::get<Line>(d.entities[8]).end, 0, 0, 3);
    // Radius is chord * (1 + b * b) / (4 * b), so a chord of 100 with bulge 1e-8 would need a
    // radius of about 2.5e9.
    const Line& straight = std::get<Line>(d.entities[9]);
    expectPoint(straight.end, 100, 0, 0);
    // Only the real arcs carry their chords for scaling.
    ASSERT_EQ(d.bulgeChords.size(), 2u);
    // The chord list is sparse and refers to its arcs by entity index, so the index must stay
    // right when other entities stand before the arc.
    EXPECT_EQ(d.bulgeChords[0].entity, 3u);
    EXPECT_EQ(d.bulgeChords[1].entity, 4u);

    // An open polyline of four vertices gives three segments.
    const DxfImport open = readDxf(dxfFile(record(
        "LWPOLYLINE", {{90, "4"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}, {10, "1"}, {20, "1"}, {10, "0"}, {20, "1"}})));
    EXPECT_EQ(open.entities.size(), 3u);
}

// Exactly 100,000 entities must read and one more must fail. The limit counts entities and not
// records, so a polyline can cross it with its segments.
TEST(DxfReader, HoldsTheEntityLimit)
{
    QByteArray body;
    for (int i = 0; i < 100000; ++i)
        body += pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}});
    const DxfImport d = readDxf(dxfFile(body));
    EXPECT_EQ(d.entities.size(), 100000u);
    EXPECT_EQ(d.sourceLayers.size(), 100000);
    EXPECT_EQ(readError(dxfFile(body + line(0, 0, 2, 0))),
              "DXF exceeds 100,000 supported entities; split the drawing before import.");
    // A closed polyline over the limit fails at its 100,001st segment.
    EXPECT_EQ(readError(dxfFile(body + record("LWPOLYLINE", {{90, "2"}, {70, "1"}, {10, "0"}, {20, "0"},
                                                             {10, "1"}, {20, "0"}}))),
              "DXF exceeds 100,000 supported entities; split the drawing before import.");
}

TEST(DxfReader, TakesTheEncodingFromTheHeader)
{
    // The handle in group 5 looks like a version name on purpose: only the header may decide the
    // encoding. The extra variables follow the version inside the same header.
    const auto textFile = [](const QByteArray& version, const QByteArray& text, const QByteArray& extra = {}) {
        return dxfFile(record("TEXT", {{5, "AC1024"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, text}}),
                       variable("$ACADVER", 1, version) + extra);
    };
    const QByteArray latin = "AC1024 50\xB0";
    // AC1015 is read as Latin-1, where B0 is the degree sign. The same bytes under AC1027 are read
    // as UTF-8 and refused, because B0 cannot start a character.
    EXPECT_EQ(std::get<Dimension>(readDxf(textFile("AC1015", latin)).entities[0]).label,
              QStringLiteral("AC1024 50\u00B0").toStdString());
    EXPECT_EQ(readError(textFile("AC1027", latin)), "Invalid DXF text encoding.");
    // CRLF ends and a byte-order mark read like the plain file.
    const QByteArray plain = textFile("AC1027", "50\xC2\xB0");
    // Cut inside its two-byte character.
    EXPECT_EQ(readError(plain.left(plain.indexOf("\xB0"))), "Invalid DXF text encoding.");
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    crlf.prepend("\xEF\xBB\xBF");
    const DxfImport a = readDxf(plain);
    const DxfImport b = readDxf(crlf);
    EXPECT_EQ(std::get<Dimension>(a.entities[0]).label, QStringLiteral("50\u00B0").toStdString());
    EXPECT_EQ(std::get<Dimension>(b.entities[0]).label, std::get<Dimension>(a.entities[0]).label);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.foundByType, b.foundByType);

    // The header's version counts wherever the header stands; a version
    // named only in the drawing does not.
    const QByteArray text = record("TEXT", {{10, "0"}, {20, "0"}, {40, "1"}, {1, "50\xC2\xB0"}});
    // The CLASSES section holds a version name before the header does. Taking the first match in
    // the file would select Latin-1 and turn the degree sign into two characters.
    const QByteArray late = section("CLASSES", pairs({{0, "CLASS"}, {1, "AC1015"}}))
                            + section("HEADER", variable("$ACADVER", 1, "AC1027")) + section("ENTITIES", text)
                            + pairs({{0, "EOF"}});
    EXPECT_EQ(std::get<Dimension>(readDxf(late).entities[0]).label, QStringLiteral("50\u00B0").toStdString());
    const QByteArray noHeader = dxfFile(text + record("MTEXT", {{1, "$ACADVER AC1027"}}));
    // Without a header the text is read as Latin-1, so the bytes C2 and B0 become two separate
    // characters.
    EXPECT_EQ(std::get<Dimension>(readDxf(noHeader).entities[0]).label,
              QStringLiteral("50\u00C2\u00B0").toStdString());

    // A layer keeps its blanks; the record type does not.
    const DxfImport blanks = readDxf(dxfFile(pairs({{0, "  LINE "}, {8, " A "}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}})));
    EXPECT_EQ(blanks.sourceLayers, (QList<QString>{" A "}));
    EXPECT_EQ(blanks.foundByType.value("LINE"), 1);

    // A legacy code page adds its note before the source-layer note.
    const DxfImport legacy = readDxf(textFile("AC1015", "x", variable("$DWGCODEPAGE", 3, "ansi_1251")));
    // Fatal, because the next check indexes the second note from the end.
    ASSERT_GE(legacy.notes.size(), 2);
    EXPECT_EQ(legacy.notes[legacy.notes.size() - 2], kLegacyNote);
    EXPECT_EQ(legacy.notes.back(), kLayerNote);
    const DxfImport western = readDxf(textFile("AC1015", "x", variable("$DWGCODEPAGE", 3, "Ansi_1252")));
    EXPECT_FALSE(western.notes.contains(kLegacyNote));
}

TEST(DxfReader, ReducesArcAnglesToOneTurn)
{
    // Returns the arc by value, since the import it is read from is a temporary that ends with
    // this statement.
    const auto arc = [](const QByteArray& from, const QByteArray& to) {
        return std::get<Arc>(readDxf(dxfFile(record("ARC", {{10, "0"}, {20, "0"}, {40, "1"}, {50, from}, {51, to}})))
                                 .entities[0]);
    };
    // 400 degrees reduces to 40, and from there to 30 counter-clockwise is 350 degrees. The middle
    // lies at 40 + 175 = 215 degrees, whose cosine and sine are the expected coordinates.
    const Arc wide = arc("400", "30");
    expectPoint(wide.pointAt(0.5), -0.819152, -0.573576, 0, 1e-6);
    // Scaling by 25.4 about the origin must keep the sweep: the middle point is the same one
    // multiplied by 25.4.
    const Arc scaled = std::get<Arc>(scaledEntity(wide, Point(0, 0, 0), 25.4));
    expectPoint(scaled.pointAt(0.5), -20.806462, -14.568841, 0, 1e-6);

    // A whole turn must stay one. Reducing both angles separately would turn 360 into 0 and leave
    // an arc of no length.
    const Arc whole = arc("0", "360");
    EXPECT_DOUBLE_EQ(whole.startAngle, 0);
    EXPECT_DOUBLE_EQ(whole.endAngle, 2 * kPi);
    // The start drops two whole turns and the sweep left over is a quarter.
    const Arc twoTurns = arc("720", "90");
    EXPECT_NEAR(twoTurns.endAngle - twoTurns.startAngle, kPi / 2, 1e-12);
    // Angles already within one turn are kept as they are, even where the end is below the start
    // because the arc crosses zero.
    const Arc kept = arc("350", "10");
    EXPECT_DOUBLE_EQ(kept.startAngle, 350 * kPi / 180);
    EXPECT_DOUBLE_EQ(kept.endAngle, 10 * kPi / 180);

    int lost = 0;
    // Rounding differs from one start angle to the next, so a full turn is tried from each whole
    // degree.
    for (int a = 0; a < 360; ++a) {
        const Arc full = std::get<Arc>(scaledEntity(arc(QByteArray::number(a), QByteArray::number(a + 360)),
                                                    Point(0, 0, 0), 25.4));
        // Halfway round a full circle the point lies opposite the start, one diameter away: 2 *
        // 25.4 = 50.8. An arc that lost its turn would give a much smaller distance.
        if (std::abs(full.pointAt(0.5).distanceTo3D(full.pointAt(0)) - 50.8) > 1e-9)
            ++lost;
    }
    EXPECT_EQ(lost, 0);
}

/*
 * Checks how CadCamDocument turns drawing entities and geometry chains into JSON records and back.
 * The small helpers parse literal JSON into records, read them and compare the points, while
 * oneOfEach supplies an entity of each type for the writing tests. Reading entities has two modes,
 * chosen by whether the caller passes a count pointer. Without one, missing or mistyped values
 * fall back to defaults; with one, a damaged record is dropped and counted. The tests share no
 * state and can run in any order.
 */
#include "document/document.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using core::CadCamDocument;

namespace {

// Parse errors are not reported here: malformed text gives an empty object, which has no type and
// is skipped by the lenient reader. A typo in a literal therefore shows up as a wrong entity
// count.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// No count is passed, so this is the lenient reading. Tests that expect records to be refused must
// call deserializeEntities with a count themselves.
std::vector<geom::Entity> read(std::initializer_list<const char*> records)
{
    QJsonArray a;
    for (const char* r : records)
        a.append(obj(r));
    return CadCamDocument::deserializeEntities(a);
}

// The size check does not stop the test, but at(0) throws on an empty result and std::get throws
// on another type, so a record that fails to load ends in a failure and not in a read of invalid
// memory.
template <class T>
T readOne(const char* record)
{
    const auto entities = read({record});
    EXPECT_EQ(entities.size(), 1u);
    return std::get<T>(entities.at(0));
}

void expectPoint(const geom::Point& p, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    EXPECT_DOUBLE_EQ(p.z, z);
}

// Tests pick entities from this list by position: 0 point, 1 line, 2 circle, 3 arc, 4 dimension, 5
// spline, 6 ellipse. Add new ones at the end, and change the expected size of 7 with them. A field
// left at its default would come back right even if its key were lost, so many fields hold unusual
// values.
std::vector<geom::Entity> oneOfEach()
{
    geom::Point point(1.25, -2.5, 3.0);
    point.plane = "front";
    point.level = 3;
    geom::Line line(geom::Point(0.1, 0.2, 0.3), geom::Point(4.0, 5.0, 6.0));
    geom::Circle circle(geom::Point(1, 2, 3), 4.5, geom::Point(0, 1, 0), geom::Point(0, 0, 1));
    // The negative start angle must come back as it stands; a reader or writer that brought angles
    // into one turn would fail the round trip.
    geom::Arc arc(geom::Point(1, 1, 0), 2.0, -0.5, 7.5, true, geom::Point(0, 0, -1), geom::Point(0, 1, 0));
    // The label holds multi-byte UTF-8: the diameter, plus-minus and degree signs. Treating it as
    // Latin-1 on only one side of the conversion would garble it.
    geom::Dimension dim(geom::ImportedText, geom::Point(1, 2, 3), geom::Point(4, 5, 6), geom::Point(7, 8, 9), 12.5,
                        "\xE2\x8C\x80 20 \xC2\xB1 0.1\xC2\xB0");
    dim.datumPoint = geom::Point(0.5, 0.25, 0.125);
    dim.leaderDogleg = geom::Point(9, 9, 9);
    // These two are written for imported text but not for a parallel dimension, so the type chosen
    // above matters for their round trip.
    dim.importedTextHAlign = 2;
    dim.importedTextVAlign = 3;
    dim.chamferAngle = 30.0;
    dim.decimalPlaces = 4;
    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 2, 0), geom::Point(3, 1, 0), geom::Point(4, 0, 0)};
    spline.knots = {0.0, 1.0};
    // The multiplicities sum to 8, which fits a clamped cubic with 4 control points: 4 + 3 + 1.
    spline.multiplicities = {4, 4};
    spline.weights = {1.0, 0.5, 0.5, 1.0};
    spline.normal = geom::Point(0, 0, -1);
    // The x direction has unit length (0.36 + 0.64 = 1) and is perpendicular to the normal, so it
    // would survive even a reader that normalized it.
    geom::Ellipse ellipse(geom::Point(1, 2, 3), 5.0, 2.0, geom::Point(0, 0, 1), geom::Point(0.6, 0.8, 0));
    ellipse.level = 7;
    return {point, line, circle, arc, dim, spline, ellipse};
}

} // namespace

TEST(EntityRecords, EveryTypeRoundTripsExceptSelection)
{
    std::vector<geom::Entity> entities = oneOfEach();
    // Set before writing so that the check further down can tell that selection is not carried
    // through a record.
    std::get<geom::Line>(entities[1]).selected = true;
    const QJsonArray array = CadCamDocument::serializeEntities(entities);
    ASSERT_EQ(array.size(), 7);
    // A second pass writes the same records: nothing is lost or changed.
    const std::vector<geom::Entity> back = CadCamDocument::deserializeEntities(array);
    // Comparing the two arrays covers whatever the writer puts out, but a field it leaves out
    // would go unnoticed. The checks on single values below close that gap.
    EXPECT_EQ(CadCamDocument::serializeEntities(back), array);
    ASSERT_EQ(back.size(), 7u);
    int damaged = 0;
    // The strict reader has to accept the writer's own output, or entities would vanish when a
    // saved drawing is opened.
    EXPECT_EQ(CadCamDocument::deserializeEntities(array, &damaged).size(), 7u) << "written records are sound";
    EXPECT_EQ(damaged, 0);
    EXPECT_FALSE(std::get<geom::Line>(back[1]).selected);
    const auto& dim = std::get<geom::Dimension>(back[4]);
    EXPECT_EQ(dim.label, "\xE2\x8C\x80 20 \xC2\xB1 0.1\xC2\xB0");
    EXPECT_EQ(dim.importedTextHAlign, 2);
    expectPoint(dim.leaderDogleg, 9, 9, 9);
    const auto& arc = std::get<geom::Arc>(back[3]);
    EXPECT_DOUBLE_EQ(arc.startAngle, -0.5);
    EXPECT_DOUBLE_EQ(arc.endAngle, 7.5);
    EXPECT_EQ(std::get<geom::Ellipse>(back[6]).level, 7);
    EXPECT_EQ(std::get<geom::Point>(back[0]).plane, "front");
    // Inner points carry the values of a new point.
    EXPECT_EQ(std::get<geom::Line>(back[1]).start.plane, "top");
    EXPECT_EQ(std::get<geom::Line>(back[1]).start.level, 1);
    EXPECT_EQ(CadCamDocument::serializeEntities({}).size(), 0);
    EXPECT_TRUE(CadCamDocument::deserializeEntities({}).empty());
}

// The alignment keys depend on the dimension's type, whereas a spline's weights key is written
// even when there are no weights, as an empty array.
TEST(EntityRecords, WriterKeys)
{
    const QJsonArray array = CadCamDocument::serializeEntities(oneOfEach());
    EXPECT_TRUE(array[4].toObject().contains("importedTextHAlign"));
    geom::Dimension parallel(geom::Parallel, geom::Point(), geom::Point(), geom::Point(), 1.0, "");
    const QJsonObject p = CadCamDocument::serializeEntities({parallel})[0].toObject();
    EXPECT_FALSE(p.contains("importedTextHAlign"));
    EXPECT_FALSE(p.contains("importedTextVAlign"));
    geom::Spline plain;
    const QJsonObject s = CadCamDocument::serializeEntities({plain})[0].toObject();
    EXPECT_TRUE(s.value("weights").isArray());
    EXPECT_TRUE(s.value("weights").toArray().isEmpty());
    // An ellipse stores its center as one array of three numbers, unlike a circle, whose record
    // has separate cx, cy and cz keys.
    EXPECT_EQ(array[6].toObject().value("center").toArray().size(), 3);
    EXPECT_EQ(array[0].toObject().value("type").toString(), "point");
}

// Type names are matched with their case, so "Line" is as unknown as "polyline" or a missing type.
// Of the five records the two points remain, and the second must be the one with x 2.
TEST(EntityRecords, UnknownTypesAreSkippedInOrder)
{
    const auto entities =
        read({R"({"type":"point","x":1})", R"({"type":"Line"})", R"({"type":"polyline"})", R"({"x":1})",
              R"({"type":"point","x":2})"});
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<geom::Point>(entities[1]).x, 2.0);
    // An array element that is no object at all, here the number 3, is skipped too.
    QJsonArray withNonObject{3, obj(R"({"type":"point"})")};
    EXPECT_EQ(CadCamDocument::deserializeEntities(withNonObject).size(), 1u);
}

// In lenient reading a value of the wrong JSON type counts as missing: text is not parsed as a
// number and a number is not taken as a boolean.
TEST(EntityRecords, MissingAndMistypedValuesTakeTheirDefaults)
{
    const auto circle = readOne<geom::Circle>(R"({"type":"circle","cx":1,"cy":2,"cz":0,"r":5})");
    expectPoint(circle.center, 1, 2, 0);
    EXPECT_DOUBLE_EQ(circle.radius, 5);
    expectPoint(circle.normal, 0, 0, 1);
    expectPoint(circle.xDir, 1, 0, 0);
    // A missing plane reads as empty and a missing level as 0, not as the "top" and 1 that a newly
    // made point carries.
    EXPECT_EQ(circle.plane, "");
    EXPECT_EQ(circle.level, 0);
    // Once nx is present the default direction no longer applies and the missing parts read as 0.
    // So nx 0.5 gives (0.5, 0, 0), and nx 0 gives a zero vector, not (0, 0, 1).
    expectPoint(readOne<geom::Circle>(R"({"type":"circle","nx":0.5})").normal, 0.5, 0, 0);
    expectPoint(readOne<geom::Circle>(R"({"type":"circle","nx":0})").normal, 0, 0, 0);

    // A level must be a whole number that fits an int. 2.5 is not rounded, "2" is not parsed and
    // 1e10 is not cut down; they read as 0.
    EXPECT_EQ(readOne<geom::Point>(R"({"type":"point","level":2.5})").level, 0);
    EXPECT_EQ(readOne<geom::Point>(R"({"type":"point","level":"2"})").level, 0);
    EXPECT_EQ(readOne<geom::Point>(R"({"type":"point","level":1e10})").level, 0);
    EXPECT_FALSE(readOne<geom::Arc>(R"({"type":"arc","ccw":1})").ccw);
    EXPECT_DOUBLE_EQ(readOne<geom::Circle>(R"({"type":"circle","r":"5"})").radius, 0);

    // Most missing sizes read as 0, but the chamfer angle defaults to 45. The two short arrays are
    // not padded: datumPoint becomes the origin, while leaderDogleg falls back to the record's own
    // ox, oy and oz, here (1, 2, 3).
    const auto dim = readOne<geom::Dimension>(R"({"type":"dimension","dimType":3,"ox":1,"oy":2,"oz":3,
        "datumPoint":[1,2],"leaderDogleg":[4,5],"importedTextHAlign":1})");
    EXPECT_DOUBLE_EQ(dim.textHeight, 0);
    EXPECT_DOUBLE_EQ(dim.arrowSize, 0);
    EXPECT_DOUBLE_EQ(dim.lineThickness, 0);
    EXPECT_EQ(dim.decimalPlaces, 0);
    EXPECT_DOUBLE_EQ(dim.chamferAngle, 45.0);
    expectPoint(dim.datumPoint, 0, 0, 0);
    expectPoint(dim.leaderDogleg, 1, 2, 3);
    EXPECT_EQ(dim.importedTextHAlign, 1);

    // A bad list element keeps its place as 0 and is not removed, so the knots 0, "x", 1 still
    // give three values. Removing it would shift later knots against their multiplicities.
    const auto spline = readOne<geom::Spline>(R"({"type":"spline","knots":[0,"x",1],"multiplicities":[2,1.5]})");
    EXPECT_EQ(spline.degree, 0);
    EXPECT_EQ(spline.knots, (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(spline.multiplicities, (std::vector<int>{2, 0}));
    EXPECT_TRUE(spline.weights.empty());
}

TEST(EntityRecords, ShortPointArraysNeverReadPastTheEnd)
{
    // Control points are padded with zeros and cut after three values, so [1] gives (1, 0, 0) and
    // [1,2,3,4] gives (1, 2, 3). Directions follow another rule: [0,1] is not padded but replaced
    // whole by the default (0, 0, 1).
    const auto spline = readOne<geom::Spline>(
        R"({"type":"spline","controlPoints":[[1],[],5,[1,2,3,4]],"normal":[0,1],"xDir":"x"})");
    ASSERT_EQ(spline.controlPoints.size(), 4u);
    expectPoint(spline.controlPoints[0], 1, 0, 0);
    expectPoint(spline.controlPoints[1], 0, 0, 0);
    expectPoint(spline.controlPoints[2], 0, 0, 0);
    expectPoint(spline.controlPoints[3], 1, 2, 3);
    expectPoint(spline.normal, 0, 0, 1);
    expectPoint(spline.xDir, 1, 0, 0);

    const auto ellipse = readOne<geom::Ellipse>(R"({"type":"ellipse","center":[3,4],"majorRadius":5})");
    expectPoint(ellipse.center, 3, 4, 0);
    expectPoint(ellipse.normal, 0, 0, 1);
    expectPoint(ellipse.xDir, 1, 0, 0);
    EXPECT_DOUBLE_EQ(ellipse.majorRadius, 5);
}

// A project's drawing skips damaged records and counts them; the sound
// record beside them loads as it was written.
TEST(EntityRecords, DamagedDrawingRecordsAreSkippedAndCounted)
{
    // Every record here must be refused on its own, and counted once however many values in it are
    // bad: the first has two bad coordinates and still counts as one.
    const char* const damaged[] = {
        // coordinates: not a number, not finite (null), beyond 1e9 mm
        R"({"type":"line","x1":"a","y1":"b","z1":0,"x2":1,"y2":1,"z2":0})",
        R"({"type":"point","x":null})",
        R"({"type":"point","x":1e308})",
        R"({"type":"line","x1":0,"y1":0,"z1":0,"x2":-1.5e9,"y2":0,"z2":0})",
        R"({"type":"dimension","dimType":0,"x1":0,"y1":0,"z1":0,"x2":10,"y2":0,"z2":0,"ox":true})",
        R"({"type":"ellipse","center":[0,"x",0],"majorRadius":5,"minorRadius":2})",
        R"({"type":"spline","controlPoints":[[0,0,0],[2e9,0,0]],"knots":[0,1]})",
        // radii: negative, zero or missing, too small, too large, not a number
        R"({"type":"circle","cx":1e308,"cy":0,"cz":0,"r":-5})",
        R"({"type":"circle","cx":0,"cy":0,"cz":0,"r":-5})",
        R"({"type":"circle","cx":0,"cy":0,"cz":0})",
        R"({"type":"arc","cx":0,"cy":0,"cz":0,"r":1e-8,"startAngle":0,"endAngle":90})",
        R"({"type":"circle","cx":0,"cy":0,"cz":0,"r":2e9})",
        R"({"type":"ellipse","center":[0,0,0],"majorRadius":5,"minorRadius":"2"})",
        // angles
        R"({"type":"arc","cx":0,"cy":0,"cz":0,"r":5,"startAngle":"0","endAngle":90})",
        R"({"type":"arc","cx":0,"cy":0,"cz":0,"r":5,"startAngle":0,"endAngle":null})",
        // directions: zero length, not numbers
        R"({"type":"circle","cx":0,"cy":0,"cz":0,"r":5,"nx":0,"ny":0,"nz":0})",
        R"({"type":"arc","cx":0,"cy":0,"cz":0,"r":5,"xx":"1","xy":0,"xz":0})",
        R"({"type":"ellipse","center":[0,0,0],"majorRadius":5,"minorRadius":2,"normal":[0,0,0]})",
        R"({"type":"spline","controlPoints":[[0,0,0],[1,0,0]],"xDir":[0,0,0]})",
    };
    const char* const sound = R"({"type":"circle","cx":10,"cy":20,"cz":0,"r":5,"nx":0,"ny":0,"nz":1,"level":2})";
    QJsonArray records;
    for (const char* record : damaged) {
        records.append(obj(record));
        // A fresh count for each record makes the check hold whether the reader adds to the count
        // or sets it.
        int count = 0;
        EXPECT_TRUE(CadCamDocument::deserializeEntities(QJsonArray{obj(record)}, &count).empty()) << record;
        EXPECT_EQ(count, 1) << record;
    }
    // The sound record goes in among the damaged ones, so the reader has to carry on after a bad
    // record as well as before one.
    records.insert(3, obj(sound));
    int count = 0;
    const auto entities = CadCamDocument::deserializeEntities(records, &count);
    // The expected count follows the table, so a new damaged record needs no change here.
    EXPECT_EQ(count, static_cast<int>(std::size(damaged)));
    ASSERT_EQ(entities.size(), 1u);
    const auto& circle = std::get<geom::Circle>(entities[0]);
    expectPoint(circle.center, 10, 20, 0);
    EXPECT_DOUBLE_EQ(circle.radius, 5);
    EXPECT_EQ(circle.level, 2);
    // Sound values at the limits load; without a count the reading stays lenient.
    count = 0;
    // The limits are inclusive: 1e9 loads for a coordinate and a radius, while 1.5e9 and 2e9 are
    // refused above. The point also has no z, so a missing coordinate is not damage in itself,
    // unlike a missing radius.
    EXPECT_EQ(CadCamDocument::deserializeEntities(
                  QJsonArray{obj(R"({"type":"point","x":-1e9,"y":1e9})"),
                             obj(R"({"type":"circle","cx":0,"cy":0,"cz":0,"r":1e9})")},
                  &count)
                  .size(),
              2u);
    EXPECT_EQ(count, 0);
    // The same record that the strict reading drops for its text coordinates still gives a line
    // here.
    EXPECT_EQ(CadCamDocument::deserializeEntities(QJsonArray{obj(damaged[0])}).size(), 1u);
}

TEST(ChainRecords, RoundTripAndLenientReading)
{
    geom::GeometryChain closed;
    closed.isClosed = true;
    closed.elements.push_back({geom::Line(geom::Point(0, 0, 0), geom::Point(1, 0, 0)), false});
    closed.elements.push_back({geom::Circle(geom::Point(1, 1, 0), 1, geom::Point(0, 0, 1), geom::Point(1, 0, 0)), true});
    // A chain without elements must survive as a chain, with its elements key written as an empty
    // array.
    geom::GeometryChain empty;
    const QJsonArray array = CadCamDocument::serializeChains({closed, empty});
    EXPECT_TRUE(array[1].toObject().value("elements").isArray());
    const auto back = CadCamDocument::deserializeChains(array);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[0].isClosed);
    ASSERT_EQ(back[0].elements.size(), 2u);
    EXPECT_TRUE(back[0].elements[1].reversed);
    EXPECT_TRUE(std::holds_alternative<geom::Circle>(back[0].elements[1].entity));
    EXPECT_TRUE(back[1].elements.empty());
    EXPECT_EQ(CadCamDocument::serializeChains(back), array);

    // Chains are read differently from entities: the bare number 5 becomes an empty chain and is
    // not skipped, which keeps later chains at their positions. Within the second chain, the
    // element without an entity and the one of unknown type are dropped, leaving the point. The
    // text "true" is no boolean, so the chain reads as open.
    QJsonArray damaged{5, obj(R"({"isClosed":"true","elements":[{"reversed":true},
        {"entity":{"type":"polyline"}},{"entity":{"type":"point","x":2}}]})")};
    const auto read = CadCamDocument::deserializeChains(damaged);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0].elements.empty());
    EXPECT_FALSE(read[1].isClosed);
    ASSERT_EQ(read[1].elements.size(), 1u);
    EXPECT_FALSE(read[1].elements[0].reversed);
}

/*
 * Checks the cutter outline as a list of stations, pairs of height and radius joined by straight
 * lines, that is derived from a JSON definition or a library tool. Small builders assemble
 * definitions, which are turned into profiles and compared station by station or queried for
 * radius and height. Queries answer -1 when the outline has no such place, while bad definitions
 * throw, and the tests compare the complete message text. A changed wording therefore has to be
 * changed here too.
 */
#include "simulation/cutterprofile.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "cam/model/tool.h"

namespace {

using Station = cam::CutterProfile::Station;

// A negative type leaves the key out altogether, which is how the custom outlines and the "no
// type" row are made.
QJsonObject cutter(int type, double diameter, double flute, double overall, const QJsonObject& extra = {})
{
    QJsonObject def{{"diameter", diameter}, {"fluteLength", flute}, {"overallLength", overall}};
    if (type >= 0)
        def["type"] = type;
    // Extras go in last, so one that repeats an earlier key replaces its value.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        def[it.key()] = it.value();
    return def;
}

// Has no type, so the outline can come only from the stations. With the defaults, radii up to 5
// and heights up to 50 are in range.
QJsonObject custom(const std::vector<Station>& stations, double diameter = 10.0, double overall = 50.0)
{
    QJsonArray array;
    for (const Station& s : stations)
        array.append(QJsonObject{{"z", s.z}, {"radius", s.radius}});
    return cutter(-1, diameter, 20.0, overall, {{"cuttingProfile", array}});
}

// Steps of 0.01 keep even 4097 stations below Z 41, inside the 50 mm tool, so the number of
// stations is the only thing that can be refused.
QJsonObject stationsOfSize(int n)
{
    std::vector<Station> s;
    for (int i = 0; i < n; ++i)
        s.push_back({i * 0.01, 5.0});
    return custom(s);
}

// The size assertion leaves this helper before a missing station is indexed, but the calling test
// goes on. A tolerance of 0 demands exact equality.
void expectStations(const cam::CutterProfile& p, const std::vector<Station>& expected, double tol)
{
    ASSERT_EQ(p.stations.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(p.stations[i].z, expected[i].z, tol) << "station " << i;
        EXPECT_NEAR(p.stations[i].radius, expected[i].radius, tol) << "station " << i;
    }
}

// Catches only runtime_error; an exception of another kind escapes and fails the test.
std::string failureOf(const QJsonObject& def)
{
    try {
        cam::CutterProfile::fromDefinition(def);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(built)";
}

} // namespace

TEST(CutterProfile, StandardOutlines)
{
    const cam::CutterProfile ball = cam::CutterProfile::fromDefinition(cutter(1, 10, 20, 60));
    // 28 chords give stations 0 to 28 on the arc, and station 29 is the flute top. Station 28 is
    // where the arc meets the cylinder, at height and radius 5.
    ASSERT_EQ(ball.stations.size(), 30u);
    EXPECT_EQ(ball.description, "Ball nose");
    EXPECT_TRUE(ball.radiusNonDecreasing);
    EXPECT_FALSE(ball.envelopeOnly);
    EXPECT_DOUBLE_EQ(ball.stations.front().z, 0.0);
    EXPECT_DOUBLE_EQ(ball.stations.front().radius, 0.0);
    EXPECT_NEAR(ball.stations[28].z, 5.0, 1e-12);
    EXPECT_NEAR(ball.stations[28].radius, 5.0, 1e-12);
    EXPECT_DOUBLE_EQ(ball.stations.back().z, 20.0);

    // Bull noses of diameter 20 and flute 30: n + 1 arc stations and the top.
    const std::vector<std::pair<double, std::size_t>> chords{{1, 16}, {3, 22}, {5, 28}, {10, 40}};
    // The flat bottom ends where the arc starts, at 10 minus the corner radius. Corner 10 leaves
    // no flat at all, so the first radius is 0.
    for (const auto& [corner, n] : chords) {
        const cam::CutterProfile bull =
            cam::CutterProfile::fromDefinition(cutter(2, 20, 30, 60, {{"cornerRadius", corner}}));
        EXPECT_EQ(bull.stations.size(), n + 2) << "corner " << corner;
        EXPECT_EQ(bull.description, "Bull nose");
        EXPECT_NEAR(bull.stations.front().radius, 10.0 - corner, 1e-12);
    }

    expectStations(cam::CutterProfile::fromDefinition(cutter(0, 8, 12, 50)), {{0, 4}, {12, 4}}, 0.0);
    // The cone reaches full radius at 5 / tan(59°) = 3.0043, half the tip angle being measured
    // from the axis.
    expectStations(cam::CutterProfile::fromDefinition(cutter(4, 10, 40, 80, {{"tipAngle", 118}})),
                   {{0, 0}, {3.0043, 5}, {40, 5}}, 1e-4);
    // The engraving cone is cut off at the flute below full diameter.
    const cam::CutterProfile engraver = cam::CutterProfile::fromDefinition(
        cutter(6, 6, 2, 40, {{"includedAngle", 60}, {"tipDiameter", 0.2}}));
    // The radius at the top is 0.1 + 2 * tan(30°) = 1.2547, well short of the full 3.
    expectStations(engraver, {{0, 0.1}, {2, 1.2547}}, 1e-4);
    EXPECT_EQ(engraver.description, "Truncated conical cutter");

    // The outline ends at the cutting depth of 6, not at the flute length of 5.
    const cam::CutterProfile face =
        cam::CutterProfile::fromDefinition(cutter(3, 50, 5, 40, {{"maxCuttingDepth", 6}}));
    expectStations(face, {{0, 25}, {6, 25}}, 0.0);
    EXPECT_TRUE(face.envelopeOnly);
    expectStations(cam::CutterProfile::fromDefinition(cutter(9, 20, 3, 60, {{"cutterWidth", 3}})),
                   {{0, 10}, {3, 10}}, 0.0);
}

TEST(CutterProfile, EveryLibraryToolTypeBuildsFromItsOwnJson)
{
    const std::vector<std::pair<cam::ToolType, QString>> types{
        {cam::ToolType::EndMill, "Flat end mill"},
        {cam::ToolType::BallMill, "Ball nose"},
        {cam::ToolType::BullNoseMill, "Bull nose"},
        {cam::ToolType::FaceMill, "Face mill cylindrical envelope (insert geometry not defined)"},
        {cam::ToolType::Drill, "Drill point"},
        {cam::ToolType::SpotDrill, "Drill point"},
        {cam::ToolType::EngravingTool, "Truncated conical cutter"},
        {cam::ToolType::Tap, "Tap envelope only; thread teeth not verified"},
        {cam::ToolType::ThreadMill, "Thread mill envelope only; thread teeth / taper not verified"},
        {cam::ToolType::SlotMill, "Slot cutting disc"},
        {cam::ToolType::ChamferMill, "Truncated conical cutter"},
    };
    for (const auto& [type, description] : types) {
        std::shared_ptr<cam::Tool> tool = cam::createTool(type);
        // A bull nose without a corner radius is refused, so the test sets one. The cast is valid
        // because the type has just been checked.
        if (type == cam::ToolType::BullNoseMill)
            static_cast<cam::BullNoseMill&>(*tool).cornerRadius = 1.0;
        EXPECT_EQ(cam::CutterProfile::fromTool(*tool).description, description) << int(type);
    }

    // A custom outline on the tool wins over its type.
    cam::EndMill mill;
    mill.cuttingProfile = QJsonArray{QJsonObject{{"z", 0}, {"radius", 1}}, QJsonObject{{"z", 5}, {"radius", 5}}};
    const cam::CutterProfile p = cam::CutterProfile::fromTool(mill);
    EXPECT_EQ(p.description, "Custom axisymmetric cutting profile");
    EXPECT_EQ(p.stations.size(), 2u);
}

TEST(CutterProfile, QueriesOnFlatAndNeckedOutlines)
{
    const cam::CutterProfile flat = cam::CutterProfile::fromDefinition(cutter(0, 10, 20, 50));
    // Height 0 is a real answer here, which is why a miss is reported as -1.
    EXPECT_EQ(flat.bottomAtRadius(0), 0.0);
    EXPECT_EQ(flat.bottomAtRadius(5), 0.0);
    EXPECT_EQ(flat.bottomAtRadius(5.001), -1.0);
    EXPECT_EQ(flat.bottomAtRadius(-0.1), -1.0);
    // Ordered comparisons with NaN are false, so a check that only looks for values out of range
    // would let it pass.
    EXPECT_EQ(flat.bottomAtRadius(std::nan("")), -1.0);
    // Heights just past either end still count as the end: 1e-10 is accepted and 1e-8 is not.
    EXPECT_EQ(flat.radiusAt(20 + 1e-10), 5.0);
    EXPECT_EQ(flat.radiusAt(20 + 1e-8), -1.0);
    EXPECT_EQ(flat.radiusAt(-1e-10), 5.0);
    EXPECT_EQ(flat.minimumRadius(-1, 5), -1.0);

    const cam::CutterProfile ball = cam::CutterProfile::fromDefinition(cutter(1, 10, 20, 60));
    // The true sphere gives 5 - sqrt(25 - 9) = 1; the chord lies inside the arc, so its height is
    // slightly greater.
    EXPECT_NEAR(ball.bottomAtRadius(3), 1.00245, 1e-5); // the chord under the arc
    EXPECT_NEAR(ball.radiusAt(1.0), 3.0, 0.005);
    // On an outline that never narrows, the smallest radius of a range is at its lower end.
    EXPECT_NEAR(ball.minimumRadius(1.0, 15.0), ball.radiusAt(1.0), 1e-12);

    const cam::CutterProfile necked =
        cam::CutterProfile::fromDefinition(custom({{0, 2}, {5, 4}, {10, 3}, {15, 5}}));
    EXPECT_FALSE(necked.radiusNonDecreasing);
    // The ends of the range have radii 3.8 and 4.6; the minimum is at the station between them, Z
    // 10, so checking the ends alone would miss it.
    EXPECT_DOUBLE_EQ(necked.minimumRadius(6, 14), 3.0);
    EXPECT_DOUBLE_EQ(necked.minimumRadius(0, 4), 2.0);
    // Radius 3.5 occurs at Z 3.75, 7.5 and 11.25, and the lowest one counts.
    EXPECT_DOUBLE_EQ(necked.bottomAtRadius(3.5), 3.75);
    // The lower bulge stops at radius 4, so 4.5 is first met on the last segment: 10 + 1.5 / 0.4 =
    // 13.75.
    EXPECT_DOUBLE_EQ(necked.bottomAtRadius(4.5), 13.75);
    EXPECT_DOUBLE_EQ(necked.bottomAtRadius(1.0), 0.0);
    EXPECT_EQ(necked.bottomAtRadius(5.5), -1.0);
    EXPECT_DOUBLE_EQ(necked.radiusAt(7.5), 3.5);
    EXPECT_DOUBLE_EQ(necked.radiusAt(10), 3.0);

    // A default-built profile has no stations, and each query must answer -1 rather than read one.
    const cam::CutterProfile none;
    EXPECT_EQ(none.radiusAt(0), -1.0);
    EXPECT_EQ(none.minimumRadius(0, 1), -1.0);
    EXPECT_EQ(none.bottomAtRadius(0), -1.0);
}

TEST(CutterProfile, RefusesWithItsMessages)
{
    const std::string sizes = "Invalid cutter diameter / cutting length / overall length.";
    const std::string count = "Custom cutting profile requires 2..4096 stations.";
    const std::string angle = "Invalid cutter tip angle / tip diameter.";
    const std::string height = "Invalid active cutting height.";
    const std::string unknown =
        "Unknown cutter type: define an explicit cuttingProfile; no flat-mill substitution is allowed.";
    // One message serves several faults: a radius over half the diameter, a height above the tool
    // and a value that is not a number.
    const std::string station = "Invalid custom profile station / radius exceeds declared diameter.";
    // Rows are built to get past the earlier checks. The oversized ball has a flute of 200000,
    // above its radius of 125000, so it reaches the sampling limit instead of the corner check. A
    // tip as wide as the tool passes the angle check but leaves a point of zero height.
    const struct {
        const char* name;
        QJsonObject def;
        std::string message;
    } rows[] = {
        {"zero diameter", cutter(0, 0, 10, 50), sizes},
        {"negative flute", cutter(0, 10, -1, 50), sizes},
        {"flute longer than the tool", cutter(0, 10, 60, 50), sizes},
        {"infinite diameter", cutter(0, INFINITY, 10, 50), sizes},
        {"one station", stationsOfSize(1), count},
        {"4097 stations", stationsOfSize(4097), count},
        {"station without radius",
         cutter(-1, 10, 20, 50, {{"cuttingProfile", QJsonArray{QJsonObject{{"z", 0}}, QJsonObject{{"z", 1}, {"radius", 1}}}}}),
         "Custom profile station requires z and radius (mm)."},
        {"no type", cutter(-1, 10, 20, 50), unknown},
        {"type 11", cutter(11, 10, 20, 50), unknown},
        {"face mill without depth", cutter(3, 50, 5, 40), height},
        {"thread mill without length", cutter(8, 10, 5, 40), height},
        {"slot mill without width", cutter(9, 10, 5, 40), height},
        {"zero flute", cutter(0, 10, 0, 40), height},
        {"ball flute below radius", cutter(1, 10, 4, 50), "Invalid cutter corner radius."},
        {"bull nose without corner", cutter(2, 10, 20, 50), "Invalid cutter corner radius."},
        {"drill without angle", cutter(4, 10, 20, 50), angle},
        {"drill at 1 degree", cutter(4, 10, 20, 50, {{"tipAngle", 1}}), angle},
        {"drill at 179 degrees", cutter(5, 10, 20, 50, {{"tipAngle", 179}}), angle},
        {"engraver tip wider than the tool", cutter(6, 4, 2, 40, {{"includedAngle", 60}, {"tipDiameter", 5}}), angle},
        {"engraver tip as wide as the tool", cutter(10, 4, 2, 40, {{"includedAngle", 60}, {"tipDiameter", 4}}),
         "Invalid cutter point height."},
        {"corner beyond sampling", cutter(1, 250000, 200000, 300000), "Cutter radius exceeds profile sampling limit."},
        {"radius beyond diameter", custom({{0, 5 + 1e-6}, {5, 5}}), station},
        {"station above the tool", custom({{0, 5}, {60, 5}}), station},
        {"non-numeric radius", cutter(-1, 10, 20, 50, {{"cuttingProfile", QJsonArray{QJsonObject{{"z", 0}, {"radius", "a"}}, QJsonObject{{"z", 1}, {"radius", 1}}}}}), station},
        {"equal z", custom({{0, 5}, {2, 5}, {2, 4}}), "Profile stations must have strictly increasing Z."},
        {"no radius", custom({{0, 0}, {5, 0}}), "Cutter profile has no cutting radius."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failureOf(row.def), row.message) << row.name;

    // The edges of the accepted ranges.
    EXPECT_EQ(failureOf(stationsOfSize(4096)), "(built)");
    // An excess of 1e-10 over the radius is taken as rounding, while the 1e-6 in the table is
    // refused.
    EXPECT_EQ(failureOf(custom({{0, 5 + 1e-10}, {5, 5}})), "(built)");
    // A ball flute may equal the radius, 5 here; the row with 4 is refused.
    EXPECT_EQ(failureOf(cutter(1, 10, 5, 50)), "(built)");
}

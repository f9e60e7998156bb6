/*
 * Pins down the values of a default machine definition, its travel check and its JSON form. The
 * default numbers recur throughout, because the reader falls back to them when a number is missing
 * or of the wrong kind, while texts have fallbacks of their own. Writer and reader are run against
 * each other for exact round trips, and the reader alone on hand-written text in other layouts.
 * Changing a default therefore breaks tests in several places.
 */
#include "services/machine.h"

#include <gtest/gtest.h>

using namespace vortak::model;
using vortak::core::Vec3;

TEST(MachineDefinitionTest, DefaultIsTheFallbackMachine)
{
    const MachineDefinition m;
    // This id belongs to a default-built object; one read from JSON without an id is called
    // "custom-machine" instead.
    EXPECT_EQ(m.id, "standard-vmc-3axis");
    EXPECT_EQ(m.vendor, "VORTAK");
    EXPECT_EQ(m.model, "Kalder Industrial");
    EXPECT_EQ(m.travelX.min, -300.0);
    EXPECT_EQ(m.travelZ.max, 50.0);
    EXPECT_EQ(m.travelZ.maxRapid, 15000.0);
    EXPECT_EQ(m.spindle.powerKw, 5.5);
    EXPECT_EQ(m.atc.capacity, 20);
    EXPECT_EQ(m.controller.dialect, ControllerDialect::Fanuc);
}

TEST(MachineDefinitionTest, DialectNames)
{
    EXPECT_EQ(dialectToString(ControllerDialect::Siemens840D), "Siemens840D");
    // Both directions end at Fanuc when nothing matches: 9 has no name of its own here, and "haas"
    // differs from "Haas" in case. A result of Fanuc thus doesn't tell a real match from the
    // fallback.
    EXPECT_EQ(dialectToString(static_cast<ControllerDialect>(9)), "Fanuc");
    EXPECT_EQ(stringToDialect("Heidenhain"), ControllerDialect::Heidenhain);
    EXPECT_EQ(stringToDialect("Grbl"), ControllerDialect::Grbl);
    EXPECT_EQ(stringToDialect("haas"), ControllerDialect::Fanuc); // case-sensitive
    EXPECT_EQ(stringToDialect("Fanuc"), ControllerDialect::Fanuc);
}

TEST(MachineDefinitionTest, TravelLimitsHaveTenMicronsOfSlack)
{
    // The slack lies between the two probes: 0.000005 beyond either end is accepted, 0.0001 is
    // refused. The zeros are feed and rapid, which play no part here.
    const AxisTravel axis{-300, 300, 0, 0};
    EXPECT_TRUE(axis.isInTravel(-300.000005));
    EXPECT_TRUE(axis.isInTravel(300.000005));
    EXPECT_FALSE(axis.isInTravel(-300.0001));
    EXPECT_FALSE(axis.isInTravel(300.0001));
}

// Just one axis is reported: X at -400 hides Z at 100, though 100 is over the limit of 50.
// Messages are compared as whole texts, so their six decimals are fixed too.
TEST(MachineDefinitionTest, ValidatePositionNamesTheFirstFailingAxis)
{
    const MachineDefinition m;
    EXPECT_TRUE(m.validatePosition(Vec3(0, 0, 0)).isOk());

    const auto x = m.validatePosition(Vec3(350, 0, 0));
    ASSERT_TRUE(x.isError());
    EXPECT_EQ(x.error().code, "ERR_MACHINE_TRAVEL_EXCEEDED");
    EXPECT_EQ(x.error().context, "MachineDefinition");
    EXPECT_EQ(x.error().message, "X position (350.000000 mm) exceeds machine limit [-300.000000, 300.000000]");

    // X before Z when both are out.
    EXPECT_EQ(m.validatePosition(Vec3(-400, 0, 100)).error().message.substr(0, 2), "X ");
    EXPECT_EQ(m.validatePosition(Vec3(0, 250.5, 0)).error().message,
              "Y position (250.500000 mm) exceeds machine limit [-200.000000, 200.000000]");
    EXPECT_EQ(m.validatePosition(Vec3(0, 0, -351)).error().message,
              "Z position (-351.000000 mm) exceeds machine limit [-350.000000, 50.000000]");
}

TEST(MachineJsonTest, WrittenLayout)
{
    MachineDefinition m;
    // Default stream formatting would write a million as 1e+06; the layout wants 1000000.
    m.spindle.maxRpm = 1e6;
    const std::string expected = "{\n"
                                 "  \"id\": \"standard-vmc-3axis\",\n"
                                 "  \"vendor\": \"VORTAK\",\n"
                                 "  \"model\": \"Kalder Industrial\",\n"
                                 "  \"description\": \"Standard 3-Axis Vertical Machining Center\",\n"
                                 "  \"travelX\": {\"min\": -300, \"max\": 300, \"maxFeed\": 5000, \"maxRapid\": 20000},\n"
                                 "  \"travelY\": {\"min\": -200, \"max\": 200, \"maxFeed\": 5000, \"maxRapid\": 20000},\n"
                                 "  \"travelZ\": {\"min\": -350, \"max\": 50, \"maxFeed\": 3000, \"maxRapid\": 15000},\n"
                                 "  \"spindle\": {\"minRpm\": 100, \"maxRpm\": 1000000, \"powerKw\": 5.5},\n"
                                 "  \"atc\": {\"hasAtc\": true, \"capacity\": 20, \"maxToolDiameter\": 80, "
                                 "\"maxToolLength\": 250},\n"
                                 "  \"controller\": {\"dialect\": \"Fanuc\", \"supportsWearComp\": true, "
                                 "\"supportsCannedCycles\": true, \"supportsRigidTapping\": true, "
                                 "\"supportsHelical\": true, \"supportsSmoothing\": true}\n"
                                 "}";
    EXPECT_EQ(m.toJson(), expected);
}

TEST(MachineJsonTest, RoundTripKeepsEveryValueAndAnyText)
{
    MachineDefinition m;
    m.id = "shop \"big\" mill";
    m.vendor = "Back\\slash {and} braces, \"quotes\": true";
    // The space after \x01 ends the hex escape; a "c" directly behind it would be read as a
    // further hex digit.
    m.model = "line\nbreak\ttab \x01 ctl";
    m.description = "Ünïcode – ✓";
    // 0.1 + 0.2 is 0.30000000000000004 as a double and needs 17 significant digits to come back
    // unchanged. The comparisons below are exact, so a writer with fewer digits fails.
    m.travelX = {-123.456789012345, 0.1 + 0.2, 12345.6789, 1e-7};
    m.travelY = {-1e6, 2e6, 3.0000001, 4};
    m.travelZ = {-0.5, 1.0 / 3.0, 7, 8};
    m.spindle = {12.25, 24000.5, 0.75};
    m.atc = {false, 7, 63.5, 199.99};
    // The flags alternate, so two neighbours swapped by writer or reader would show up.
    m.controller = {ControllerDialect::Heidenhain, false, true, false, true, false};

    const auto read = MachineDefinition::fromJson(m.toJson());
    ASSERT_TRUE(read.isOk());
    const MachineDefinition& r = read.value();
    EXPECT_EQ(r.id, m.id);
    EXPECT_EQ(r.vendor, m.vendor);
    EXPECT_EQ(r.model, m.model);
    EXPECT_EQ(r.description, m.description);
    for (auto [a, b] : {std::pair{r.travelX, m.travelX}, {r.travelY, m.travelY}, {r.travelZ, m.travelZ}}) {
        EXPECT_EQ(a.min, b.min);
        EXPECT_EQ(a.max, b.max);
        EXPECT_EQ(a.maxFeed, b.maxFeed);
        EXPECT_EQ(a.maxRapid, b.maxRapid);
    }
    EXPECT_EQ(r.spindle.minRpm, 12.25);
    EXPECT_EQ(r.spindle.maxRpm, 24000.5);
    EXPECT_EQ(r.spindle.powerKw, 0.75);
    EXPECT_FALSE(r.atc.hasAtc);
    EXPECT_EQ(r.atc.capacity, 7);
    EXPECT_EQ(r.atc.maxToolDiameter, 63.5);
    EXPECT_EQ(r.atc.maxToolLength, 199.99);
    EXPECT_EQ(r.controller.dialect, ControllerDialect::Heidenhain);
    EXPECT_FALSE(r.controller.supportsWearComp);
    EXPECT_TRUE(r.controller.supportsCannedCycles);
    EXPECT_FALSE(r.controller.supportsRigidTapping);
    EXPECT_TRUE(r.controller.supportsHelical);
    EXPECT_FALSE(r.controller.supportsSmoothing);
}

TEST(MachineJsonTest, ReaderFallbacksAndForeignForms)
{
    EXPECT_EQ(MachineDefinition::fromJson("").error().code, "ERR_INVALID_MACHINE_JSON");
    EXPECT_EQ(MachineDefinition::fromJson("").error().message, "Empty JSON string for machine definition");

    // Empty text is an error, but an empty object is valid: it gets a stand-by id, its other texts
    // are empty and its numbers and flags are the defaults.
    const MachineDefinition empty = MachineDefinition::fromJson("{}").value();
    EXPECT_EQ(empty.id, "custom-machine");
    EXPECT_EQ(empty.vendor, "");
    EXPECT_EQ(empty.model, "");
    EXPECT_EQ(empty.description, "");
    EXPECT_EQ(empty.travelX.max, 300.0);
    EXPECT_EQ(empty.atc.capacity, 20);
    EXPECT_TRUE(empty.controller.supportsSmoothing);

    // Other writers: exponents, compact layout, unicode escapes, fractions of a count.
    const std::string foreign = R"({"id":"m\u00e9\ud83d\ude00","travelX":{"min":-3e2,"max":+3.5E+02},)"
                                R"("spindle":{"maxRpm":1e+06},"atc":{"capacity":20.9},)"
                                R"("controller":{"dialect":"haas"}})";
    const MachineDefinition f = MachineDefinition::fromJson(foreign).value();
    EXPECT_EQ(f.id, "m\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(f.travelX.min, -300.0);
    EXPECT_EQ(f.travelX.max, 350.0);
    EXPECT_EQ(f.travelX.maxFeed, 5000.0); // missing in the section: kept
    EXPECT_EQ(f.spindle.maxRpm, 1e6);
    EXPECT_EQ(f.atc.capacity, 20);
    EXPECT_EQ(f.controller.dialect, ControllerDialect::Fanuc);
}

// A value of the wrong kind counts as missing, and the search does not run on to the next one: min
// is null and stays -300 rather than becoming 12, and "no" leaves hasAtc true. The last two flags
// stand outside a "controller" section and are still looked up, as the false for supportsSmoothing
// shows.
TEST(MachineJsonTest, AValueOfAnotherKindNeverBorrowsTheNextOne)
{
    const std::string text = R"({"id": 7, "vendor": "V", "travelX": {"min": null, "max": 12},)"
                             R"( "atc": {"hasAtc": "no", "capacity": 3}, "supportsHelical": 0, "supportsSmoothing": false})";
    const MachineDefinition m = MachineDefinition::fromJson(text).value();
    EXPECT_EQ(m.id, "custom-machine");
    EXPECT_EQ(m.vendor, "V");
    EXPECT_EQ(m.travelX.min, -300.0);
    EXPECT_EQ(m.travelX.max, 12.0);
    EXPECT_TRUE(m.atc.hasAtc);
    EXPECT_EQ(m.atc.capacity, 3);
    EXPECT_TRUE(m.controller.supportsHelical);
    EXPECT_FALSE(m.controller.supportsSmoothing);
}

TEST(MachineJsonTest, KeysInsideStringValuesAreNotKeys)
{
    // A description that mentions other keys must not feed their values.
    const std::string text = R"({"id": "a", "description": "\"travelX\": {\"min\": 5}, \"id\": \"b\"",)"
                             R"( "travelX": {"min": -10, "max": 10, "maxFeed": 1, "maxRapid": 2}})";
    // A plain text search for "travelX" would meet the description first and give a min of 5. The
    // reader has to step over whole string values, escaped quotes included, to reach -10.
    const MachineDefinition m = MachineDefinition::fromJson(text).value();
    EXPECT_EQ(m.id, "a");
    EXPECT_EQ(m.description, R"("travelX": {"min": 5}, "id": "b")");
    EXPECT_EQ(m.travelX.min, -10.0);
}

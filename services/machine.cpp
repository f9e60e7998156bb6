/*
 * Turns a machine definition into JSON text and back, and checks positions against the axis
 * travels. toJson and fromJson share their key names only by spelling, so a key renamed in one
 * must be renamed in the other or its value is lost on reading. Reading is lenient: only an empty
 * text is refused, and missing values fall back to defaults. validatePosition works on the loaded
 * limits and does not change the machine.
 */
#include "services/machine.h"

#include "services/json_text.h"
#include "services/number_format.h"

#include <string_view>

namespace vortak::model {
namespace {

namespace json = core::json;

// Every string value in toJson goes through here, so quotes inside a name cannot end the value
// early.
std::string quoted(const std::string& text)
{
    return "\"" + json::escape(text) + "\"";
}

// Full precision in plain notation, so a file round-trips exactly.
std::string number(double value)
{
    return core::formatPlain(value);
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

std::string axisJson(const AxisTravel& axis)
{
    return "{\"min\": " + number(axis.min) + ", \"max\": " + number(axis.max)
        + ", \"maxFeed\": " + number(axis.maxFeed) + ", \"maxRapid\": " + number(axis.maxRapid) + "}";
}

// The axis object is cut out first because "min" and "max" occur in each of the three axes. A
// missing object or number leaves the limit as it was: {"max": 400} read over the default X travel
// gives -300 to 400 with the feed still 5000.
void readAxis(std::string_view text, const char* key, AxisTravel& axis)
{
    const std::string_view section = json::extractSection(text, key);
    if (section.empty())
        return;
    axis.min = json::extractDouble(section, "min", axis.min);
    axis.max = json::extractDouble(section, "max", axis.max);
    axis.maxFeed = json::extractDouble(section, "maxFeed", axis.maxFeed);
    axis.maxRapid = json::extractDouble(section, "maxRapid", axis.maxRapid);
}

// The limits are shown as stored, without the slack that isInTravel allows around them.
core::Error travelError(char axisLetter, double value, const AxisTravel& axis)
{
    return core::MakeError("ERR_MACHINE_TRAVEL_EXCEEDED",
                           std::string(1, axisLetter) + " position (" + core::formatFixed(value, 6)
                               + " mm) exceeds machine limit [" + core::formatFixed(axis.min, 6) + ", "
                               + core::formatFixed(axis.max, 6) + "]",
                           "MachineDefinition");
}

} // namespace

std::string dialectToString(ControllerDialect dialect)
{
    switch (dialect) {
    case ControllerDialect::Haas: return "Haas";
    case ControllerDialect::Siemens840D: return "Siemens840D";
    case ControllerDialect::Heidenhain: return "Heidenhain";
    case ControllerDialect::Grbl: return "Grbl";
    // Covers Fanuc and also any number outside the enum, so there is always a name to write.
    default: return "Fanuc";
    }
}

// The match is exact and case-sensitive, and anything unknown becomes Fanuc: "haas" does not give
// Haas. A new dialect needs a line both here and in dialectToString, or it comes back from a file
// as Fanuc.
ControllerDialect stringToDialect(const std::string& name)
{
    if (name == "Haas")
        return ControllerDialect::Haas;
    if (name == "Siemens840D")
        return ControllerDialect::Siemens840D;
    if (name == "Heidenhain")
        return ControllerDialect::Heidenhain;
    if (name == "Grbl")
        return ControllerDialect::Grbl;
    return ControllerDialect::Fanuc;
}

std::string MachineDefinition::toJson() const
{
    const ControllerCapabilities& c = controller;
    std::string text = "{\n";
    text += "  \"id\": " + quoted(id) + ",\n";
    text += "  \"vendor\": " + quoted(vendor) + ",\n";
    text += "  \"model\": " + quoted(model) + ",\n";
    text += "  \"description\": " + quoted(description) + ",\n";
    text += "  \"travelX\": " + axisJson(travelX) + ",\n";
    text += "  \"travelY\": " + axisJson(travelY) + ",\n";
    text += "  \"travelZ\": " + axisJson(travelZ) + ",\n";
    text += "  \"spindle\": {\"minRpm\": " + number(spindle.minRpm) + ", \"maxRpm\": " + number(spindle.maxRpm)
        + ", \"powerKw\": " + number(spindle.powerKw) + "},\n";
    text += "  \"atc\": {\"hasAtc\": " + flag(atc.hasAtc) + ", \"capacity\": " + std::to_string(atc.capacity)
        + ", \"maxToolDiameter\": " + number(atc.maxToolDiameter) + ", \"maxToolLength\": "
        + number(atc.maxToolLength) + "},\n";
    // The last member, so no comma follows its closing brace; a member added after it needs one
    // here.
    text += "  \"controller\": {\"dialect\": " + quoted(dialectToString(c.dialect))
        + ", \"supportsWearComp\": " + flag(c.supportsWearComp) + ", \"supportsCannedCycles\": "
        + flag(c.supportsCannedCycles) + ", \"supportsRigidTapping\": " + flag(c.supportsRigidTapping)
        + ", \"supportsHelical\": " + flag(c.supportsHelical) + ", \"supportsSmoothing\": "
        + flag(c.supportsSmoothing) + "}\n";
    text += "}";
    return text;
}

core::Result<MachineDefinition> MachineDefinition::fromJson(const std::string& text)
{
    if (text.empty())
        return core::MakeError("ERR_INVALID_MACHINE_JSON", "Empty JSON string for machine definition",
                               "MachineDefinition");

    // Starts from the default machine, so absent limits keep its values. The texts do not: a
    // missing vendor, model or description becomes empty, and a missing id becomes
    // "custom-machine" rather than the default id.
    MachineDefinition m;
    m.id = json::extractString(text, "id");
    if (m.id.empty())
        m.id = "custom-machine";
    m.vendor = json::extractString(text, "vendor");
    m.model = json::extractString(text, "model");
    m.description = json::extractString(text, "description");

    if (const std::string dialect = json::extractString(text, "dialect"); !dialect.empty())
        m.controller.dialect = stringToDialect(dialect);
    // These flags are looked up in the whole text, not in a section cut out first. An absent flag
    // counts as supported, so a machine that lacks a feature must say false explicitly.
    m.controller.supportsWearComp = json::extractBool(text, "supportsWearComp", true);
    m.controller.supportsCannedCycles = json::extractBool(text, "supportsCannedCycles", true);
    m.controller.supportsRigidTapping = json::extractBool(text, "supportsRigidTapping", true);
    m.controller.supportsHelical = json::extractBool(text, "supportsHelical", true);
    m.controller.supportsSmoothing = json::extractBool(text, "supportsSmoothing", true);

    readAxis(text, "travelX", m.travelX);
    readAxis(text, "travelY", m.travelY);
    readAxis(text, "travelZ", m.travelZ);

    if (const std::string_view s = json::extractSection(text, "spindle"); !s.empty()) {
        m.spindle.minRpm = json::extractDouble(s, "minRpm", m.spindle.minRpm);
        m.spindle.maxRpm = json::extractDouble(s, "maxRpm", m.spindle.maxRpm);
        m.spindle.powerKw = json::extractDouble(s, "powerKw", m.spindle.powerKw);
    }
    if (const std::string_view s = json::extractSection(text, "atc"); !s.empty()) {
        m.atc.hasAtc = json::extractBool(s, "hasAtc", m.atc.hasAtc);
        // Read as a double and cut toward zero, so 24.9 gives 24. A NaN fails both comparisons
        // below and keeps the current value too.
        const double capacity = json::extractDouble(s, "capacity", m.atc.capacity);
        // Out-of-range counts keep the current value rather than overflow.
        if (capacity > -2147483648.0 && capacity < 2147483648.0)
            m.atc.capacity = static_cast<std::int32_t>(capacity);
        m.atc.maxToolDiameter = json::extractDouble(s, "maxToolDiameter", m.atc.maxToolDiameter);
        m.atc.maxToolLength = json::extractDouble(s, "maxToolLength", m.atc.maxToolLength);
    }
    return core::Ok(m);
}

// Stops at the first axis that fails, so later ones go unreported. With the default machine,
// (300.000005, 250, 90) passes X thanks to the slack and fails on Y, whose limit is 200; Z is not
// looked at. A NaN coordinate fails as well, because its comparisons are false.
core::Result<void> MachineDefinition::validatePosition(const core::Vec3& p) const
{
    if (!travelX.isInTravel(p.x))
        return travelError('X', p.x, travelX);
    if (!travelY.isInTravel(p.y))
        return travelError('Y', p.y, travelY);
    if (!travelZ.isInTravel(p.z))
        return travelError('Z', p.z, travelZ);
    return core::Ok();
}

} // namespace vortak::model

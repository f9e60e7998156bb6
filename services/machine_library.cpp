/*
 * Holds the list of known machines and exchanges it with a JSON file. The shared library is filled
 * on first use, first from the built-in table and then from "machines.json", which replaces the
 * table's machines if it yields at least one. Lookups hand out copies, so changing a result does
 * not change the library. The list has no lock, so callers must not change it while another thread
 * uses it.
 */
#include "services/machine_library.h"

#include "services/json_text.h"
#include "services/logger.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vortak::model {
namespace {

// One row of the built-in table. Rows are filled by position, so the order of these fields must
// match the rows below.
struct BuiltIn {
    const char* id;
    const char* vendor;
    const char* model;
    const char* description;
    AxisTravel x, y, z;
    SpindleConfig spindle;
    bool hasAtc;
    std::int32_t capacity;
    ControllerDialect dialect;
    bool allSupports;
};

// Tool diameter and length limits are not in the table, so each built-in machine keeps the
// defaults of 80 and 250.
MachineDefinition makeMachine(const BuiltIn& b)
{
    MachineDefinition m;
    m.id = b.id;
    m.vendor = b.vendor;
    m.model = b.model;
    m.description = b.description;
    m.travelX = b.x;
    m.travelY = b.y;
    m.travelZ = b.z;
    m.spindle = b.spindle;
    m.atc.hasAtc = b.hasAtc;
    m.atc.capacity = b.capacity;
    m.controller.dialect = b.dialect;
    // A new definition supports everything, so only a row with false needs changes; helical moves
    // stay supported even then.
    if (!b.allSupports) {
        m.controller.supportsWearComp = false;
        m.controller.supportsCannedCycles = false;
        m.controller.supportsRigidTapping = false;
        m.controller.supportsHelical = true;
        m.controller.supportsSmoothing = false;
    }
    return m;
}

// Each travel reads min, max, feed, rapid; each spindle reads lowest rpm, highest rpm, kW. The
// Haas row thus has X from -381 to 381 with feed up to 16500 and rapid up to 25400.
const BuiltIn kBuiltIns[] = {
    {"vortak-kalder", "VORTAK", "Kalder Industrial 3-Axis",
     "Precision 3-axis industrial vertical machining center",
     {-300, 300, 6000, 24000}, {-200, 200, 6000, 24000}, {-350, 50, 4000, 18000},
     {100, 10000, 7.5}, true, 24, ControllerDialect::Fanuc, true},
    {"haas-vf2", "Haas Automation", "VF-2 Vertical Machining Center",
     "Popular 3-axis job shop VMC with Haas NGC controller",
     {-381, 381, 16500, 25400}, {-203, 203, 16500, 25400}, {-450, 50, 16500, 25400},
     {100, 8100, 22.4}, true, 20, ControllerDialect::Haas, true},
    {"siemens-840d-vmc", "DMG MORI / Siemens", "DMC 650 V (Sinumerik 840D)",
     "High precision mold & die 3-axis VMC with Sinumerik 840D",
     {-325, 325, 10000, 30000}, {-260, 260, 10000, 30000}, {-400, 50, 10000, 30000},
     {50, 14000, 15}, true, 30, ControllerDialect::Siemens840D, true},
    {"grbl-desktop-router", "Generic Open-Source", "Desktop 3-Axis Router (Grbl 1.1)",
     "Compact hobby and prototyping CNC router with Grbl firmware",
     {-200, 200, 3000, 5000}, {-200, 200, 3000, 5000}, {-80, 20, 1000, 2000},
     {5000, 24000, 0.8}, false, 1, ControllerDialect::Grbl, false},
};

} // namespace

MachineLibrary& MachineLibrary::instance()
{
    static MachineLibrary library = [] {
        MachineLibrary built;
        built.loadDefaults();
        // The result is ignored on purpose of the fallback: a failed load leaves the defaults from
        // the line above in place.
        built.loadFromFile("machines.json");
        return built;
    }();
    return library;
}

void MachineLibrary::loadDefaults()
{
    machines.clear();
    for (const BuiltIn& b : kBuiltIns)
        machines.push_back(makeMachine(b));
}

// A known id is replaced where it stands, which keeps the order of the list and adds no second
// entry for that id.
void MachineLibrary::addMachine(const MachineDefinition& definition)
{
    for (MachineDefinition& m : machines) {
        if (m.id == definition.id) {
            m = definition;
            return;
        }
    }
    machines.push_back(definition);
}

std::optional<MachineDefinition> MachineLibrary::getMachine(const std::string& id) const
{
    for (const MachineDefinition& m : machines) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

std::vector<MachineDefinition> MachineLibrary::getAllMachines() const
{
    return machines;
}

bool MachineLibrary::loadFromFile(const std::string& path)
{
    std::ifstream in(std::filesystem::u8path(path));
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty())
        return false;

    // Collected aside first, so a file without a usable machine leaves the current list untouched.
    std::vector<MachineDefinition> loaded;
    for (std::string_view object : core::json::splitObjects(text)) {
        auto result = MachineDefinition::fromJson(std::string(object));
        if (result.isOk())
            loaded.push_back(result.value());
    }
    if (loaded.empty())
        return false;
    // Replaces rather than merges: a file with one machine leaves a library of one, not five.
    machines = std::move(loaded);

    // The file sits in the working folder, so say which one took effect.
    std::error_code ec;
    std::filesystem::path shown = std::filesystem::absolute(std::filesystem::u8path(path), ec);
    if (ec)
        shown = std::filesystem::u8path(path);
    core::Logger::instance().info("Machine definitions loaded from " + shown.u8string() + " ("
                                  + std::to_string(machines.size())
                                  + " machines); the built-in machines are replaced");
    return true;
}

// Writes an array that loadFromFile can split back into its objects. An existing file is
// overwritten.
bool MachineLibrary::saveToFile(const std::string& path) const
{
    std::ofstream out(std::filesystem::u8path(path));
    if (!out)
        return false;
    out << "[\n";
    for (std::size_t i = 0; i < machines.size(); ++i) {
        out << machines[i].toJson();
        if (i + 1 < machines.size())
            out << ",";
        out << "\n";
    }
    out << "]\n";
    return true;
}

} // namespace vortak::model

/*
 * Checks how the library of machine definitions fills, changes, saves and loads its list. Each
 * test builds its own library, which is empty until the built-in machines are loaded, so no list
 * carries over from one test to the next. Loading a file either replaces the whole list or reports
 * failure and leaves the list as it was. The order of the machines survives saving and loading,
 * and the tests use it to pick entries by index.
 */
#include "services/logger.h"
#include "services/machine_library.h"

#include "tests/services/sandbox.h"

#include <gtest/gtest.h>

using namespace vortak::model;

TEST(MachineLibraryTest, FourBuiltInMachinesInOrder)
{
    MachineLibrary library;
    EXPECT_TRUE(library.getAllMachines().empty());
    library.loadDefaults();
    const auto all = library.getAllMachines();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].id, "vortak-kalder");
    EXPECT_EQ(all[1].id, "haas-vf2");
    EXPECT_EQ(all[2].id, "siemens-840d-vmc");
    EXPECT_EQ(all[3].id, "grbl-desktop-router");

    // getMachine gives an optional that is empty for an unknown id, as the last check shows;
    // dereferencing it here relies on the id being one of the four above.
    const MachineDefinition haas = *library.getMachine("haas-vf2");
    EXPECT_EQ(haas.vendor, "Haas Automation");
    EXPECT_EQ(haas.travelX.min, -381.0);
    EXPECT_EQ(haas.travelY.max, 203.0);
    EXPECT_EQ(haas.travelZ.min, -450.0);
    EXPECT_EQ(haas.spindle.powerKw, 22.4);
    EXPECT_EQ(haas.controller.dialect, ControllerDialect::Haas);
    EXPECT_EQ(haas.atc.maxToolDiameter, 80.0);

    const MachineDefinition siemens = *library.getMachine("siemens-840d-vmc");
    EXPECT_EQ(siemens.model, "DMC 650 V (Sinumerik 840D)");
    EXPECT_EQ(siemens.travelY.min, -260.0);
    EXPECT_EQ(siemens.spindle.minRpm, 50.0);
    EXPECT_EQ(siemens.atc.capacity, 30);

    const MachineDefinition grbl = *library.getMachine("grbl-desktop-router");
    EXPECT_EQ(grbl.travelZ.min, -80.0);
    EXPECT_EQ(grbl.travelZ.max, 20.0);
    EXPECT_EQ(grbl.travelZ.maxRapid, 2000.0);
    EXPECT_FALSE(grbl.atc.hasAtc);
    EXPECT_EQ(grbl.atc.capacity, 1);
    EXPECT_EQ(grbl.controller.dialect, ControllerDialect::Grbl);
    EXPECT_FALSE(grbl.controller.supportsWearComp);
    EXPECT_FALSE(grbl.controller.supportsCannedCycles);
    EXPECT_FALSE(grbl.controller.supportsRigidTapping);
    EXPECT_TRUE(grbl.controller.supportsHelical);
    EXPECT_FALSE(grbl.controller.supportsSmoothing);

    const MachineDefinition kalder = *library.getMachine("vortak-kalder");
    EXPECT_EQ(kalder.travelZ.maxFeed, 4000.0);
    EXPECT_EQ(kalder.spindle.powerKw, 7.5);
    EXPECT_EQ(kalder.atc.capacity, 24);

    EXPECT_FALSE(library.getMachine("heidenhain-tnc640").has_value());
}

// A known id keeps its place in the list: the change shows at index 1 and the count stays 4. An
// unknown id adds an entry, which makes 5.
TEST(MachineLibraryTest, AddMachineOverwritesTheFirstWithTheSameId)
{
    MachineLibrary library;
    library.loadDefaults();
    MachineDefinition changed = *library.getMachine("haas-vf2");
    changed.model = "VF-2SS";
    library.addMachine(changed);
    ASSERT_EQ(library.getAllMachines().size(), 4u);
    EXPECT_EQ(library.getAllMachines()[1].model, "VF-2SS");

    MachineDefinition extra;
    extra.id = "heidenhain-tnc640";
    library.addMachine(extra);
    EXPECT_EQ(library.getAllMachines().size(), 5u);
    EXPECT_TRUE(library.getMachine("heidenhain-tnc640").has_value());
}

TEST(MachineLibraryTest, SaveAndLoadRoundTrip)
{
    svctest::TempDir dir("machines");
    MachineLibrary library;
    library.loadDefaults();
    MachineDefinition odd;
    // Braces and quotes inside texts would mislead a reader that finds the end of an object by
    // counting braces without regard to strings.
    odd.id = "odd {one}";
    odd.description = "says \"}\" and {";
    odd.travelX.max = 299.123456789;
    library.addMachine(odd);
    const std::string path = (dir / "machines.json").string();
    ASSERT_TRUE(library.saveToFile(path));

    const std::string text = svctest::readFile(path);
    EXPECT_EQ(text.substr(0, 3), "[\n{");
    EXPECT_EQ(text.substr(text.size() - 4), "}\n]\n");
    EXPECT_NE(text.find("},\n{"), std::string::npos);

    MachineLibrary loaded;
    ASSERT_TRUE(loaded.loadFromFile(path));
    const auto machines = loaded.getAllMachines();
    ASSERT_EQ(machines.size(), 5u);
    EXPECT_EQ(machines[4].id, "odd {one}");
    EXPECT_EQ(machines[4].description, "says \"}\" and {");
    EXPECT_EQ(machines[4].travelX.max, 299.123456789);
    // Comparing the written text covers all the fields toJson writes in one go.
    EXPECT_EQ(machines[3].toJson(), library.getAllMachines()[3].toJson());

    // Saving makes no folders: a missing parent gives false.
    EXPECT_FALSE(library.saveToFile((dir / "missing" / "x.json").string()));
}

TEST(MachineLibraryTest, UnusableFilesLeaveTheMachinesAlone)
{
    svctest::TempDir dir("machines");
    MachineLibrary library;
    library.loadDefaults();
    EXPECT_FALSE(library.loadFromFile((dir / "absent.json").string()));
    svctest::writeFile(dir / "empty.json", "");
    EXPECT_FALSE(library.loadFromFile((dir / "empty.json").string()));
    // A brace within a string does not open an object, so this array holds none.
    svctest::writeFile(dir / "none.json", "[ 1, 2, \"{\" ]");
    EXPECT_FALSE(library.loadFromFile((dir / "none.json").string()));
    // The object never closes, so it is refused and not taken half-read.
    svctest::writeFile(dir / "open.json", "[ {\"id\": \"x\"");
    EXPECT_FALSE(library.loadFromFile((dir / "open.json").string()));
    // After four failed loads the built-in four are still there, so a load must not clear the list
    // before it has found a whole object.
    EXPECT_EQ(library.getAllMachines().size(), 4u);
}

// A single object is enough to replace all four; nothing is merged. Fields it leaves out go two
// ways: a missing vendor reads as empty, while the travel limit keeps its default of 300.
TEST(MachineLibraryTest, OneObjectReplacesAllBuiltInMachines)
{
    svctest::TempDir dir("machines");
    svctest::writeFile(dir / "one.json", "[{\"id\": \"only\"}]");
    MachineLibrary library;
    library.loadDefaults();
    ASSERT_TRUE(library.loadFromFile((dir / "one.json").string()));
    const auto all = library.getAllMachines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, "only");
    EXPECT_EQ(all[0].vendor, "");
    EXPECT_EQ(all[0].travelX.max, 300.0);

    // The replacement is logged with the file that took effect.
    vortak::core::Logger::instance().setLogFile("");
    const std::string log = svctest::readFile(svctest::defaultLogFile());
    EXPECT_NE(log.find("Machine definitions loaded from " + (dir / "one.json").string()), std::string::npos)
        << log;
}

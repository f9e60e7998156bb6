#include "services/machine_library.h"

#include "tests/services/sandbox.h"

#include <gtest/gtest.h>

// The process-wide library reads "machines.json" from the working folder
// when it is first used; this executable uses it in this one test only.
TEST(MachineLibraryInstanceTest, WorkingFolderFileReplacesTheBuiltInMachines)
{
    svctest::TempDir dir("cwd");
    svctest::writeFile(dir / "machines.json",
                       "[\n{\"id\": \"shop-mill\", \"travelX\": {\"min\": -100, \"max\": 100}}\n]\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto& library = vortak::model::MachineLibrary::instance();
    std::filesystem::current_path(previous);

    ASSERT_EQ(library.getAllMachines().size(), 1u);
    EXPECT_EQ(library.getAllMachines()[0].travelX.max, 100.0);
    EXPECT_FALSE(library.getMachine("haas-vf2").has_value());
    EXPECT_EQ(&library, &vortak::model::MachineLibrary::instance());
}

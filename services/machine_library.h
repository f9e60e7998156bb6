#pragma once

#include "services/machine.h"

#include <optional>
#include <string>
#include <vector>

namespace vortak::model {

// The machines the pre-post checks can run against: four built-in ones,
// replaced by those of "machines.json" in the working folder when it holds any.
class MachineLibrary {
public:
    static MachineLibrary& instance();

    // An empty library; instance() fills its own from the defaults and the file.
    MachineLibrary() = default;

    void loadDefaults();
    void addMachine(const MachineDefinition& definition);
    std::optional<MachineDefinition> getMachine(const std::string& id) const;
    std::vector<MachineDefinition> getAllMachines() const;

    bool loadFromFile(const std::string& path);
    bool saveToFile(const std::string& path) const;

private:
    std::vector<MachineDefinition> machines;
};

} // namespace vortak::model

#pragma once

#include "services/result.h"
#include "services/vec3.h"

#include <cstdint>
#include <string>

namespace vortak::model {

enum class ControllerDialect : std::int32_t {
    Fanuc = 0,
    Haas = 1,
    Siemens840D = 2,
    Heidenhain = 3,
    Grbl = 4,
};

std::string dialectToString(ControllerDialect dialect);
ControllerDialect stringToDialect(const std::string& name);

// The travel and rate limits of one axis, in machine coordinates.
struct AxisTravel {
    double min = 0.0;
    double max = 0.0;
    double maxFeed = 0.0;
    double maxRapid = 0.0;

    // Limits are inclusive with 0.00001 mm of slack.
    bool isInTravel(double v) const { return v >= min - 1e-5 && v <= max + 1e-5; }
};

struct SpindleConfig {
    double minRpm = 100.0;
    double maxRpm = 10000.0;
    double powerKw = 5.5;
};

struct ToolChangerConfig {
    bool hasAtc = true;
    std::int32_t capacity = 20;
    double maxToolDiameter = 80.0;
    double maxToolLength = 250.0;
};

struct ControllerCapabilities {
    ControllerDialect dialect = ControllerDialect::Fanuc;
    bool supportsWearComp = true;
    bool supportsCannedCycles = true;
    bool supportsRigidTapping = true;
    bool supportsHelical = true;
    bool supportsSmoothing = true;
};

// One three-axis machine tool; a default-constructed one is the fallback
// machine used when a controller family has no machine of its own.
struct MachineDefinition {
    std::string id = "standard-vmc-3axis";
    std::string vendor = "VORTAK";
    std::string model = "Kalder Industrial";
    std::string description = "Standard 3-Axis Vertical Machining Center";
    AxisTravel travelX{-300.0, 300.0, 5000.0, 20000.0};
    AxisTravel travelY{-200.0, 200.0, 5000.0, 20000.0};
    AxisTravel travelZ{-350.0, 50.0, 3000.0, 15000.0};
    SpindleConfig spindle;
    ToolChangerConfig atc;
    ControllerCapabilities controller;

    std::string toJson() const;
    static core::Result<MachineDefinition> fromJson(const std::string& text);

    // The first axis (X, Y, Z) whose travel does not hold p fails.
    core::Result<void> validatePosition(const core::Vec3& p) const;
};

} // namespace vortak::model

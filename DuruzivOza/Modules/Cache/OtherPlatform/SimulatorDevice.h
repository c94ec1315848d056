#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// One simulator device as the simulator tool lists it.
struct SimulatorDevice {
    using Date = std::chrono::system_clock::time_point;

    std::string udid{};
    std::string name{};
    // The runtime group the tool listed the device under.
    std::string runtimeIdentifier{};
    // The tool's state text, unchanged ("Booted", "Shutdown", ...).
    std::string state{};
    // False when the tool does not say.
    bool isAvailable = false;
    std::optional<std::filesystem::path> dataPath{};
    std::optional<std::int64_t> reportedDataBytes{};
    std::optional<Date> lastBootedAt{};

    const std::string& id() const { return udid; }
    // "Booted" in any letter case.
    bool isBooted() const;
    bool hasEverBooted() const { return lastBootedAt.has_value(); }

    friend bool operator==(const SimulatorDevice&, const SimulatorDevice&) = default;
};

} // namespace duruzivoza

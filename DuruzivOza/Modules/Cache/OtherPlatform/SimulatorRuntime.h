#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// One installed simulator runtime as the simulator tool lists it. Texts the
// tool does not report are empty.
struct SimulatorRuntime {
    using Date = std::chrono::system_clock::time_point;

    // What the tool deletes the runtime by.
    std::string identifier{};
    std::string runtimeIdentifier{};
    std::string platformIdentifier{};
    std::string version{};
    std::string build{};
    std::string state{};
    bool isDeletable = false;
    std::optional<std::int64_t> sizeBytes{};
    std::optional<std::filesystem::path> assetPath{};
    std::optional<Date> lastUsedAt{};

    const std::string& id() const { return identifier; }
    // The asset lies under "/System/Library/AssetsV2/": the system manages it.
    bool isBackedByMobileAsset() const;
    // Platform name, one space, version ("iOS 17.0").
    std::string displayName() const;

    // "iOS", "tvOS", "watchOS", "visionOS" for the four simulator platforms;
    // any other identifier as it is.
    static std::string platformName(const std::string& platformIdentifier);

    friend bool operator==(const SimulatorRuntime&, const SimulatorRuntime&) = default;
};

} // namespace duruzivoza

#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// A folder of simulator devices that the simulator tool manages; no path
// means the tool's own default set.
struct SimulatorDeviceSet {
    // Short, used in row and failure ids.
    std::string id{};
    // Localized.
    std::string title{};
    std::optional<std::filesystem::path> path{};

    static SimulatorDeviceSet default_();
    // `userDataDirectory` is ~/Library/Developer/Xcode/UserData.
    static SimulatorDeviceSet previews(const std::filesystem::path& userDataDirectory);
    static SimulatorDeviceSet interfaceBuilder(const std::filesystem::path& userDataDirectory);

    friend bool operator==(const SimulatorDeviceSet&, const SimulatorDeviceSet&) = default;
};

} // namespace duruzivoza

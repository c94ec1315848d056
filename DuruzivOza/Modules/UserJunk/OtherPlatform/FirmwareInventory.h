#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duruzivoza {

// One device firmware file ("*.ipsw") and what its name tells.
struct DeviceFirmware {
    std::filesystem::path url;
    // The device family, e.g. "iPhone"; absent when the name does not follow the pattern.
    std::optional<std::string> device;
    // The system version, e.g. "17.1.2"; absent when the name holds none.
    std::optional<std::string> version;

    friend bool operator==(const DeviceFirmware&, const DeviceFirmware&) = default;
};

// The device firmware files in three folders of "<home>/Library/iTunes".
// Reads folder listings only: no file is opened; never throws, never logs.
class FirmwareInventory {
public:
    static constexpr std::array<std::string_view, 3> directoryNames{"iPhone Software Updates", "iPad Software Updates",
                                                                    "iPod Software Updates"};

    explicit FirmwareInventory(std::filesystem::path homeDirectory);

    const std::filesystem::path& home() const { return home_; }
    // The three folders, in the order above, whether or not they exist.
    std::vector<std::filesystem::path> directories() const;
    // The firmware files of one folder (not hidden ones; extension "ipsw" in
    // any case), in plain text order of their names.
    std::vector<DeviceFirmware> images(const std::filesystem::path& folder) const;

    // Device and version read from a file name without its extension.
    static std::pair<std::optional<std::string>, std::optional<std::string>> parse(std::string_view name);

private:
    std::filesystem::path home_;
};

} // namespace duruzivoza

#pragma once

#include "Support/PropertyList.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One local backup of a mobile device, as far as its three property lists say.
struct DeviceBackup {
    using Date = std::chrono::system_clock::time_point;

    std::filesystem::path url;
    std::optional<std::string> deviceName;
    std::optional<std::string> productName;
    std::optional<std::string> productVersion;
    std::optional<Date> lastBackupDate;
    // Absent when the encryption state cannot be read.
    std::optional<bool> isEncrypted;
    // False only when the status names a snapshot state other than "finished".
    bool isFinished = true;
    bool hasMetadata = false;
    // The folder's "Status.plist", whether or not it exists, and its
    // modification date when it was read (absent when it could not be read).
    std::filesystem::path statusURL;
    std::optional<Date> statusModificationDate;

    friend bool operator==(const DeviceBackup&, const DeviceBackup&) = default;
};

// The device backups kept in "<home>/Library/Application Support/MobileSync/Backup",
// one folder per backup. Reads the folders' "Info.plist", "Manifest.plist"
// and "Status.plist" and nothing else; never throws, never logs: every
// failure leaves the fields it would have given absent.
class DeviceBackupInventory {
public:
    explicit DeviceBackupInventory(std::filesystem::path homeDirectory);

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path directory() const;

    // One record per backup folder (hidden ones too), in plain text order of
    // the folder names; an empty list when the folder cannot be listed.
    std::vector<DeviceBackup> backups() const;

    // The record of one folder from its three property lists, each absent
    // when it could not be read or parsed. The status date is passed in.
    static DeviceBackup record(const std::filesystem::path& folder, const std::optional<PropertyListValue>& info,
                               const std::optional<PropertyListValue>& manifest,
                               const std::optional<PropertyListValue>& status,
                               std::optional<DeviceBackup::Date> statusModificationDate);

private:
    std::filesystem::path home_;
};

} // namespace duruzivoza

#pragma once

#include "Model/CleanupLocation.h"
#include "Modules/UserJunk/OtherPlatform/DeviceBackupInventory.h"
#include "Modules/UserJunk/OtherPlatform/FirmwareInventory.h"
#include "Modules/UserJunk/UserJunkCleaner.h"
#include "Support/UniqueRowIDs.h"

#include <filesystem>
#include <string>

// The rows of a mobile device's local backups and firmware files, as the
// other platform keeps them in the home folder.
namespace duruzivoza::DeviceFileRows {

// UserJunkSeams::deviceFiles over the backups and firmware under `home`: the
// backup folder (when it opens) with one row per backup, then each firmware
// folder that opens with one row per file.
decltype(UserJunkSeams::deviceFiles) of(const std::filesystem::path& home);

CleanupLocation backupLocation(const DeviceBackup& backup, UniqueRowIDs& ids);
CleanupLocation firmwareLocation(const DeviceFirmware& firmware, UniqueRowIDs& ids);
std::string backupTitle(const DeviceBackup& backup);

} // namespace duruzivoza::DeviceFileRows

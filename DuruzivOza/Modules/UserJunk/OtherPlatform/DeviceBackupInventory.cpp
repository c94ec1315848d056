/*
 * Turns each real folder in the backup directory into one DeviceBackup. backups() lists and sorts
 * the folders, reads three property lists from each and passes them to record(), which does no
 * reading of its own and only picks out fields. The small helpers above them carry absence
 * through: a missing file, key or text becomes an absent field, so a damaged backup still gets its
 * record.
 */
#include "Modules/UserJunk/OtherPlatform/DeviceBackupInventory.h"

#include "Services/AITools/FolderListing.h"
#include "Support/FileDates.h"
#include "Support/TextOrder.h"

#include <sys/stat.h>

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// The read gives either a value or something else in its place; whatever is not a value is reduced
// to absent here, so the reason for a failure is lost.
std::optional<PropertyListValue> readList(const fs::path& file) {
    auto result = PropertyList::read(file);
    if (auto* value = std::get_if<PropertyListValue>(&result)) {
        return std::move(*value);
    }
    return std::nullopt;
}

// Null stands for a list that could not be read, a root that is no dictionary and a missing key
// alike. The pointer is borrowed from the list and must not outlive it.
const PropertyListValue* valueOf(const std::optional<PropertyListValue>& list, std::string_view key) {
    return list && list->dictionary() != nullptr ? list->find(key) : nullptr;
}

std::optional<std::string> textOf(const std::optional<PropertyListValue>& list, std::string_view key) {
    const auto* value = valueOf(list, key);
    if (value != nullptr && value->text() != nullptr) {
        return *value->text();
    }
    return std::nullopt;
}

// lstat does not follow links, so a symbolic link to a folder is not taken for a backup.
bool isFolder(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

DeviceBackupInventory::DeviceBackupInventory(fs::path homeDirectory) : home_(std::move(homeDirectory)) {}

fs::path DeviceBackupInventory::directory() const { return home_ / "Library/Application Support/MobileSync/Backup"; }

DeviceBackup DeviceBackupInventory::record(const fs::path& folder, const std::optional<PropertyListValue>& info,
                                           const std::optional<PropertyListValue>& manifest,
                                           const std::optional<PropertyListValue>& status,
                                           std::optional<DeviceBackup::Date> statusModificationDate) {
    DeviceBackup backup;
    backup.url = folder;
    backup.deviceName = textOf(info, "Display Name");
    // "Display Name" wins; "Device Name" is consulted only when the first is missing or not text.
    if (!backup.deviceName) {
        backup.deviceName = textOf(info, "Device Name");
    }
    backup.productName = textOf(info, "Product Name");
    backup.productVersion = textOf(info, "Product Version");
    if (const auto* date = valueOf(info, "Last Backup Date")) {
        backup.lastBackupDate = date->date();
    }
    if (const auto* encrypted = valueOf(manifest, "IsEncrypted")) {
        backup.isEncrypted = encrypted->boolean();
    }
    // A missing status file, key or text value counts as finished. With "finished" or no state the
    // flag is true; with any other text, such as "new", it is false.
    const auto state = textOf(status, "SnapshotState");
    backup.isFinished = !state || *state == "finished";
    // Rests on the device name alone: a list that holds a product name but neither of the two name
    // keys still counts as having no metadata.
    backup.hasMetadata = backup.deviceName.has_value();
    backup.statusURL = folder / "Status.plist";
    backup.statusModificationDate = statusModificationDate;
    return backup;
}

std::vector<DeviceBackup> DeviceBackupInventory::backups() const {
    auto listing = FolderListing::of(directory());
    std::vector<fs::path> folders;
    for (auto& entry : listing.entries) {
        if (isFolder(entry)) {
            folders.push_back(std::move(entry));
        }
    }
    // Sorting by folder name makes the order of the records independent of the order in which the
    // listing returned them.
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& left, const fs::path& right) {
        return TextOrder::plainLess(left.filename().native(), right.filename().native());
    });
    std::vector<DeviceBackup> found;
    for (const auto& folder : folders) {
        const fs::path statusFile = folder / "Status.plist";
        found.push_back(record(folder, readList(folder / "Info.plist"), readList(folder / "Manifest.plist"),
                               readList(statusFile), FileDates::modificationDate(statusFile)));
    }
    return found;
}

} // namespace duruzivoza

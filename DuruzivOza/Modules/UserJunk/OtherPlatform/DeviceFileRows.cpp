/*
 * Turns backups and firmware files into cleanup rows. of() returns a closure that first puts each
 * folder to the caller's place check, then lists it through its inventory and maps every record to
 * a row. Both kinds of row start from byPreference() and add their own identity, title, evidence,
 * risk and warning. The id registry passed in is shared by all rows of a run, so ids are claimed
 * in the order in which rows are built.
 */
#include "Modules/UserJunk/OtherPlatform/DeviceFileRows.h"

#include "Modules/UserJunk/JunkGroup.h"
#include "Support/DateText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <vector>

namespace duruzivoza::DeviceFileRows {

namespace fs = std::filesystem;

namespace {

CleanupLocation byPreference() {
    CleanupLocation location;
    location.sizing = LocationSizing::measured();
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    return location;
}

// The slug is made from the canonical path, and the same path goes to the registry as the place
// that claims the id.
std::string rowID(std::string_view prefix, const fs::path& place, UniqueRowIDs& ids) {
    const auto canonical = PathIdentity::canonical(place);
    return ids.claim(std::string(prefix) + PathIdentity::slug(canonical), canonical);
}

} // namespace

decltype(UserJunkSeams::deviceFiles) of(const fs::path& home) {
    // Both inventories are held by value, so the closure stays usable after this function returns
    // and does not depend on the lifetime of `home`. The disk is listed only when the closure is
    // called.
    return [backups = DeviceBackupInventory(home),
            firmware = FirmwareInventory(home)](const UserJunkSeams::PlaceCheck& opens, UniqueRowIDs& ids) {
        std::vector<CleanupLocation> rows;
        // The check comes before the listing, so a refused folder is not listed at all.
        if (opens(backups.directory(), JunkGroup::deviceBackups)) {
            for (const auto& backup : backups.backups()) {
                rows.push_back(backupLocation(backup, ids));
            }
        }
        // Firmware is looked at whatever the backup folder answered.
        for (const auto& folder : firmware.directories()) {
            if (opens(folder, JunkGroup::firmware)) {
                for (const auto& image : firmware.images(folder)) {
                    rows.push_back(firmwareLocation(image, ids));
                }
            }
        }
        return rows;
    };
}

// Without a device name the folder name is the only label, and model and date are ignored.
// Otherwise the detail holds what is known of the two: a model "iPhone 14" with a date gives
// "iPhone 14 · <day>", one alone gives no separator, and none selects the bare title.
std::string backupTitle(const DeviceBackup& backup) {
    if (!backup.deviceName) {
        return L("junk.backup.title.unknown", backup.url.filename().native());
    }
    std::vector<std::string> parts;
    // The product version stands in only when the product name is absent.
    if (auto model = backup.productName ? backup.productName : backup.productVersion) {
        parts.push_back(*model);
    }
    if (backup.lastBackupDate) {
        parts.push_back(DateText::day(*backup.lastBackupDate));
    }
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) {
            joined += " \u00B7 ";
        }
        joined += part;
    }
    return joined.empty() ? L("junk.backup.title.bare", *backup.deviceName)
                          : L("junk.backup.title", *backup.deviceName, joined);
}

CleanupLocation backupLocation(const DeviceBackup& backup, UniqueRowIDs& ids) {
    auto location = byPreference();
    // Unlike rowID(), the slug uses just the folder name, so the id does not carry the home path;
    // the full canonical path still tells the registry which place is claiming it.
    location.id = ids.claim("junk.backup." + PathIdentity::slug(backup.url.filename().native()),
                            PathIdentity::canonical(backup.url));
    location.groupID = std::string(JunkGroup::deviceBackups);
    location.title = backupTitle(backup);
    location.url = backup.url;
    location.evidence = backup.hasMetadata ? EvidenceLevel::certain : EvidenceLevel::strong;
    location.risk = RiskTier::locked;
    // Absence has to be tested first, because the next branch dereferences the value. Unknown
    // encryption gets a warning of its own and is not treated as unencrypted.
    if (!backup.isEncrypted) {
        location.warning = L("junk.backup.warning.unknown_encryption");
    } else if (*backup.isEncrypted) {
        location.warning = L("junk.backup.warning.encrypted");
    } else {
        location.warning = L("junk.backup.warning");
    }
    // Pairs the state found during the scan with a check tied to the status file and the date
    // recorded for it, so the finished flag is linked to the file it was read from.
    location.preconditions = {
        Precondition{L("junk.backup.precondition"), backup.isFinished,
                     PreconditionCheck::fileUnchanged(backup.statusURL, backup.statusModificationDate)}};
    return location;
}

CleanupLocation firmwareLocation(const DeviceFirmware& firmware, UniqueRowIDs& ids) {
    auto location = byPreference();
    location.id = rowID("junk.firmware.", firmware.url, ids);
    location.groupID = std::string(JunkGroup::firmware);
    // Both parts are needed for the composed title. "iPhone14,7_Restore.ipsw" yields a device but
    // no version, so it is shown under its full file name.
    location.title = firmware.device && firmware.version ? L("junk.firmware.title", *firmware.device, *firmware.version)
                                                         : firmware.url.filename().native();
    location.url = firmware.url;
    location.evidence = EvidenceLevel::certain;
    location.risk = RiskTier::off;
    location.warning = L("junk.firmware.warning");
    return location;
}

} // namespace duruzivoza::DeviceFileRows

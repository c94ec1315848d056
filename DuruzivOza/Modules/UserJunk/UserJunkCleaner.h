#pragma once

#include "Cleaner.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/CleanupItem.h"
#include "Model/CleanupLocation.h"
#include "Model/UserJunkSections.h"
#include "Modules/UserJunk/AttachedDiskImages.h"
#include "Modules/UserJunk/DownloadsInventory.h"
#include "Modules/UserJunk/TrashInventory.h"
#include "Platform/ProgramFolders.h"
#include "Support/UniqueRowIDs.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// What tests replace in a UserJunkCleaner; an empty member takes the live default.
struct UserJunkSeams {
    // Names the volume of each row's place (LocationMeasurer::volumesReadOnce
    // in the program); empty: none.
    LocationMeasurer::VolumeLookup volumeOf;
    // The error number of a read-only open of a place, absent when it opens.
    // Default: DirectoryReadability::denialCode.
    std::function<std::optional<std::int32_t>(const std::filesystem::path&)> denialCode;
    // Whether a place can be opened; a place that cannot is recorded and
    // shown once as a permission row in the group named.
    using PlaceCheck = std::function<bool(const std::filesystem::path&, std::string_view groupID)>;
    // The rows of a mobile device's backups and firmware files kept in the
    // home folder, given the check for each folder looked into; ids are
    // claimed in the scan's set. Default: none (this system keeps no such
    // files for a device).
    std::function<std::vector<CleanupLocation>(const PlaceCheck&, UniqueRowIDs&)> deviceFiles;
    // The fixed places of a mail application that saves attachments in a
    // folder of its own (measured rows are checked like every other place).
    // Default: none (this system's mail programs keep no such folder).
    std::function<std::vector<CleanupLocation>()> mailPlaces;
    // The program's own folders: no Trash item, installer or download that is
    // one, holds one or lies inside one is offered, wherever the environment
    // or "user-dirs.dirs" puts the Trash and Downloads. Default: those in the
    // default homes below the home folder.
    std::optional<ProgramFolders> programFolders;
};

// The scan module "user-junk": the Trash folders, device backups and
// firmware, a mail application's saved attachments (where the seams name
// them) and, with the user's
// consent to look into the personal folders, installers and stale files in
// Downloads. One measurer serves the whole scan. A place that exists but
// cannot be opened becomes a permission row in its group; a missing place
// adds nothing.
class UserJunkCleaner final : public Cleaner {
public:
    using Clock = DownloadsInventory::Clock;

    static constexpr const char* moduleID = "user-junk";

    // An absent downloads inventory is built over the user's Downloads folder
    // ("user-dirs.dirs", else "<home>/Downloads") with `now` (the system
    // clock by default). `attachedImages` defaults to the live query.
    UserJunkCleaner(std::filesystem::path homeDirectory, UserJunkSections sections, TrashInventory trash,
                    std::optional<DownloadsInventory> downloads = std::nullopt,
                    AttachedDiskImages::Query attachedImages = nullptr, Clock now = nullptr, UserJunkSeams seams = {});

    std::string id() const override { return moduleID; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::disk; }
    std::vector<std::string> plannedGroupIDs() const override;

    // Always available: places it cannot read are reported by the scan.
    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    const std::filesystem::path& home() const { return home_; }
    UserJunkSections sections() const { return sections_; }
    const TrashInventory& trash() const { return trash_; }
    const DownloadsInventory& downloads() const { return downloads_; }

    // The rows, before measuring. Ids are claimed in `ids`.
    CleanupLocation trashLocation(const TrashBin& bin, UniqueRowIDs& ids) const;
    // `isAttached`: true, false, or absent when it could not be told.
    CleanupLocation installerLocation(const std::filesystem::path& installer, std::optional<bool> isAttached,
                                      UniqueRowIDs& ids) const;
    CleanupLocation downloadLocation(const StaleDownload& entry, UniqueRowIDs& ids) const;

    // Rows built directly, not measured.
    CleanupItem permissionItem(const std::filesystem::path& place, const std::string& groupID, UniqueRowIDs& ids) const;
    static CleanupItem skippedDownloadsItem();
    CleanupItem remainderItem(const std::vector<CleanupItem>& folded) const;
    static CleanupItem criterionItem(bool usedModificationDate);

private:
    CleanupLocation byPreference() const;

    std::filesystem::path home_;
    UserJunkSections sections_;
    TrashInventory trash_;
    DownloadsInventory downloads_;
    AttachedDiskImages::Query attachedImages_;
    UserJunkSeams seams_;
};

} // namespace duruzivoza

#pragma once

#include "Cleaner.h"
#include "Measurement/EntryReader.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/CleanupLocation.h"
#include "Modules/LargeAndDuplicate/DuplicateFinder.h"
#include "Modules/LargeAndDuplicate/FileAge.h"
#include "Modules/LargeAndDuplicate/FileInventory.h"
#include "Modules/LargeAndDuplicate/LargeFileCatalogue.h"
#include "Platform/CloneProbe.h"
#include "Platform/ProgramFolders.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

class UniqueRowIDs;

// The "large-and-duplicate" module: sets of files with equal contents, the
// home's largest files and its old files, each file offered at most once;
// sparse files and packages shown without being offered; notes on what the
// search left out. One walk finds every candidate; one measurer sizes every
// offered row.
//
// No removal takes the last copy: a duplicate set's row removes every member
// but the first, and every member, the kept one included, must be unchanged
// when the row runs.
class LargeAndDuplicateCleaner final : public Cleaner {
public:
    using Date = std::chrono::system_clock::time_point;
    using Clock = std::function<Date()>;

    // The readers a scan uses; empty ones take the live readers.
    struct Parts {
        std::shared_ptr<const EntryReader> reader;
        std::shared_ptr<const CloneProbe> clones;
        FileAgeReader::Reader age;
        // Mount points the walk does not enter; absent: those of `mountTable`.
        std::optional<std::unordered_set<std::string>> mountsNotEntered;
        // The mount table (mountinfo text), read at each scan; absent, or
        // unreadable: no mount point is known.
        std::function<std::optional<std::string>()> mountTable;
        // Names the volume of each row's place; empty: none.
        LocationMeasurer::VolumeLookup volumeOf;
        // The programs' own folders (XDG base folders); absent: the live ones.
        std::optional<std::vector<std::filesystem::path>> managedFolders;
        // This program's own folders: no file inside one is a candidate,
        // wherever a personal folder named in "user-dirs.dirs" leads the
        // walk. Absent: those in the default homes below the home folder.
        std::optional<ProgramFolders> programFolders;
        std::size_t digestThreads = DuplicateFinder::defaultThreads();
        // How many folders the walk's progress reports wait for.
        std::int64_t folderReportInterval = 512;
    };

    // Whether the age criterion note is due: some old file's age is its
    // modification date.
    struct AgeCriterion {
        bool usedModificationDate = false;
    };

    LargeAndDuplicateCleaner(std::filesystem::path homeDirectory, LargeFileThresholds thresholds,
                             bool scansPersonalFolders, Clock now = nullptr);
    LargeAndDuplicateCleaner(std::filesystem::path homeDirectory, LargeFileThresholds thresholds,
                             bool scansPersonalFolders, Clock now, Parts parts);

    std::string id() const override;
    std::string title() const override;
    ResourceDimension dimension() const override;
    std::vector<std::string> plannedGroupIDs() const override;
    bool measuresAfterScan() const override { return true; }

    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    const LargeFileCatalogue& catalogue() const { return catalogue_; }
    const LargeFileThresholds& thresholds() const { return thresholds_; }
    const std::filesystem::path& home() const { return home_; }

    // Larger allocated size first; equal sizes by path (byte order); stable.
    static std::vector<ScannedFile> largestFirst(std::vector<ScannedFile> files);
    static std::vector<FileRecord> largestFirst(const FileInventoryResult& inventory, std::vector<FileRecord> files);

    // The row of one duplicate set, before measuring.
    CleanupLocation duplicateLocation(const DuplicateSet& set, UniqueRowIDs& ids) const;
    std::string duplicateWarning(const DuplicateSet& set, std::optional<ContentAddressedStore> store) const;
    std::string memberList(const DuplicateSet& set) const;

    std::vector<CleanupItem> sparseRows(const std::vector<ScannedFile>& sparse, UniqueRowIDs& ids) const;
    std::vector<CleanupItem> packageRows(const std::vector<ScannedPackage>& packages,
                                         const FileInventoryResult& inventory, UniqueRowIDs& ids) const;
    std::vector<CleanupItem> notes(const FileInventoryResult& inventory, const DuplicateFinderResult& duplicates,
                                   const std::vector<FileRecord>& unlisted, AgeCriterion criterion, bool policyHeld,
                                   bool hasRemovableRow) const;

private:
    std::vector<FileRoot> readableRoots(std::vector<CleanupItem>& items, std::vector<UnreadablePath>& unreadable,
                                        std::int64_t& unreadableCount, UniqueRowIDs& ids) const;
    std::vector<CleanupItem> duplicateRows(const std::vector<DuplicateSet>& sets,
                                           std::unordered_set<std::string>& spokenFor, LocationMeasurer& measurer,
                                           UniqueRowIDs& ids) const;
    CleanupLocation fileLocation(const ScannedFile& file, std::string_view groupID, std::string_view idPrefix,
                                 const std::string& warning, UniqueRowIDs& ids) const;
    std::vector<CleanupItem> oldFileRows(const FileInventoryResult& inventory, const std::vector<FileRecord>& files,
                                         std::unordered_set<std::string>& spokenFor, LocationMeasurer& measurer,
                                         UniqueRowIDs& ids, AgeCriterion& criterion) const;
    std::string display(const std::filesystem::path& path) const;

    std::filesystem::path home_;
    LargeFileThresholds thresholds_;
    bool scansPersonalFolders_;
    LargeFileCatalogue catalogue_;
    Clock now_;
    Parts parts_;
};

} // namespace duruzivoza

#pragma once

#include "Cleaner.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/CleanupItem.h"
#include "Model/CleanupLocation.h"
#include "Model/ScanFailure.h"
#include "Modules/Cache/CacheCatalogue.h"
#include "Modules/Cache/TemporaryThresholds.h"
#include "Platform/ProgramFolders.h"
#include "Services/Processes/HeldOpenPlaces.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

// What tests replace in a CacheCleaner; every member left empty takes its
// live default.
struct CacheCleanerSeams {
    // Whether a listed entry is left out (offered earlier, or someone else's).
    using Excluded = std::function<bool(const std::filesystem::path&)>;

    // The places the AI tool module owns. Default: the AI tool catalogue's
    // claimed paths for the home folder and `environment`.
    std::function<std::vector<std::filesystem::path>()> claimedPaths;
    // Default: this process's environment, read at each scan.
    std::optional<std::map<std::string, std::string>> environment;
    // The application's own folders, never offered (ProgramFolders::ofUser
    // of the homes the module is built over). Default: those below the home
    // folder the cleaner is made for, in their usual places.
    std::optional<std::vector<std::filesystem::path>> applicationFolders;
    // Names the volume of each row's place (LocationMeasurer::volumesReadOnce
    // in the program); empty: none.
    LocationMeasurer::VolumeLookup volumeOf;
    // The explanatory notes among the fixed rows are shown only where their
    // places exist (a system without the developer tools has none of them).
    // Default: the rows' own choice.
    bool notesOnlyWherePlacesExist = false;

    // The cache folders whose children are each a row of their own
    // (~/.cache), in order. Empty: ~/.cache is one row over what it holds.
    std::vector<std::filesystem::path> cacheChildFolders;
    // A place another part of the program handles (a browser's cache, the
    // thumbnails), with the name of what handles it: a child equal to or
    // holding one is a note naming it, never a row of this module.
    struct HandledElsewhere {
        std::filesystem::path place;
        std::string handler;
    };
    std::vector<HandledElsewhere> handledElsewhere;
    // What the user's running programs hold open, read once per scan.
    // Default: the live process table.
    std::function<HeldOpenPlaces()> heldOpenPlaces;
};

// The scan module "cache": the fixed rows of the cache catalogue, the user's
// ~/.cache and old temporary entries, all measured with one shared sizer so
// that data two rows reach counts once.
//
// Places the AI tool module owns, and the application's own folders, are
// never offered here: neither they nor an entry holding one. A place one row
// offers is not offered again by a later one.
class CacheCleaner final : public Cleaner {
public:
    using Date = std::chrono::system_clock::time_point;
    using Clock = std::function<Date()>;
    // Path keys (links resolved, standardized) of places not to offer again.
    using ClaimedSet = std::unordered_set<std::string>;

    static constexpr const char* moduleID = "cache";

    // Without a clock, the system clock.
    CacheCleaner(std::filesystem::path homeDirectory, std::filesystem::path systemRoot,
                 std::vector<std::filesystem::path> temporaryDirectories, TemporaryThresholds thresholds,
                 bool scansProtectedFolders, Clock now = nullptr, CacheCleanerSeams seams = {});

    // $TMPDIR of this process when it passes the check of folders named from
    // outside (default /tmp), then /tmp; a folder that resolves to one
    // already listed is left out (UserFolders::temporaryFolders).
    static std::vector<std::filesystem::path> defaultTemporaryDirectories();

    std::string id() const override { return moduleID; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::disk; }
    std::vector<std::string> plannedGroupIDs() const override;

    // Always available.
    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    const std::filesystem::path& home() const { return home_; }
    const TemporaryThresholds& thresholds() const { return thresholds_; }
    bool scansProtectedFolders() const { return scansProtectedFolders_; }
    const std::vector<std::filesystem::path>& temporaryDirectories() const { return temporaryDirectories_; }
    const CacheCatalogue& catalogue() const { return catalogue_; }

    // What the listings leave out: places offered earlier (compared whole),
    // places that belong to someone else (an entry equal to or holding one
    // is left out) and the program's own folders (an entry equal to, holding
    // or lying inside one is left out, wherever a listed folder such as a
    // temporary folder named by the environment may lead).
    struct Claims {
        ClaimedSet offered;
        std::vector<std::string> owned;
        ProgramFolders programFolders{std::vector<std::filesystem::path>{}};

        bool excludes(const std::filesystem::path& entry) const;
    };

    // The rows of the listed folders.
    std::optional<CleanupLocation> xdgCacheLocation(const Claims& claims) const;
    // One row per child of each of `seams.cacheChildFolders`, hidden ones
    // included: a child a running program holds open, or holding a socket,
    // FIFO or device, is in use and locked; one another part of the program
    // handles is a note naming it.
    std::vector<CleanupLocation> cacheFolderChildLocations(const Claims& claims, std::stop_token stop = {}) const;
    std::vector<CleanupLocation> temporaryLocations(const Claims& claims, std::stop_token stop = {}) const;
    CleanupLocation staleTemporaryLocation(const std::filesystem::path& folder,
                                           std::vector<std::filesystem::path> entries) const;
    CleanupLocation activeTemporaryLocation(const std::filesystem::path& folder,
                                            std::vector<std::filesystem::path> entries) const;

    // The note on places directly inside `roots` that the AI tool module owns.
    static std::optional<CleanupItem> handedOverNote(const std::vector<std::filesystem::path>& claimed,
                                                     const std::vector<std::filesystem::path>& roots);

    // One scan's measuring: rows measured in the order given with one shared
    // sizer, each place offered claimed so that no later row offers it
    // again; the notes on shared and linked data and on the places handed
    // over to the AI tool module come at the end. The scan is one pass; a
    // cache cleaner of another layout drives its own with rows of its own.
    class Pass {
    public:
        Pass(const CacheCleaner& cleaner, std::stop_token stopToken, const ScanProgressHandler& progress);

        void measure(const std::vector<CleanupLocation>& locations);
        const Claims& claims() const { return claims_; }
        std::vector<ScanFailure>& failures() { return failures_; }
        // The rows measured, then the notes; `cacheRoots` are the folders
        // whose AI places the note counts.
        ScanResult finish(const std::vector<std::filesystem::path>& cacheRoots);

    private:
        std::stop_token stopToken_;
        const ScanProgressHandler& progress_;
        LocationMeasurer measurer_;
        std::vector<std::filesystem::path> claimedURLs_;
        Claims claims_;
        std::vector<CleanupItem> items_;
        std::vector<ScanFailure> failures_;
    };

    // Fixed rows as this cleaner shows them: with `notesOnlyWherePlacesExist`,
    // no note of a place that is missing.
    std::vector<CleanupLocation> shownFixedRows(std::vector<CleanupLocation> rows) const;
    // The rows of the cache folders: one per child of `cacheChildFolders`,
    // else the ~/.cache row.
    std::vector<CleanupLocation> cacheFolderLocations(const Claims& claims, std::stop_token stop = {}) const;
    // ~/.cache and the folders whose children are rows.
    std::vector<std::filesystem::path> cacheRoots() const;

private:
    CleanupLocation byPreference() const;

    std::filesystem::path home_;
    std::vector<std::filesystem::path> temporaryDirectories_;
    TemporaryThresholds thresholds_;
    bool scansProtectedFolders_;
    CacheCatalogue catalogue_;
    Clock now_;
    CacheCleanerSeams seams_;
};

} // namespace duruzivoza

#pragma once

#include "Cleaner.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/RunningStatus.h"
#include "Modules/BrowserPrivacy/BrowserCatalogue.h"
#include "Modules/BrowserPrivacy/BrowserDataKind.h"
#include "Modules/BrowserPrivacy/BrowserLayout.h"
#include "Modules/BrowserPrivacy/BrowserProfileInventory.h"
#include "Platform/ProgramFolders.h"
#include "Support/UniqueRowIDs.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

class BrowserDataCounter;

// The scan module "browser-privacy": each present browser's data, one row per
// browser and kind covering all of its profiles. Every data row of an
// installed browser may be removed only while every edition of it is closed.
// The scan only reads; other programs' databases are never locked or changed.
class BrowserPrivacyCleaner final : public Cleaner {
public:
    static constexpr const char* moduleID = "browser-privacy";

    // Whether the application at a path (a bundle, an installation folder or a
    // program) is running, for the current user.
    using RunningCheck = std::function<RunningStatus(const std::string&)>;
    // The error number with which a folder cannot be opened; none when it opens.
    using FolderDenial = std::function<std::optional<std::int32_t>(const std::filesystem::path&)>;
    // The cookies of a WebKit browser's cookie file; none when it cannot tell.
    using CookieFileCount = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

    struct Readers {
        // Default: whether a browser runs is unknown (the module's
        // description reads it in the process table).
        RunningCheck isRunning{};
        // Default: a read-only, non-blocking open.
        FolderDenial denial{};
        // Default: the XDG defaults under the home folder, system root "/".
        std::optional<LinuxBrowserPlaces::Folders> linuxFolders{};
        // Default: none, so a WebKit browser's cookies row has no count (this
        // system has no reader of its cookie file).
        CookieFileCount webKitCookies{};
        // Default: none; the catalogue holds this system's browsers only.
        BrowserCatalogue::OtherDescriptors otherBrowsers{};
        // Names the volume of each row's place (LocationMeasurer::volumesReadOnce
        // in the program); default: none.
        LocationMeasurer::VolumeLookup volumeOf{};
        // The program's own folders: no browser data that is one, holds one
        // or lies inside one is offered, wherever the XDG homes lead.
        // Default: those in the default homes below the home folder.
        std::optional<ProgramFolders> programFolders{};
    };

    BrowserPrivacyCleaner(std::filesystem::path home,
                          std::optional<std::vector<std::filesystem::path>> applicationDirectories, Readers readers);
    BrowserPrivacyCleaner(std::filesystem::path home,
                          std::optional<std::vector<std::filesystem::path>> applicationDirectories);

    std::string id() const override { return moduleID; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::disk; }
    // The group of every present browser, in catalogue order, each once.
    std::vector<std::string> plannedGroupIDs() const override;
    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    const BrowserCatalogue& catalogue() const { return catalogue_; }

private:
    struct ScanState;

    void rows(const InstalledBrowser& browser, ScanState& state) const;
    std::optional<std::pair<std::filesystem::path, std::int32_t>> deniedRoot(const BrowserDescriptor& browser) const;
    CleanupItem explanatoryRow(const InstalledBrowser& browser, ScanState& state, const char* suffix, std::string title,
                               std::string warning, std::string reason) const;
    std::string title(BrowserDataKind kind, const BrowserLayout& layout, const BrowserDataCounter& counter) const;
    std::optional<std::int64_t> count(BrowserDataKind kind, const BrowserLayout& layout,
                                      const BrowserDataCounter& counter) const;

    BrowserCatalogue catalogue_;
    BrowserProfileInventory inventory_;
    RunningCheck isRunning_;
    FolderDenial denial_;
    CookieFileCount webKitCookies_;
    LocationMeasurer::VolumeLookup volumeOf_;
    ProgramFolders programFolders_;
};

} // namespace duruzivoza

#pragma once

#include "Cleaner.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/RunningStatus.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/KeychainInventory.h"
#include "Modules/Uninstaller/OtherPlatform/LeftoverInventory.h"
#include "Modules/Uninstaller/OtherPlatform/LibraryResidueInventory.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Modules/Uninstaller/UninstallerRows.h"
#include "Modules/Uninstaller/UninstallerTrace.h"
#include "Platform/CodeSigning.h"
#include "Services/LinuxApplications/ApplicationBundle.h"
#include "Services/Processes/ProcessList.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// What the bundle uninstaller's scan asks outside its files; tests give their
// own.
struct BundleUninstallerSeams {
    // What reads the signatures of the bundles `bundles` reads; required
    // with those readers.
    std::shared_ptr<const CodeSigning> codeSigning{};
    // The process table what runs is read from. Without it (and without
    // `runningStatus`), whether anything runs is unknown.
    std::optional<ProcessList> processes{};
    // Whether anything runs from a folder; by default read in `processes`
    // (unknown when it cannot be read completely).
    std::function<RunningStatus(const std::filesystem::path&)> runningStatus{};
    // Names the volume of each row's place; empty: none.
    LocationMeasurer::VolumeLookup volumeOf{};
    // The mount table the places found are checked against; empty: no mount
    // is known.
    PathContainment::MountTableReader mountTable{};
    // What the system records of an application outside its files, each an
    // information row of the system group: its system extensions and audio
    // plug-ins, and its startup job files. Absent: none.
    using TraceReader = std::function<std::vector<UninstallerTrace>(const ApplicationBundle&)>;
    TraceReader systemTraces{};
    TraceReader startupJobTraces{};
    // The system's folder of privileged helper tools: each tool the
    // application claims is an information row. Empty: none.
    std::filesystem::path privilegedHelperFolder{};
    // How the application folders are listed and a bundle is read. Absent:
    // no folder lists a bundle, and a target is known only by its path and
    // what was remembered of it.
    struct BundleReading {
        std::function<InstalledApplications(const std::vector<std::filesystem::path>&, bool,
                                            const std::function<void(const std::filesystem::path&)>&,
                                            const CodeSigning&)>
            scan{};
        std::function<ApplicationBundle(const std::filesystem::path&, bool, const CodeSigning&)> read{};
    };
    BundleReading bundles{};
};

// The uninstaller over application bundles: for each application the user
// chose (a target) its bundle, which goes to the Trash once nothing runs from
// it, and the residue in the home Library that belongs to it alone; the places
// it shares and its system traces as rows that say why they stay; then the
// leftovers of applications that are gone, and notes. It removes nothing
// itself, and answers the same id and groups as UninstallerCleaner.
class BundleUninstallerCleaner final : public Cleaner {
public:
    using Seams = BundleUninstallerSeams;

    // `applicationDirectories` absent: "Applications" under the system root,
    // then under the home folder. `rememberedIdentifiers` is keyed by
    // PathIdentity::location of a target. `environment` gives the cache root
    // of the places the AI-residue module owns.
    BundleUninstallerCleaner(std::vector<std::filesystem::path> targets, std::filesystem::path homeDirectory,
                             std::filesystem::path systemRoot,
                             std::optional<std::vector<std::filesystem::path>> applicationDirectories,
                             KeychainInventory keychain, bool readsSignatures,
                             std::map<std::string, std::vector<std::string>> rememberedIdentifiers,
                             std::vector<std::filesystem::path> otherCopies,
                             const std::map<std::string, std::string>& environment, Seams seams = {});

    bool joinsDimensionCleanup() const override { return false; }
    std::string id() const override { return "uninstaller"; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::disk; }
    std::vector<std::string> plannedGroupIDs() const override;

    Availability probe(std::stop_token stopToken) const override;
    using Cleaner::scan;
    // Checks `stopToken` between targets and between leftovers.
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;

    // A bundle without identifier takes the remembered ones (the first as its
    // own, the rest as nested); unusable remembered identifiers are skipped.
    static ApplicationBundle withRememberedIdentity(const ApplicationBundle& application,
                                                    const std::vector<std::string>& remembered);

    // The shell-safe reset command shown for an identifier.
    static std::string privacyResetCommand(const std::string& identifier);

    const std::vector<std::filesystem::path>& targets() const { return targets_; }
    const std::vector<std::filesystem::path>& applicationDirectories() const { return applicationDirectories_; }
    const LibraryResidueInventory& residueInventory() const { return residueInventory_; }

private:
    using RowIDs = UninstallerRows::IDs;

    std::vector<CleanupItem> targetItems(const ApplicationBundle& application, const InstalledApplications& among,
                                         std::size_t found, LocationMeasurer& measurer, RowIDs& ids,
                                         const ScanProgressHandler& progress) const;
    std::vector<CleanupItem> systemItems(const ApplicationBundle& application, RowIDs& ids) const;
    std::vector<CleanupItem> startupItems(const ApplicationBundle& application, RowIDs& ids) const;
    std::vector<CleanupItem> privilegedHelpers(const ApplicationBundle& application, RowIDs& ids) const;
    std::vector<CleanupItem> traceRows(const Seams::TraceReader& traces, const ApplicationBundle& application,
                                       RowIDs& ids) const;
    std::vector<CleanupItem> keychainItems(const ApplicationBundle& application, RowIDs& ids) const;
    CleanupItem privacyPermissionItem(const ApplicationBundle& application, bool bundleIsThere, RowIDs& ids) const;
    CleanupLocation leftoverLocation(const LibraryLeftover& leftover, RowIDs& ids) const;
    std::vector<CleanupItem> notes(bool noTargets, const InstalledApplications& index, bool anyLeftover) const;

    std::vector<std::filesystem::path> targets_;
    std::filesystem::path home_;
    std::filesystem::path systemRoot_;
    UninstallerRows rows_;
    UninstallerCatalogue catalogue_;
    LibraryResidueInventory residueInventory_;
    LeftoverInventory leftoverInventory_;
    KeychainInventory keychain_;
    std::vector<std::filesystem::path> applicationDirectories_;
    bool readsSignatures_;
    std::map<std::string, std::vector<std::string>> rememberedIdentifiers_;
    std::vector<std::filesystem::path> otherCopies_;
    Seams seams_;
};

} // namespace duruzivoza

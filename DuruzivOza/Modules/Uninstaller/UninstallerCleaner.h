#pragma once

#include "Cleaner.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/RunningStatus.h"
#include "Modules/Uninstaller/DkmsModules.h"
#include "Modules/Uninstaller/LinuxAudioPlugIns.h"
#include "Modules/Uninstaller/ResidueInventory.h"
#include "Modules/Uninstaller/SecretServiceReading.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Modules/Uninstaller/UninstallerRows.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/LinuxApplications/ApplicationBundle.h"
#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/LinuxApplications/DpkgLog.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/Processes/ProcessList.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Where the uninstaller finds the applications of this system: desktop
// entries, each removed by its kind (Trash, flatpak, snap, dpkg).
struct LinuxApplicationSource {
    XdgLocations locations;
    // The package database, read once per scan; by default the one under
    // the locations' system root.
    std::function<DebianPackageDatabase(std::stop_token)> packages{};
    // Runs the package manager's simulation before a package row is offered;
    // absent, no package row is offered.
    std::shared_ptr<const CommandRunning> commands{};
    // Root removes packages directly; everyone else through pkexec.
    bool runsAsRoot = false;
    // Whether an instance of a Flatpak or snap runs; by default /proc.
    std::function<RunningStatus(const LinuxApplication&)> sandboxStatus{};
    // Whether a process of the user is the application's, matched as the
    // memory holders match them (its program, its folder, its AppImage and
    // what runs from its mount, its sandbox); by default the live process
    // table (unknown when it cannot be read). A Flatpak or snap asks
    // `sandboxStatus` instead when that is given.
    std::function<RunningStatus(const LinuxApplication&)> applicationStatus{};
    // The installation's own program pkexec runs to remove a package (see
    // LinuxApplicationRemoval::command); absent, pkexec runs dpkg.
    std::optional<std::filesystem::path> packageRemover{};
    // This program's own identifier: its folders are its own, never another
    // application's leftovers, even where its desktop entry is not installed.
    std::string ownIdentifier{};
    // What the package manager's logs record as removed, read once per scan;
    // by default the logs under the locations' system root.
    std::function<DpkgLog::Reading()> packageLog{};
};

// The kernel modules and audio plug-ins of this system that an application
// may have added, read once per scan.
struct LinuxSystemComponents {
    std::vector<DkmsModule> kernelModules;
    std::vector<LinuxAudioPlugIn> plugIns;
};

// What the uninstaller's scan asks outside its files; tests give their own.
struct UninstallerSeams {
    // The process table what runs is read from. Without it (and without
    // `runningStatus` or the installed applications' own answers), whether
    // anything runs is unknown.
    std::optional<ProcessList> processes{};
    // Whether anything runs from a folder; by default read in `processes`
    // (unknown when it cannot be read completely).
    std::function<RunningStatus(const std::filesystem::path&)> runningStatus{};
    // Names the volume of each row's place (LocationMeasurer::volumesReadOnce
    // in the program); empty: none.
    LocationMeasurer::VolumeLookup volumeOf{};
    // The mount table the places found are checked against (Live::mountTable()
    // in the program); empty: no mount is known.
    PathContainment::MountTableReader mountTable{};
    // Where the applications are found and how each is removed; required.
    std::optional<LinuxApplicationSource> linuxApplications{};
    // The session's keyring, read once per scan with targets; absent, it is
    // not asked.
    std::shared_ptr<const SecretServiceReading> secretService{};
};

// The scan module "uninstaller": for each application the user chose (a
// target) the application itself, removed by its kind once nothing of it
// runs, and the residue that belongs to it alone; the places it shares and
// its system components as rows that say why they stay; then the leftovers
// of applications and packages that are gone, and notes. It removes nothing
// itself.
class UninstallerCleaner final : public Cleaner {
public:
    using Seams = UninstallerSeams;

    // `rememberedIdentifiers` is keyed by PathIdentity::location of a target.
    // `environment` gives the cache root of the places the AI-residue module
    // owns. Throws std::invalid_argument without `seams.linuxApplications`.
    UninstallerCleaner(std::vector<std::filesystem::path> targets, std::filesystem::path homeDirectory,
                       std::filesystem::path systemRoot,
                       std::map<std::string, std::vector<std::string>> rememberedIdentifiers,
                       const std::map<std::string, std::string>& environment, Seams seams);

    bool joinsDimensionCleanup() const override { return false; }
    std::string id() const override { return "uninstaller"; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::disk; }
    std::vector<std::string> plannedGroupIDs() const override;

    Availability probe(std::stop_token stopToken) const override;
    using Cleaner::scan;
    // Checks `stopToken` between targets and between leftovers.
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;

    // The row that removes a target's application (not the one shown when it
    // is missing).
    static bool isBundleRow(const CleanupItem& item);
    // The same by the row's id.
    static bool isBundleRowID(std::string_view id);

    const std::vector<std::filesystem::path>& targets() const { return targets_; }
    const std::map<std::string, std::vector<std::string>>& rememberedIdentifiers() const {
        return rememberedIdentifiers_;
    }

private:
    using RowIDs = UninstallerRows::IDs;

    CleanupLocation leftoverLocation(const Leftover& leftover, RowIDs& ids) const;
    std::vector<CleanupItem> notes(bool noTargets, const std::vector<std::filesystem::path>& refusedDirectories,
                                   bool anyLeftover) const;

    std::vector<CleanupItem> linuxTargetItems(const LinuxApplication& application, const LinuxApplications& among,
                                              const DebianPackageDatabase& packages,
                                              const ResidueInventory& residueInventory,
                                              const std::optional<std::vector<SecretServiceItem>>& keyring,
                                              const LinuxSystemComponents& components, std::size_t found,
                                              LocationMeasurer& measurer, RowIDs& ids,
                                              const ScanProgressHandler& progress) const;
    // The rows of a target that is no longer installed: the row saying so,
    // then what it left, looked for under what was remembered of it.
    std::vector<CleanupItem> goneTargetItems(const LinuxApplication& application, bool isRemembered,
                                             const LinuxApplications& among, const DebianPackageDatabase& packages,
                                             const ResidueInventory& residueInventory,
                                             const std::optional<std::vector<SecretServiceItem>>& keyring,
                                             const LinuxSystemComponents& components, std::size_t found,
                                             LocationMeasurer& measurer, RowIDs& ids,
                                             const ScanProgressHandler& progress) const;
    // The application's kernel modules and audio plug-ins: a DKMS module it
    // added is removed by DKMS through the administrator (a packaged one
    // goes with its package), a plug-in in the home goes to the Trash, one of
    // the whole machine stays as information; what another installed
    // application names too stays as information.
    std::vector<CleanupItem> linuxSystemItems(const LinuxApplication& application, const LinuxApplications& among,
                                              const DebianPackageDatabase& packages,
                                              const LinuxSystemComponents& components, LocationMeasurer& measurer,
                                              RowIDs& ids) const;
    // The information row of the keyring items that name an application.
    std::vector<CleanupItem> secretItems(const LinuxApplication& application,
                                         const std::vector<SecretServiceItem>& keyring, RowIDs& ids) const;
    // Whether the application runs, by the memory holders' matching.
    RunningStatus linuxRunningStatus(const LinuxApplication& application) const;
    // The application's own row; what lies in one of `programFolders` stays.
    std::optional<CleanupItem> linuxBundleItem(const LinuxApplication& application,
                                               const DebianPackageDatabase& packages,
                                               const ProgramFolders& programFolders, LocationMeasurer& measurer,
                                               RowIDs& ids) const;

    std::vector<std::filesystem::path> targets_;
    std::filesystem::path home_;
    std::filesystem::path systemRoot_;
    UninstallerRows rows_;
    // The places other modules own, by location key.
    std::vector<std::filesystem::path> claimed_;
    std::map<std::string, std::vector<std::string>> rememberedIdentifiers_;
    Seams seams_;
};

} // namespace duruzivoza

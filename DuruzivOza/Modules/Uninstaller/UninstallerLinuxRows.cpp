// The uninstaller's scan over this system's applications: desktop entries
// found by LinuxApplications, each removed by its kind, with the residue
// ResidueInventory places.

#include "Model/InformingRow.h"
#include "Modules/Uninstaller/ComponentNameMatch.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/LinuxApplicationRemoval.h"
#include "Modules/Uninstaller/SecretServiceInventory.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Services/AITools/AIResidueCatalogue.h"
#include "Services/Commands/CommandError.h"
#include "Services/LinuxApplications/LinuxApplicationProcesses.h"
#include "Services/Processes/ProcessList.h"
#include "Services/Processes/ProcessListError.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

const std::string linuxApplicationGroup{UninstallGroup::application};
const std::string linuxSystemGroup{UninstallGroup::system};
const std::string linuxNotesGroup{UninstallGroup::notes};

// An application that is found but stays: the reason is the same for all.
CleanupItem keptRow(std::string id, std::string title, std::string warning, fs::path path) {
    auto row = InformingRow{std::move(id), linuxApplicationGroup, std::move(title), L("uninstall.bundle.kept.reason"),
                            std::move(warning)}
                   .item();
    row.path = std::move(path);
    return row;
}

std::string locationKeyOf(const fs::path& url) { return InstalledApplications::locationKey(url); }

bool isLink(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

// A regular file (links followed) that is an AppImage.
bool isAppImageFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && LinuxApplication::isAppImage(path);
}

} // namespace

ScanResult UninstallerCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    const auto& source = *seams_.linuxApplications;
    LocationMeasurer measurer(DeduplicatingSizer(PrivacyGate(home_)), stopToken, seams_.volumeOf);
    RowIDs ids;
    const auto packages = source.packages ? source.packages(stopToken)
                                          : DebianPackageDatabase::read(source.locations.systemRoot(), stopToken);
    const auto installed = LinuxApplications::scan(source.locations, packages, stopToken);
    const ResidueInventory residue(source.locations, claimed_, seams_.mountTable);

    // The keyring is asked once, and only when there is an application to
    // look for.
    std::optional<std::vector<SecretServiceItem>> keyring;
    const bool asksKeyring = seams_.secretService && !targets_.empty() && !stopToken.stop_requested();
    if (asksKeyring) {
        keyring = seams_.secretService->items();
    }

    // The kernel modules and plug-ins, read once, and only when there is an
    // application to look for.
    LinuxSystemComponents components;
    if (!targets_.empty()) {
        components.kernelModules = DkmsModules::read(source.locations.systemRoot());
        components.plugIns = LinuxAudioPlugIns::read(home_, source.locations.systemRoot());
    }

    std::vector<CleanupItem> items;
    // Applications chosen that are gone: what they left is theirs, never
    // another application's leftover.
    LinuxApplications claimants = installed;
    if (ApplicationBundle::isUsableIdentifier(source.ownIdentifier)) {
        LinuxApplication own;
        own.identifier = own.desktopID = source.ownIdentifier;
        claimants.applications.push_back(std::move(own));
    }
    for (const auto& target : targets_) {
        if (stopToken.stop_requested()) {
            break;
        }
        std::set<std::string> earlier;
        for (const auto& item : items) {
            earlier.insert(item.id);
        }
        std::vector<CleanupItem> rows;
        if (const auto* application = installed.application(target)) {
            rows = linuxTargetItems(*application, installed, packages, residue, keyring, components, items.size(),
                                    measurer, ids, progress);
        } else if (isAppImageFile(target)) {
            // An AppImage no desktop entry names is the application it is.
            const auto image = LinuxApplication::fromAppImage(target);
            rows = linuxTargetItems(image, installed, packages, residue, keyring, components, items.size(), measurer,
                                    ids, progress);
            claimants.applications.push_back(image);
        } else {
            // Gone: looked for under what was remembered of it when chosen.
            const auto found = rememberedIdentifiers_.find(PathIdentity::location(target));
            const auto remembered = found != rememberedIdentifiers_.end() ? found->second : std::vector<std::string>{};
            const auto gone = LinuxApplication::fromRemembered(target, remembered);
            rows = goneTargetItems(gone, !remembered.empty(), installed, packages, residue, keyring, components,
                                   items.size(), measurer, ids, progress);
            claimants.applications.push_back(gone);
        }
        for (auto& row : rows) {
            if (!earlier.contains(row.id)) {
                items.push_back(row.withOwner(target));
            }
        }
    }

    bool anyLeftover = false;
    std::vector<fs::path> unreadableLogs;
    if (!stopToken.stop_requested() && installed.isComplete()) {
        // Packages the package manager removed and that are not installed
        // now, with the file lists dpkg keeps of them until they are purged;
        // without a readable package database nobody can tell.
        std::vector<RemovedPackage> removed;
        if (packages.isAvailable()) {
            auto log = source.packageLog ? source.packageLog() : DpkgLog::read(source.locations.systemRoot());
            unreadableLogs = std::move(log.unreadable);
            std::set<std::string> names;
            for (const auto& name : log.removed) {
                if (!packages.package(name)) {
                    names.insert(name);
                }
            }
            auto kept = DebianPackageDatabase::keptLists(source.locations.systemRoot(), names);
            for (const auto& name : names) {
                removed.push_back({name, std::move(kept[name])});
            }
        }
        for (const auto& leftover : residue.leftovers(claimants, packages, removed)) {
            if (stopToken.stop_requested()) {
                break;
            }
            anyLeftover = true;
            if (progress) {
                progress(ScanProgress{leftover.url.string(), static_cast<std::int64_t>(items.size())});
            }
            auto location = leftoverLocation(leftover, ids);
            if (leftover.byNameOnly) {
                // Only its name ties it to the removed package: never chosen
                // for the user, and the row says so.
                location.evidence = EvidenceLevel::nameOnly;
                location.risk = RiskTier::off;
                location.warning = L("uninstall.leftover.warning.name_only", leftover.identifier);
            }
            if (auto item = measurer.item(location)) {
                items.push_back(std::move(*item));
            }
        }
    }

    items = measurer.correctingSharedBytes(items);
    for (auto& note : notes(targets_.empty(), installed.refusedDirectories, anyLeftover)) {
        items.push_back(std::move(note));
    }
    if (!unreadableLogs.empty()) {
        items.push_back(InformingRow{"uninstall.note.package-log", linuxNotesGroup,
                                     L("uninstall.note.package_log.title"), L("uninstall.note.package_log.reason"),
                                     L("uninstall.note.package_log.warning", rows_.pathList(unreadableLogs))}
                            .item());
    }
    if (asksKeyring && !keyring) {
        items.push_back(InformingRow{"uninstall.note.keyring", linuxNotesGroup, L("uninstall.note.keyring.title"),
                                     L("uninstall.note.keyring.reason"), L("uninstall.note.keyring.warning")}
                            .item());
    }
    for (auto note :
         {measurer.externalLinkNote("uninstall.note.external-links", std::string(UninstallGroup::notes)),
          measurer.sharedCloneNote("uninstall.note.shared-clones", std::string(UninstallGroup::notes)),
          measurer.sharedBetweenRowsNote("uninstall.note.shared-rows", std::string(UninstallGroup::notes))}) {
        if (note) {
            items.push_back(std::move(*note));
        }
    }

    ScanResult result;
    result.items = std::move(items);
    result.unreadablePaths = measurer.unreadablePaths();
    result.unreadableFileCount = measurer.unreadableFileCount();
    return result;
}

std::vector<CleanupItem> UninstallerCleaner::linuxTargetItems(
    const LinuxApplication& application, const LinuxApplications& among, const DebianPackageDatabase& packages,
    const ResidueInventory& residueInventory, const std::optional<std::vector<SecretServiceItem>>& keyring,
    const LinuxSystemComponents& components, std::size_t found, LocationMeasurer& measurer, RowIDs& ids,
    const ScanProgressHandler& progress) const {
    if (progress) {
        progress(ScanProgress{application.entry.string(), static_cast<std::int64_t>(found)});
    }
    const auto bundle = application.bundle();
    std::vector<CleanupItem> rows;
    if (auto item = linuxBundleItem(application, packages, residueInventory.programFolders(), measurer, ids)) {
        rows.push_back(std::move(*item));
    } else {
        rows.push_back(rows_.missingBundleItem(bundle, ids));
    }
    rows_.residueItems(residueInventory.residue(application, among, packages), bundle, found, measurer, ids, progress,
                       rows);
    for (auto& row : linuxSystemItems(application, among, packages, components, measurer, ids)) {
        rows.push_back(std::move(row));
    }
    if (keyring) {
        for (auto& row : secretItems(application, *keyring, ids)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<CleanupItem> UninstallerCleaner::goneTargetItems(
    const LinuxApplication& application, bool isRemembered, const LinuxApplications& among,
    const DebianPackageDatabase& packages, const ResidueInventory& residueInventory,
    const std::optional<std::vector<SecretServiceItem>>& keyring, const LinuxSystemComponents& components,
    std::size_t found, LocationMeasurer& measurer, RowIDs& ids, const ScanProgressHandler& progress) const {
    if (progress) {
        progress(ScanProgress{application.entry.string(), static_cast<std::int64_t>(found)});
    }
    auto bundle = application.bundle();
    if (!isRemembered) {
        bundle.bundleID.reset(); // only its desktop id, from the entry's name, is known
    }
    std::vector<CleanupItem> rows{rows_.missingBundleItem(bundle, ids)};
    rows_.residueItems(residueInventory.residue(application, among, packages), application.bundle(), found, measurer,
                       ids, progress, rows);
    for (auto& row : linuxSystemItems(application, among, packages, components, measurer, ids)) {
        rows.push_back(std::move(row));
    }
    if (keyring) {
        for (auto& row : secretItems(application, *keyring, ids)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<CleanupItem> UninstallerCleaner::linuxSystemItems(const LinuxApplication& application,
                                                              const LinuxApplications& among,
                                                              const DebianPackageDatabase& packages,
                                                              const LinuxSystemComponents& components,
                                                              LocationMeasurer& measurer, RowIDs& ids) const {
    // The other installed applications a component's name points to as well.
    auto othersNaming = [&](const std::string& name) {
        std::vector<std::string> names;
        for (const auto& other : among.applications) {
            const bool same = !application.identifier.empty() && other.identifier == application.identifier;
            if (!same && other.entry != application.entry && ComponentNameMatch::namedBy(name, other) &&
                std::find(names.begin(), names.end(), other.name) == names.end()) {
                names.push_back(other.name);
            }
        }
        return names;
    };
    auto systemRow = [&](std::string id, std::string title, std::string warning, std::string reason) {
        return InformingRow{std::move(id), linuxSystemGroup, std::move(title), std::move(reason), std::move(warning)}
            .item();
    };
    const bool runsAsRoot = seams_.linuxApplications->runsAsRoot;
    std::vector<CleanupItem> rows;
    for (const auto& module : DkmsModules::of(components.kernelModules, application)) {
        const auto id = ids.claim("uninstall.dkms.", module.name + "/" + module.version);
        const auto title = L("uninstall.dkms.title", module.name, module.version);
        const auto source = DkmsModules::sourceFolder(module, "/") / "dkms.conf";
        const auto others = othersNaming(module.name);
        const auto command = DkmsModules::removal(module, runsAsRoot);
        if (!command) {
            continue; // the reader passes only names DKMS takes
        }
        if (const auto owner = packages.owner(source.string())) {
            rows.push_back(systemRow(id, title, L("uninstall.dkms.packaged.warning", *owner),
                                     L("uninstall.dkms.packaged.reason")));
        } else if (!others.empty()) {
            rows.push_back(systemRow(id, title,
                                     L("uninstall.component.shared.warning", UninstallerRows::nameList(others)),
                                     L("uninstall.component.shared.reason")));
        } else {
            CleanupItem row;
            row.id = id;
            row.groupID = linuxSystemGroup;
            row.title = title;
            row.path = module.folder;
            row.dimension = ResourceDimension::disk;
            row.evidence = EvidenceLevel::strong;
            row.risk = RiskTier::off;
            row.method = RemovalMethod::calls({CallTarget{RemovalCall(*command), title, std::nullopt, {}}});
            row.reversibility = Reversibility::none;
            row.warning = L("uninstall.dkms.warning", command->label()) + " " +
                          L("uninstall.residue.match.name_only", application.name);
            rows.push_back(std::move(row));
        }
    }
    for (const auto& plugIn : LinuxAudioPlugIns::of(components.plugIns, application)) {
        const auto key = locationKeyOf(plugIn.url);
        const auto others = othersNaming(plugIn.name());
        if (!others.empty()) {
            rows.push_back(systemRow(ids.claim("uninstall.plugin.", key), rows_.display(plugIn.url),
                                     L("uninstall.component.shared.warning", UninstallerRows::nameList(others)),
                                     L("uninstall.component.shared.reason")));
        } else if (plugIn.isSystemWide) {
            // The machine's folders are the administrator's: nothing there is
            // moved from this session.
            rows.push_back(systemRow(ids.claim("uninstall.plugin.", key), rows_.display(plugIn.url),
                                     L("uninstall.plugin.linux.warning"), L("uninstall.plugin.reason")));
        } else if (!ResidueInventory::isOfferable(plugIn.url, home_, seams_.mountTable)) {
            rows.push_back(systemRow(ids.claim("uninstall.plugin.", key), rows_.display(plugIn.url),
                                     L("uninstall.plugin.linux.warning"), L("uninstall.plugin.outside.reason")));
        } else {
            CleanupLocation location;
            location.id = ids.claim("uninstall.plugin.", key);
            location.groupID = linuxApplicationGroup;
            location.title = rows_.display(plugIn.url);
            location.url = plugIn.url;
            location.sizing = LocationSizing::measured();
            location.evidence = EvidenceLevel::strong;
            location.risk = RiskTier::off;
            location.method = RemovalMethod::byPreference();
            location.reversibility = Reversibility::trash;
            location.warning =
                L("uninstall.plugin.linux.warning") + " " + L("uninstall.residue.match.name_only", application.name);
            location.showsWhenMissing = false;
            if (auto item = measurer.item(location)) {
                rows.push_back(std::move(*item));
            }
        }
    }
    return rows;
}

std::vector<CleanupItem> UninstallerCleaner::secretItems(const LinuxApplication& application,
                                                         const std::vector<SecretServiceItem>& keyring,
                                                         RowIDs& ids) const {
    const auto named = SecretServiceInventory::naming(application, keyring);
    if (named.empty()) {
        return {};
    }
    std::vector<std::string> subjects;
    for (const auto& item : named) {
        subjects.push_back(item.subject());
    }
    // An AppImage no entry names has no identifier: its name keys the row.
    const auto& key = application.identifier.empty() ? application.name : application.identifier;
    return {InformingRow{ids.claim("uninstall.secrets.", key), linuxSystemGroup, L("uninstall.secrets.title"),
                         L("uninstall.secrets.reason"),
                         L("uninstall.secrets.warning", UninstallerRows::nameList(subjects))}
                .item()};
}

RunningStatus UninstallerCleaner::linuxRunningStatus(const LinuxApplication& application) const {
    const auto& source = *seams_.linuxApplications;
    const bool sandboxed =
        application.kind == LinuxApplicationKind::flatpak || application.kind == LinuxApplicationKind::snap;
    if (sandboxed && source.sandboxStatus) {
        return source.sandboxStatus(application);
    }
    if (source.applicationStatus) {
        return source.applicationStatus(application);
    }
    if (!seams_.processes) {
        return RunningStatus::unknown();
    }
    try {
        const auto table = seams_.processes->snapshot();
        // Alone: whatever runs one of its package's files holds the package.
        const auto members =
            LinuxApplicationProcesses::of(application, table, LinuxApplicationProcesses::procReader("/proc"),
                                          PackageExecutables(source.locations.systemRoot(), "/proc"));
        return members.empty() ? RunningStatus::notRunning() : RunningStatus::running(members.front().name);
    } catch (const ProcessListError&) {
        return RunningStatus::unknown();
    }
}

std::optional<CleanupItem> UninstallerCleaner::linuxBundleItem(const LinuxApplication& application,
                                                               const DebianPackageDatabase& packages,
                                                               const ProgramFolders& programFolders,
                                                               LocationMeasurer& measurer, RowIDs& ids) const {
    const auto& source = *seams_.linuxApplications;
    const auto title = L("uninstall.bundle.title", application.name);
    const auto statement = L("uninstall.bundle.precondition", application.name);
    switch (LinuxApplicationRemoval::route(application)) {
    case LinuxApplicationRemoval::Route::trash: {
        // The AppImage or the folder goes to the Trash; a link in its place
        // could lead the removal elsewhere and is never offered.
        if (isLink(application.location)) {
            return keptRow(ids.claim("uninstall.kept.", locationKeyOf(application.location)), title,
                           L("uninstall.bundle.kept.warning.unknown"), application.location);
        }
        // Nothing that is, holds or lies in the program's own folders goes.
        if (programFolders.touches(application.location)) {
            return keptRow(ids.claim("uninstall.kept.", locationKeyOf(application.location)), title,
                           L("uninstall.bundle.kept.warning.own"), application.location);
        }
        auto bundle = application.bundle();
        bundle.url = application.location;
        auto location = rows_.bundleLocation(bundle, seams_.runningStatus(bundle.url), ids);
        // Held open also by what the memory holders count as its own (what
        // runs from an AppImage's mount, say), not only by what runs from
        // its place.
        if (linuxRunningStatus(application).kind() != RunningStatus::Kind::notRunning) {
            for (auto& precondition : location.preconditions) {
                precondition.isSatisfied = false;
            }
        }
        return measurer.item(location);
    }
    case LinuxApplicationRemoval::Route::notOffered:
        return keptRow(ids.claim("uninstall.kept.", locationKeyOf(application.entry)), title,
                       L("uninstall.bundle.kept.warning.unknown"), application.entry);
    case LinuxApplicationRemoval::Route::call:
        break;
    }

    const auto id = ids.claim("uninstall.bundle.", locationKeyOf(application.entry));
    Precondition nothingRuns{statement, false, PreconditionCheck::statedAtScanTime()};
    std::optional<Precondition> packageQuiet;
    std::optional<Precondition> removable;
    std::optional<Precondition> removedAlone;
    if (application.kind == LinuxApplicationKind::package) {
        const auto package = packages.package(application.packageName);
        if (package && package->isProtected()) {
            return keptRow(ids.claim("uninstall.kept.", locationKeyOf(application.entry)), title,
                           L("uninstall.bundle.kept.warning.system", application.packageName), application.entry);
        }
        // A hold says the administrator keeps the package as it is; dpkg's
        // removal would not honour it.
        if (package && package->held) {
            return keptRow(ids.claim("uninstall.kept.", locationKeyOf(application.entry)), title,
                           L("uninstall.bundle.kept.warning.held", application.packageName), application.entry);
        }
        // The name comes from the package database: one the package tools
        // could take for an option is never passed to them.
        if (!LinuxApplicationRemoval::isPackageName(application.packageName)) {
            return keptRow(ids.claim("uninstall.kept.", locationKeyOf(application.entry)), title,
                           L("uninstall.bundle.kept.warning.unknown"), application.entry);
        }
        // Offered only when the package manager says nothing else goes with it.
        std::optional<std::vector<std::string>> removed;
        if (source.commands) {
            removed = LinuxApplicationRemoval::packagesRemovedWith(*source.commands, application.packageName);
        }
        if (!removed) {
            return keptRow(ids.claim("uninstall.kept.", locationKeyOf(application.entry)), title,
                           L("uninstall.bundle.kept.warning.unchecked", application.packageName), application.entry);
        }
        std::vector<std::string> others;
        std::copy_if(removed->begin(), removed->end(), std::back_inserter(others),
                     [&](const std::string& name) { return name != application.packageName; });
        if (!others.empty()) {
            return keptRow(ids.claim("uninstall.blocked.", locationKeyOf(application.entry)), title,
                           L("uninstall.bundle.blocked.warning", UninstallerRows::nameList(others)), application.entry);
        }
        const bool matchedFree = linuxRunningStatus(application).kind() == RunningStatus::Kind::notRunning;
        if (!application.program.empty()) {
            const bool free =
                matchedFree && seams_.runningStatus(application.program).kind() == RunningStatus::Kind::notRunning;
            nothingRuns = {statement, free, PreconditionCheck::nothingRunningUnder(application.program)};
        } else {
            nothingRuns.isSatisfied = matchedFree;
        }
        // The program its entry names may be a launcher that is long gone:
        // right before the removal, nothing may run any of the package's own
        // files either.
        packageQuiet =
            Precondition{statement, matchedFree, PreconditionCheck::packageNotRunning(application.packageName)};
        // Right before the removal the package database is read again, and
        // a hold, an Essential or Protected mark or a priority of required
        // or important set since the scan stops it; then the simulation is
        // made again: a package that came to depend on this one stops it.
        removable = Precondition{L("uninstall.bundle.precondition.removable", application.packageName), true,
                                 PreconditionCheck::packageRemovable(application.packageName)};
        removedAlone = Precondition{L("uninstall.bundle.precondition.alone", application.packageName), true,
                                    PreconditionCheck::packageRemovedAlone(application.packageName)};
    } else {
        const auto status = source.sandboxStatus || source.applicationStatus
                                ? linuxRunningStatus(application)
                                : LinuxApplicationRemoval::sandboxStatus(application, "/proc", ::geteuid());
        nothingRuns.isSatisfied = status.kind() == RunningStatus::Kind::notRunning;
    }
    const auto command = LinuxApplicationRemoval::command(application, source.runsAsRoot, source.packageRemover);
    if (!command) {
        return keptRow(ids.claim("uninstall.kept.", locationKeyOf(application.entry)), title,
                       L("uninstall.bundle.kept.warning.unknown"), application.entry);
    }
    CleanupItem row;
    row.id = id;
    row.groupID = linuxApplicationGroup;
    row.title = title;
    row.path = application.entry;
    row.dimension = ResourceDimension::disk;
    row.evidence = EvidenceLevel::certain;
    row.risk = RiskTier::on;
    CallTarget removal{RemovalCall(*command), title, std::nullopt, {nothingRuns}};
    if (packageQuiet) {
        removal.preconditions.push_back(*packageQuiet);
    }
    if (removable) {
        removal.preconditions.push_back(*removable);
    }
    if (removedAlone) {
        removal.preconditions.push_back(*removedAlone);
    }
    row.method = RemovalMethod::calls({std::move(removal)});
    row.reversibility = Reversibility::none;
    row.warning = L("uninstall.bundle.warning") + " " + L("uninstall.bundle.call.warning", command->label());
    row.preconditions.push_back(nothingRuns);
    if (packageQuiet) {
        row.preconditions.push_back(*packageQuiet);
    }
    return row;
}

} // namespace duruzivoza

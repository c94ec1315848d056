#include "Modules/Uninstaller/OtherPlatform/BundleUninstallerCleaner.h"

#include "Model/InformingRow.h"
#include "Services/AITools/AIResidueCatalogue.h"
#include "Services/Processes/RunningPrograms.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <stdexcept>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

const std::string notesGroup{UninstallGroup::notes};

} // namespace

BundleUninstallerCleaner::BundleUninstallerCleaner(
    std::vector<fs::path> targets, fs::path homeDirectory, fs::path systemRoot,
    std::optional<std::vector<fs::path>> applicationDirectories, KeychainInventory keychain, bool readsSignatures,
    std::map<std::string, std::vector<std::string>> rememberedIdentifiers, std::vector<fs::path> otherCopies,
    const std::map<std::string, std::string>& environment, Seams seams)
    : targets_(std::move(targets)), home_(std::move(homeDirectory)), systemRoot_(std::move(systemRoot)), rows_(home_),
      catalogue_(home_),
      residueInventory_(home_, std::nullopt, AIResidueCatalogue::claimedPaths(home_, environment), seams.mountTable),
      leftoverInventory_(home_, std::nullopt, seams.mountTable), keychain_(std::move(keychain)),
      applicationDirectories_(applicationDirectories
                                  ? std::move(*applicationDirectories)
                                  : std::vector<fs::path>{systemRoot_ / "Applications", home_ / "Applications"}),
      readsSignatures_(readsSignatures), rememberedIdentifiers_(std::move(rememberedIdentifiers)),
      otherCopies_(std::move(otherCopies)), seams_(std::move(seams)) {
    if ((seams_.bundles.read || seams_.bundles.scan) && !seams_.codeSigning) {
        throw std::invalid_argument("the uninstaller's bundle readers need a code-signing service");
    }
    if (!seams_.runningStatus && seams_.processes) {
        seams_.runningStatus = [programs = RunningPrograms(*seams_.processes)](const fs::path& folder) {
            return programs.status(folder);
        };
    } else if (!seams_.runningStatus) {
        seams_.runningStatus = [](const fs::path&) { return RunningStatus::unknown(); };
    }
}

std::string BundleUninstallerCleaner::title() const { return L("uninstall.module.title"); }

std::vector<std::string> BundleUninstallerCleaner::plannedGroupIDs() const {
    if (targets_.empty()) {
        return {std::string(UninstallGroup::leftovers)};
    }
    return {std::string(UninstallGroup::application), std::string(UninstallGroup::leftovers)};
}

Availability BundleUninstallerCleaner::probe(std::stop_token) const { return Availability::available(); }

ApplicationBundle BundleUninstallerCleaner::withRememberedIdentity(const ApplicationBundle& application,
                                                                   const std::vector<std::string>& remembered) {
    std::vector<std::string> usable;
    for (const auto& identifier : remembered) {
        if (ApplicationBundle::isUsableIdentifier(identifier)) {
            usable.push_back(identifier);
        }
    }
    if (application.bundleID || usable.empty()) {
        return application;
    }
    auto copy = application;
    copy.bundleID = usable.front();
    copy.nestedIDs.assign(usable.begin() + 1, usable.end());
    return copy;
}

ScanResult BundleUninstallerCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    auto report = [&](const ScanProgress& value) {
        if (progress) {
            progress(value);
        }
    };
    LocationMeasurer measurer(DeduplicatingSizer(PrivacyGate(home_)), stopToken, seams_.volumeOf);
    RowIDs ids;

    const auto readBundle = [&](const fs::path& url) {
        if (seams_.bundles.read) {
            return seams_.bundles.read(url, readsSignatures_, *seams_.codeSigning);
        }
        ApplicationBundle bare;
        bare.url = url;
        bare.name = url.filename().replace_extension().string();
        return bare;
    };
    const auto installed = seams_.bundles.scan ? seams_.bundles.scan(
                                                     applicationDirectories_, readsSignatures_,
                                                     [&](const fs::path& url) {
                                                         report(ScanProgress{url.string(), 0});
                                                     },
                                                     *seams_.codeSigning)
                                               : InstalledApplications{};
    std::vector<ApplicationBundle> copies;
    for (const auto& copy : otherCopies_) {
        copies.push_back(readBundle(copy));
    }
    const auto index = installed.including(copies);

    std::vector<CleanupItem> items;
    std::vector<ApplicationBundle> targetBundles;
    for (const auto& target : targets_) {
        if (stopToken.stop_requested()) {
            break;
        }
        auto bundle = index.application(target);
        if (!bundle) {
            bundle = readBundle(target);
        }
        const auto remembered = rememberedIdentifiers_.find(PathIdentity::location(target));
        bundle = withRememberedIdentity(
            *bundle, remembered != rememberedIdentifiers_.end() ? remembered->second : std::vector<std::string>{});
        targetBundles.push_back(*bundle);

        std::set<std::string> earlier;
        for (const auto& item : items) {
            earlier.insert(item.id);
        }
        for (auto& row : targetItems(*bundle, index, items.size(), measurer, ids, progress)) {
            // An id keeps to one place, so a repeated id is a place an
            // earlier target already holds.
            if (earlier.contains(row.id)) {
                continue;
            }
            items.push_back(row.withOwner(target));
        }
    }

    std::set<std::string> claimedKeys = residueInventory_.claimed();
    bool anyLeftover = false;
    if (!stopToken.stop_requested()) {
        const auto leftovers = leftoverInventory_.leftovers(
            index.including(targetBundles),
            [&](const fs::path& url) {
                report(ScanProgress{url.string(), static_cast<std::int64_t>(items.size())});
            },
            claimedKeys);
        for (const auto& leftover : leftovers) {
            if (stopToken.stop_requested()) {
                break;
            }
            anyLeftover = true;
            if (auto item = measurer.item(leftoverLocation(leftover, ids))) {
                items.push_back(std::move(*item));
            }
        }
    }

    items = measurer.correctingSharedBytes(items);
    auto noteRows = notes(targets_.empty(), index, anyLeftover);
    for (auto note : {measurer.externalLinkNote("uninstall.note.external-links", notesGroup),
                      measurer.sharedCloneNote("uninstall.note.shared-clones", notesGroup),
                      measurer.sharedBetweenRowsNote("uninstall.note.shared-rows", notesGroup)}) {
        if (note) {
            noteRows.push_back(std::move(*note));
        }
    }
    items.insert(items.end(), noteRows.begin(), noteRows.end());

    ScanResult result;
    result.items = std::move(items);
    result.unreadablePaths = measurer.unreadablePaths();
    result.unreadableFileCount = measurer.unreadableFileCount();
    return result;
}

std::vector<CleanupItem> BundleUninstallerCleaner::notes(bool noTargets, const InstalledApplications& index,
                                                         bool anyLeftover) const {
    std::vector<CleanupItem> rows;
    if (noTargets) {
        rows.push_back(InformingRow{"uninstall.note.no-target", notesGroup, L("uninstall.note.no_target.title"),
                                    L("uninstall.note.no_target.reason"), L("uninstall.note.no_target.warning")}
                           .item());
    }
    if (!index.refusedDirectories.empty()) {
        rows.push_back(InformingRow{"uninstall.note.incomplete", notesGroup, L("uninstall.note.incomplete.title"),
                                    L("uninstall.note.incomplete.reason"),
                                    L("uninstall.note.incomplete.warning", rows_.pathList(index.refusedDirectories))}
                           .item());
    } else if (!anyLeftover) {
        rows.push_back(InformingRow{"uninstall.note.swept", notesGroup, L("uninstall.note.swept.title"),
                                    L("uninstall.note.swept.reason"), L("uninstall.note.swept.warning")}
                           .item());
    }
    rows.push_back(InformingRow{"uninstall.note.caches", notesGroup, L("uninstall.note.caches.title"),
                                L("uninstall.note.caches.reason"),
                                L("uninstall.note.caches.warning", rows_.pathList(catalogue_.ownedByTheCacheModule()))}
                       .item());
    rows.push_back(InformingRow{"uninstall.note.preferences", notesGroup, L("uninstall.note.preferences.title"),
                                L("uninstall.note.preferences.reason"), L("uninstall.note.preferences.warning")}
                       .item());
    rows.push_back(InformingRow{"uninstall.note.bundle-contents", notesGroup, L("uninstall.note.bundle_contents.title"),
                                L("uninstall.note.bundle_contents.reason"), L("uninstall.note.bundle_contents.warning")}
                       .item());
    return rows;
}

CleanupLocation BundleUninstallerCleaner::leftoverLocation(const LibraryLeftover& leftover, RowIDs& ids) const {
    CleanupLocation location;
    location.id = ids.claim("uninstall.leftover.", InstalledApplications::locationKey(leftover.url));
    location.groupID = std::string(UninstallGroup::leftovers);
    location.title = rows_.display(leftover.url);
    location.url = leftover.url;
    location.sizing = LocationSizing::measured();
    location.evidence = EvidenceLevel::strong;
    location.risk = leftover.makerStillInstalled ? RiskTier::locked : RiskTier::off;
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    location.warning = leftover.makerStillInstalled
                           ? L("uninstall.leftover.warning.maker", leftover.identifier, *leftover.makerStillInstalled)
                           : L("uninstall.leftover.warning", leftover.identifier);
    location.showsWhenMissing = false;
    return location;
}

} // namespace duruzivoza

#include "Modules/AIResidue/AIResidueCleaner.h"

#include "Model/InformingRow.h"
#include "Services/AITools/AIGroup.h"
#include "Services/AITools/FolderListing.h"
#include "Services/AITools/InstalledToolProbe.h"
#include "Support/DirectoryReadability.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// A note: explains, removes nothing.
CleanupItem note(std::string id, std::string title, std::string reason, std::string warning,
                 std::optional<fs::path> path = std::nullopt) {
    auto item = InformingRow{std::move(id), std::string(AIGroup::notes), std::move(title), std::move(reason),
                             std::move(warning)}
                    .item();
    item.path = std::move(path);
    return item;
}

std::string slugOf(const fs::path& path) { return PathIdentity::slug(PathIdentity::canonical(path)); }

// A place in a folder everyone may write to counts only as a real folder of
// the current user: a link or another user's folder there is not ours.
bool isOwnFolder(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid();
}

struct ConfirmedHome {
    fs::path root;
    const AIToolHome* home;
    EvidenceLevel evidence;
};

} // namespace

AIResidueCleaner::AIResidueCleaner(fs::path homeDirectory, const fs::path& systemRoot,
                                   std::map<std::string, std::string> environment,
                                   std::optional<std::vector<fs::path>> applicationDirectories,
                                   std::optional<std::vector<fs::path>> executableDirectories,
                                   fs::path temporaryDirectory, LiveProcessReader liveProcesses, Seams seams)
    : home_(std::move(homeDirectory)), catalogue_(home_, std::move(environment), std::move(temporaryDirectory)),
      applicationDirectories_(applicationDirectories
                                  ? std::move(*applicationDirectories)
                                  : std::vector<fs::path>{systemRoot / "Applications", home_ / "Applications"}),
      executableDirectories_(executableDirectories ? std::move(*executableDirectories)
                                                   : InstalledToolProbe::executableDirectories(home_, systemRoot)),
      liveProcesses_(liveProcesses ? std::move(liveProcesses)
                                   : LiveProcessReader([] { return std::optional<LiveProcesses>(); })),
      seams_(std::move(seams)) {
    if (!seams_.tools) {
        seams_.tools = [catalogue = catalogue_] {
            return ToolList{catalogue.tools(), catalogue.modelStoreLocationCount()};
        };
    }
    if (!seams_.now) {
        seams_.now = [] { return std::chrono::system_clock::now(); };
    }
    auto fileDates = OfferingDates::ofFiles();
    if (!seams_.dates.creationDate) {
        seams_.dates.creationDate = fileDates.creationDate;
    }
    if (!seams_.dates.modificationDate) {
        seams_.dates.modificationDate = fileDates.modificationDate;
    }
    if (!seams_.readability) {
        seams_.readability = [](const fs::path& path) { return DirectoryReadability::denialCode(path); };
    }
    if (!seams_.programFolders) {
        seams_.programFolders = ProgramFolders(ProgramFolders::byDefault(home_));
    }
}

std::string AIResidueCleaner::title() const { return L("ai.module.title"); }

std::vector<std::string> AIResidueCleaner::plannedGroupIDs() const {
    return {std::string(AIGroup::models), std::string(AIGroup::tooling), std::string(AIGroup::records),
            std::string(AIGroup::residue)};
}

Availability AIResidueCleaner::probe(std::stop_token) const { return Availability::available(); }

ScanResult AIResidueCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    InstalledToolProbe probe(applicationDirectories_, executableDirectories_, seams_.bundlesProveAbsence);
    if (seams_.linuxApplications) {
        probe.addApplications(seams_.linuxApplications());
    }
    const auto live = liveProcesses_();
    LocationMeasurer measurer(DeduplicatingSizer(PrivacyGate(home_)), stopToken, seams_.volumeOf);

    std::vector<CleanupItem> items;
    std::vector<CleanupItem> notes;
    std::vector<UnreadablePath> unreadable;
    std::int64_t unreadableCount = 0;
    bool someRuleDecidable = false;
    bool offeredModelWeights = false;

    // A home or folder that cannot be opened becomes a permission note.
    auto readable = [&](const fs::path& path) {
        auto denial = seams_.readability(path);
        if (!denial) {
            return true;
        }
        unreadable.push_back(UnreadablePath{path, std::nullopt, *denial});
        ++unreadableCount;
        items.push_back(note("ai.permission." + slugOf(path),
                             L("ai.permission.title", HomeRelativePath::display(path, home_)),
                             L("ai.permission.reason"), L("ai.permission.warning"), path));
        return false;
    };

    const auto toolList = seams_.tools();
    for (const auto& tool : toolList.tools) {
        if (stopToken.stop_requested()) {
            break;
        }
        const bool isGone = probe.presence(tool.presence) == ToolPresence::absent;
        someRuleDecidable = someRuleDecidable || tool.presence.isDecidable();

        std::vector<ConfirmedHome> confirmed;
        for (const auto& home : tool.homes) {
            auto root = home.url(home_);
            if (home.mustBeOwnFolder ? !isOwnFolder(root) : !somethingExists(root)) {
                continue;
            }
            if (!readable(root)) {
                continue;
            }
            if (home.ownership.kind == HomeOwnership::Kind::pathIsIdentity) {
                confirmed.push_back({root, &home, EvidenceLevel::strong});
                continue;
            }
            const auto& markers = home.ownership.markerNames;
            bool marked = std::any_of(markers.begin(), markers.end(),
                                      [&](const std::string& marker) { return somethingExists(root / marker); });
            if (marked) {
                confirmed.push_back({root, &home, EvidenceLevel::certain});
            } else {
                notes.push_back(note("ai.unconfirmed." + slugOf(root),
                                     L("ai.unconfirmed.title", HomeRelativePath::display(root, home_), tool.name),
                                     L("ai.unconfirmed.reason"), L("ai.unconfirmed.warning"), root));
            }
        }
        if (confirmed.empty()) {
            continue;
        }

        for (auto kind : allCases<AIDirectoryKind>()) {
            std::vector<fs::path> offered;
            auto evidence = EvidenceLevel::certain;
            for (const auto& home : confirmed) {
                for (const auto& directory : home.home->directories) {
                    if (directory.kind != kind) {
                        continue;
                    }
                    auto folder = directory.path.empty() ? home.root : home.root / directory.path;
                    if (!somethingExists(folder)) {
                        continue;
                    }
                    // A folder without rules is offered whole, unopened.
                    if (directory.hasRules() && !readable(folder)) {
                        continue;
                    }
                    auto paths = directory.offered(folder, live, seams_.now(), seams_.dates, stopToken);
                    std::erase_if(paths, [&](const fs::path& path) { return seams_.programFolders->touches(path); });
                    offered.insert(offered.end(), paths.begin(), paths.end());
                    evidence = std::min(evidence, home.evidence);
                }
            }
            if (offered.empty()) {
                continue;
            }
            progress(ScanProgress{offered.front().string(), static_cast<std::int64_t>(items.size())});
            if (kind == AIDirectoryKind::modelWeights) {
                offeredModelWeights = true;
            }

            CleanupLocation location;
            location.id = "ai." + tool.id + "." + std::string(rawValue(kind));
            location.groupID = std::string(isGone ? AIGroup::residue : groupID(kind));
            location.title = duruzivoza::title(kind, tool.name);
            location.url = offered.front();
            location.sizing = LocationSizing::measured();
            location.evidence = evidence;
            location.risk = duruzivoza::risk(kind, isGone);
            if (kind == AIDirectoryKind::record) {
                // Records go to the Trash whatever the preference.
                location.method = RemovalMethod::trash();
                location.reversibility = Reversibility::trash;
            } else {
                location.method = RemovalMethod::byPreference();
                location.reversibility = Reversibility::trash;
            }
            location.warning = duruzivoza::warning(kind, tool.name, isGone);
            location.removalPaths = offered;
            location.showsWhenMissing = false;
            if (auto row = measurer.item(location)) {
                items.push_back(std::move(*row));
            }
        }
    }

    items = measurer.correctingSharedBytes(items);

    bool offersSomething =
        std::any_of(items.begin(), items.end(), [](const CleanupItem& item) { return item.risk != RiskTier::info; });
    if (offersSomething) {
        notes.push_back(
            note("ai.note.scope", L("ai.note.scope.title"), L("ai.note.scope.reason"), L("ai.note.scope.warning")));
    }
    if (!offeredModelWeights) {
        notes.push_back(note("ai.note.models", L("ai.note.models.title"), L("ai.note.models.reason"),
                             L("ai.note.models.warning", toolList.modelStoreLocationCount)));
    }
    if (someRuleDecidable) {
        std::string searched;
        for (const auto& folder : probe.searchedDirectories()) {
            if (!searched.empty()) {
                searched += "  \u00B7  ";
            }
            searched += HomeRelativePath::abbreviated(folder, home_);
        }
        searched = HomeRelativePath::isolated(searched);
        notes.push_back(note("ai.note.residue", L("ai.note.residue.title"), L("ai.note.residue.reason"),
                             probe.isComplete() ? L("ai.note.residue.warning", searched)
                                                : L("ai.note.residue.incomplete", searched)));
    }
    notes.push_back(
        note("ai.note.running", L("ai.note.running.title"), L("ai.note.running.reason"), L("ai.note.running.warning")));

    items.insert(items.end(), notes.begin(), notes.end());
    const std::string notesGroup(AIGroup::notes);
    for (auto measurementNote : {measurer.externalLinkNote("ai.note.external-links", notesGroup),
                                 measurer.sharedCloneNote("ai.note.shared-clones", notesGroup),
                                 measurer.sharedBetweenRowsNote("ai.note.shared-rows", notesGroup)}) {
        if (measurementNote) {
            items.push_back(std::move(*measurementNote));
        }
    }

    unreadable.insert(unreadable.end(), measurer.unreadablePaths().begin(), measurer.unreadablePaths().end());
    unreadableCount += measurer.unreadableFileCount();
    return ScanResult(std::move(items), std::move(unreadable), unreadableCount, {}, {});
}

} // namespace duruzivoza

#include "Measurement/ScanContainment.h"

#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Platform/ProgramFolders.h"
#include "Platform/UserFolders.h"
#include "Support/CleanerLog.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace duruzivoza {

namespace fs = std::filesystem;

ScanContainment::ScanContainment(std::vector<fs::path> searchedFolders, PathContainment::MountTableReader mounts,
                                 std::vector<fs::path> programFolders, Measure measure)
    : programFolders_(std::move(programFolders)), measure_(std::move(measure)) {
    // One reading of the mount table serves every folder.
    const auto table = mounts ? mounts() : std::nullopt;
    const PathContainment::MountTableReader reader = [&table] { return table; };
    searchedFolders.push_back("/");
    for (auto& folder : searchedFolders) {
        if (folder.empty() || !folder.is_absolute()) {
            continue;
        }
        containments_.emplace_back(std::move(folder), reader);
    }
}

bool ScanContainment::actsOnPaths(const CleanupItem& item) {
    switch (item.method.kind()) {
    case RemovalMethod::Kind::trash:
    case RemovalMethod::Kind::permanent:
    case RemovalMethod::Kind::finderTrash:
    case RemovalMethod::Kind::byPreference:
        return item.risk != RiskTier::info;
    default:
        return false;
    }
}

const PathContainment& ScanContainment::containmentFor(const fs::path& path) const {
    const PathContainment* best = nullptr;
    long bestDepth = -1;
    for (const auto& containment : containments_) {
        const auto& folder = containment.searchedFolder();
        const long depth = std::distance(folder.begin(), folder.end());
        if (depth > bestDepth && PathContainment::isStrictlyBelow(path, folder)) {
            best = &containment;
            bestDepth = depth;
        }
    }
    // "/" is always there and holds every full path; a relative path fails
    // the check of any folder.
    return best != nullptr ? *best : containments_.back();
}

bool ScanContainment::holdsLink(const fs::path& folder) const {
    // The folder's own searched folder holds it strictly ("/" holds the home
    // folder itself).
    return containmentFor(folder).check(folder) == PathContainment::Verdict::inside;
}

std::optional<fs::path> ScanContainment::keptCopyChanged(const CleanupItem& item) const {
    for (const auto& precondition : item.preconditions) {
        const auto* same = std::get_if<PreconditionCheck::SameContentAs>(&precondition.check.value());
        if (same != nullptr && same->identity &&
            !containmentFor(same->url).recordsHere(same->url, same->identity->canonicalParent)) {
            return same->url;
        }
    }
    return std::nullopt;
}

std::vector<ScanContainment::PassedOver> ScanContainment::apply(ScanResult& result) const {
    std::vector<PassedOver> passedOver;
    std::vector<CleanupItem> kept;
    kept.reserve(result.items.size());
    for (auto& item : result.items) {
        if (!actsOnPaths(item)) {
            kept.push_back(std::move(item));
            continue;
        }
        // The copy a duplicate leaves in its place is read right before the
        // others go: it must still be the file the scan recorded there.
        if (const auto keptCopy = keptCopyChanged(item)) {
            passedOver.push_back({item.id, *keptCopy, PathContainment::Verdict::changed});
            continue;
        }
        // A row of several places (the children of a folder) keeps those
        // that are inside; a row whose places all lead out goes.
        std::vector<std::filesystem::path> inside;
        const auto places = item.effectiveRemovalPaths();
        const ScanIdentity::Lookup recorded(item.scanIdentities);
        for (const auto& path : places) {
            auto verdict = programFolders_.touches(path) ? PathContainment::Verdict::programFolder
                                                         : containmentFor(path).check(path);
            // A place gone since it was found is left to the removal, which
            // skips what is no longer there. A link that is itself what the
            // row removes counts by the folder holding it.
            const bool removesLink = item.removesLinkItself || item.removesLinksAsEntries;
            const bool contained =
                verdict == PathContainment::Verdict::inside || verdict == PathContainment::Verdict::missing ||
                (verdict == PathContainment::Verdict::placeIsLink && removesLink && holdsLink(path.parent_path()));
            // The entry the module recorded is the one the removal acts on:
            // it must be this place's, found where the place lies now.
            if (const auto* identity = recorded.find(path);
                contained && identity && !containmentFor(path).recordsHere(path, identity->canonicalParent)) {
                verdict = PathContainment::Verdict::changed;
            }
            if (contained && verdict != PathContainment::Verdict::changed) {
                inside.push_back(path);
            } else {
                passedOver.push_back({item.id, path, verdict});
            }
        }
        if (inside.empty()) {
            continue;
        }
        if (!item.removalPaths.empty()) {
            if (inside.size() != places.size()) {
                // The row claims only what the places it keeps hold: never
                // more than before, never the bytes of a place it lost.
                const Figures held = measure_(inside);
                item.logicalBytes = std::min(item.logicalBytes, held.logicalBytes);
                if (item.reclaimableBytes) {
                    item.reclaimableBytes = std::min(*item.reclaimableBytes, held.allocatedBytes);
                }
                item.isPartialMeasurement = item.isPartialMeasurement || held.isPartial;
            }
            item.removalPaths = std::move(inside);
        } else if (inside.size() != 1) {
            continue;
        }
        const ScanIdentity::Lookup found(item.scanIdentities);
        for (const auto& path : item.effectiveRemovalPaths()) {
            if (found.find(path) != nullptr) {
                continue;
            }
            if (auto identity = ScanIdentityProbe::examine(path)) {
                item.scanIdentities.push_back(std::move(*identity));
            }
        }
        kept.push_back(std::move(item));
    }
    result.items = std::move(kept);
    for (const auto& passed : passedOver) {
        CleanerLog::measurement().info("passed over %{private}s: %{public}s",
                                       {passed.path.native(), PathContainment::name(passed.verdict)});
    }
    return passedOver;
}

ScanContainment::Measure ScanContainment::measuring(const fs::path& home) {
    return [gate = PrivacyGate(home)](const std::vector<fs::path>& places) {
        DeduplicatingSizer sizer(gate);
        const auto start = sizer.mark();
        for (const auto& place : places) {
            sizer.addRecursively(place);
        }
        const auto section = sizer.section(start);
        return Figures{section.logicalBytes, section.allocatedBytes, section.isPartial()};
    };
}

std::vector<fs::path> ScanContainment::liveSearchedFolders(const fs::path& systemRoot) {
    const fs::path home = UserFolders::home();
    std::vector<fs::path> folders{home,
                                  UserFolders::dataHome(),
                                  UserFolders::stateHome(),
                                  UserFolders::cacheHome(),
                                  UserFolders::configHome(),
                                  UserFolders::temporary(),
                                  fs::path("/tmp"),
                                  systemRoot};
    // The user's own folders (Downloads and the rest) are searched in their
    // own right, wherever "user-dirs.dirs" puts them.
    const std::pair<const char*, const char*> userFolders[] = {
        {"DOWNLOAD", "Downloads"}, {"DOCUMENTS", "Documents"}, {"DESKTOP", "Desktop"},
        {"PICTURES", "Pictures"},  {"MUSIC", "Music"},         {"VIDEOS", "Videos"},
    };
    for (const auto& [key, englishName] : userFolders) {
        folders.push_back(UserFolders::userDirectory(home, key, englishName));
    }
    return folders;
}

} // namespace duruzivoza

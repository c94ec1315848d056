// The rows of this system's cache folder (~/.cache): each child is a row of
// its own, with what is in use or handled elsewhere named instead of
// offered.
#include "Measurement/PathSpellings.h"
#include "Modules/Cache/CacheChildRows.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Modules/Cache/NewestModification.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <algorithm>
#include <unordered_set>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// The row ids of a child: "cache.xdg." and the slug of its path key, so two
// cache folders holding a child of one name give two ids.
void renamed(std::vector<CleanupLocation>& rows, const std::string& from, const std::string& to) {
    for (auto& row : rows) {
        if (row.id.starts_with(from)) {
            row.id = to + row.id.substr(from.size());
        }
    }
}

// A program's cache is fetched or rebuilt again; a browser test runner's
// engines are downloaded again.
std::string childWarning(const std::string& name) {
    return CacheChildRows::isVersionedFamily(name) ? L("cache.child.refetched.warning")
                                                   : L("cache.child.unknown.warning");
}

} // namespace

std::vector<CleanupLocation> CacheCleaner::cacheFolderChildLocations(const Claims& claims, std::stop_token stop) const {
    std::vector<CleanupLocation> rows;
    std::unordered_set<std::string> seenFolders;
    std::optional<HeldOpenPlaces> held;
    std::vector<std::pair<std::string, std::string>> handled;
    for (const auto& place : seams_.handledElsewhere) {
        handled.emplace_back(PathIdentity::canonical(place.place), place.handler);
    }
    const std::string group(CacheGroup::systemCaches);
    for (const auto& folder : seams_.cacheChildFolders) {
        // Two spellings of one folder give its rows once.
        if (!seenFolders.insert(PathIdentity::canonical(folder)).second) {
            continue;
        }
        for (const auto& child : CacheRows::listing(folder, true)) {
            if (stop.stop_requested()) {
                return rows;
            }
            if (claims.excludes(child)) {
                continue;
            }
            const std::string name = child.filename().native();
            const std::string key = PathIdentity::canonical(child);
            const std::string id = "cache.xdg." + PathIdentity::slug(key);

            // Another part of the program cleans it: named, not offered.
            const auto handler = std::find_if(handled.begin(), handled.end(),
                                              [&](const auto& place) { return PathText::liesIn(place.first, key); });
            if (handler != handled.end()) {
                auto note = CacheRows::note(id, name, L("cache.xdg.elsewhere.reason", handler->second),
                                            L("cache.xdg.elsewhere.warning"));
                note.groupID = group;
                note.url = child;
                rows.push_back(std::move(note));
                continue;
            }

            // In use: a running program holds something in it open, or it
            // holds a socket, FIFO or device some program talks through.
            if (!held) {
                held = seams_.heldOpenPlaces();
            }
            std::optional<std::string> warning;
            if (auto holder = held->holderOf(key)) {
                warning = holder->empty() ? L("cache.xdg.live.warning") : L("cache.xdg.in_use.warning", *holder);
            } else if (NewestModification::of(child, NewestModification::Date::max(), stop).holdsSpecialFile) {
                warning = L("cache.xdg.live.warning");
            }
            if (warning) {
                auto location = byPreference();
                location.id = id;
                location.groupID = group;
                location.title = name;
                location.url = child;
                location.sizing = LocationSizing::notSized();
                location.evidence = EvidenceLevel::strong;
                location.risk = RiskTier::locked;
                location.warning = std::move(warning);
                location.preconditions = {
                    Precondition{L("cache.xdg.in_use.precondition"), false, PreconditionCheck::statedAtScanTime()}};
                rows.push_back(std::move(location));
                continue;
            }

            std::vector<CleanupLocation> found;
            if (CacheChildRows::isVersionedFamily(name)) {
                found = CacheChildRows::versionedFamily(child, childWarning);
            } else {
                found.push_back(CacheChildRows::child(child, {}, childWarning));
            }
            renamed(found, "cache.caches." + PathIdentity::slug(name), id);
            rows.insert(rows.end(), found.begin(), found.end());
        }
    }
    return rows;
}

} // namespace duruzivoza

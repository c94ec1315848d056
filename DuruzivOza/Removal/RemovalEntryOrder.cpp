/*
 * Builds a dependency graph from the paths that entries remove and the paths their checks watch,
 * then sorts it topologically. Both sides go through PathText::standardized, because they are
 * matched as plain strings. Each edge is held twice: `before` gives the number of entries still to
 * wait for, `after` tells which ones to release once an entry is taken. Every index appears
 * exactly once in the result, even when entries wait in a circle.
 */
#include "Removal/RemovalEntryOrder.h"

#include "Measurement/PathSpellings.h"

#include <set>
#include <unordered_map>

namespace duruzivoza::RemovalEntryOrder {

std::optional<std::string> watchedPath(const Precondition& precondition) {
    const auto& value = precondition.check.value();
    if (const auto* file = std::get_if<PreconditionCheck::FileUnchanged>(&value)) {
        return PathText::standardized(file->url);
    }
    if (const auto* content = std::get_if<PreconditionCheck::ContentUnchanged>(&value)) {
        return PathText::standardized(content->url);
    }
    if (const auto* same = std::get_if<PreconditionCheck::SameContentAs>(&value)) {
        return PathText::standardized(same->url);
    }
    return std::nullopt;
}

std::vector<std::string> watchedPaths(const PlannedRemoval& entry) {
    std::vector<std::string> watched;
    for (const auto& precondition : entry.preconditions) {
        if (auto path = watchedPath(precondition)) {
            watched.push_back(std::move(*path));
        }
    }
    return watched;
}

std::vector<std::size_t> order(const std::vector<PlannedRemoval>& entries) {
    const std::size_t count = entries.size();
    // Which entries remove each path.
    std::unordered_map<std::string, std::vector<std::size_t>> removers;
    for (std::size_t e = 0; e < count; ++e) {
        for (const auto& path : entries[e].paths) {
            removers[PathText::standardized(path)].push_back(e);
        }
    }
    // before[a]: the entries that must act before entry a.
    std::vector<std::set<std::size_t>> before(count);
    std::vector<std::vector<std::size_t>> after(count);
    for (std::size_t a = 0; a < count; ++a) {
        for (const auto& watched : watchedPaths(entries[a])) {
            // The path itself and every folder above it.
            std::string place = watched;
            // For "/a/b/c" this looks up "/a/b/c", "/a/b", "/a" and "/"; a relative path ends at
            // its first component.
            while (!place.empty()) {
                if (auto found = removers.find(place); found != removers.end()) {
                    for (std::size_t b : found->second) {
                        // An entry may remove what it watches itself, so it never waits for
                        // itself. A pair found through several paths counts once, keeping
                        // `waiting` equal to the releases to come.
                        if (b != a && before[a].insert(b).second) {
                            after[b].push_back(a);
                        }
                    }
                }
                if (place == "/") {
                    break;
                }
                const auto slash = place.rfind('/');
                if (slash == std::string::npos) {
                    break;
                }
                place = slash == 0 ? "/" : place.substr(0, slash);
            }
        }
    }
    // Earliest ready entry first; a ring is broken at its earliest entry.
    std::vector<std::size_t> waiting(count);
    std::set<std::size_t> ready;
    std::set<std::size_t> left;
    for (std::size_t e = 0; e < count; ++e) {
        waiting[e] = before[e].size();
        left.insert(e);
        if (waiting[e] == 0) {
            ready.insert(e);
        }
    }
    std::vector<std::size_t> result;
    result.reserve(count);
    while (!left.empty()) {
        // With nothing ready, the lowest index left is taken although its waits are unmet, so the
        // loop always advances.
        std::size_t next = ready.empty() ? *left.begin() : *ready.begin();
        ready.erase(next);
        left.erase(next);
        result.push_back(next);
        for (std::size_t later : after[next]) {
            // An entry taken early still has a count above zero; without the `left` test a later
            // release could make it ready again and list it twice.
            if (left.contains(later) && waiting[later] > 0 && --waiting[later] == 0) {
                ready.insert(later);
            }
        }
    }
    return result;
}

} // namespace duruzivoza::RemovalEntryOrder

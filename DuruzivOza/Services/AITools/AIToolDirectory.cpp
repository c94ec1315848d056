#include "Services/AITools/AIToolDirectory.h"

#include "Services/AITools/FolderListing.h"
#include "Services/AITools/LiveProcesses.h"
#include "Support/CleanerLog.h"

#include <sys/stat.h>

#include <cstdint>
#include <utility>

namespace duruzivoza {
namespace {

using Clock = std::chrono::system_clock;
using Path = std::filesystem::path;
using Pattern = std::vector<std::string>;

// The live-session margin: what was created less than a minute before the
// oldest live session started stays.
constexpr std::chrono::seconds liveSessionMargin{60};

struct Rules {
    const OfferingDates& dates;
    std::stop_token stop;
};

Clock::time_point modifiedAt(const Rules& rules, const Path& path) {
    // An unreadable date never makes a session look recent.
    return rules.dates.modificationDate(path).value_or(Clock::time_point::min());
}

// Nothing below `folder` (links not followed, each folder visited once)
// changed after the cutoff. A walk that is stopped is not settled.
bool nothingChangedBelow(const Rules& rules, const Path& folder, Clock::time_point cutoff,
                         std::vector<std::pair<std::uint64_t, std::uint64_t>>& ancestors) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return true;
    }
    std::pair<std::uint64_t, std::uint64_t> identity{status.st_dev, status.st_ino};
    for (const auto& ancestor : ancestors) {
        if (ancestor == identity) {
            return true;
        }
    }
    ancestors.push_back(identity);
    for (const auto& entry : FolderListing::of(folder, true, false).entries) {
        if (rules.stop.stop_requested() || modifiedAt(rules, entry) > cutoff ||
            !nothingChangedBelow(rules, entry, cutoff, ancestors)) {
            ancestors.pop_back();
            return false;
        }
    }
    ancestors.pop_back();
    return true;
}

bool isSettled(const Rules& rules, const Path& session, Clock::time_point cutoff) {
    if (modifiedAt(rules, session) > cutoff) {
        return false;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ancestors;
    return nothingChangedBelow(rules, session, cutoff, ancestors);
}

// `isTop`: `url` is the rule's own folder, which may be reached through a
// link; below it no link is followed.
void settledSessions(const Rules& rules, const Path& url, int depth, Clock::time_point cutoff,
                     const SessionOffer& offer, std::vector<Path>& result, bool isTop) {
    if (rules.stop.stop_requested()) {
        return;
    }
    if (depth < 1) {
        if (offer.names(url.filename().native()) && isSettled(rules, url, cutoff)) {
            result.push_back(url);
        }
        return;
    }
    for (const auto& entry : FolderListing::of(url, true, isTop).entries) {
        settledSessions(rules, entry, depth - 1, cutoff, offer, result, false);
    }
}

std::vector<Path> createdBefore(const Rules& rules, const Path& directory, Clock::time_point cutoff) {
    auto listing = FolderListing::of(directory);
    if (!listing.succeeded()) {
        CleanerLog::measurement().error("could not list %{public}s: %{public}s",
                                        {directory, listing.errorDescription()});
        return {};
    }
    std::vector<Path> result;
    for (const auto& entry : listing.entries) {
        // An unreadable creation date never makes an entry look old.
        auto created = rules.dates.creationDate(entry);
        if (created && *created < cutoff) {
            result.push_back(entry);
        }
    }
    return result;
}

// What may go from `url` when the patterns name sub-paths that must stay. A
// folder with nothing protected inside comes back whole; a folder that cannot
// be listed is kept, since whatever it holds may be protected (a file has no
// entries and comes back whole, and so does a link below the rule's folder,
// which is never followed).
std::vector<Path> unprotected(const Rules& rules, const Path& url, const std::vector<Pattern>& patterns, bool isTop) {
    if (patterns.empty()) {
        return {url};
    }
    auto listing = FolderListing::of(url, true, isTop);
    if (!listing.succeeded() && isRealFolder(url)) {
        return {};
    }
    std::vector<Path> result;
    bool kept = false;
    for (const auto& entry : listing.entries) {
        if (rules.stop.stop_requested()) {
            return {};
        }
        const std::string name = entry.filename().native();
        std::vector<Pattern> shortened;
        bool entryProtected = false;
        for (const auto& pattern : patterns) {
            if (pattern.front() != name && pattern.front() != "*") {
                continue;
            }
            if (pattern.size() == 1) {
                entryProtected = true;
            } else {
                shortened.emplace_back(pattern.begin() + 1, pattern.end());
            }
        }
        if (entryProtected) {
            kept = true;
            continue;
        }
        auto answer = unprotected(rules, entry, shortened, false);
        if (answer != std::vector<Path>{entry}) {
            kept = true;
        }
        result.insert(result.end(), answer.begin(), answer.end());
    }
    if (kept) {
        return result;
    }
    return {url};
}

std::vector<Pattern> patternsOf(const std::vector<std::string>& protecting) {
    std::vector<Pattern> patterns;
    for (const auto& entry : protecting) {
        Pattern components;
        std::size_t start = 0;
        while (start <= entry.size()) {
            auto slash = entry.find('/', start);
            auto end = slash == std::string::npos ? entry.size() : slash;
            if (end > start) {
                components.push_back(entry.substr(start, end - start));
            }
            start = end + 1;
        }
        if (!components.empty()) {
            patterns.push_back(std::move(components));
        }
    }
    return patterns;
}

} // namespace

std::vector<Path> AIToolDirectory::offered(const Path& directory, const std::optional<LiveProcesses>& live,
                                           Clock::time_point now, const OfferingDates& dates,
                                           std::stop_token stop) const {
    Rules rules{dates, stop};
    std::vector<Path> result;
    if (sessions) {
        auto cutoff =
            now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sessions->settledFor));
        settledSessions(rules, directory, sessions->depth, cutoff, *sessions, result, true);
    } else if (versions) {
        if (live) {
            result = versions->unused(directory, *live);
        }
    } else if (readBySessionsOf) {
        if (live) {
            auto oldest = live->oldestSession(*readBySessionsOf);
            result = createdBefore(rules, directory, oldest ? *oldest - liveSessionMargin : now);
        }
    } else {
        result = unprotected(rules, directory, patternsOf(protecting), true);
    }
    if (stop.stop_requested()) {
        return {};
    }
    return result;
}

} // namespace duruzivoza

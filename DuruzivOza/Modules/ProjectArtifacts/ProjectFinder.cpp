#include "Modules/ProjectArtifacts/ProjectFinder.h"

#include "Measurement/DirectoryWalk.h"
#include "Measurement/EntryReader.h"
#include "Measurement/PathSpellings.h"
#include "Modules/ProjectArtifacts/ArtifactRule.h"
#include "Platform/UniqueDescriptor.h"
#include "Support/FileDates.h"
#include "Support/PathIdentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace duruzivoza {
namespace fs = std::filesystem;
namespace {

using Date = ProjectFinder::Date;

Date dateOf(const struct timespec& time) {
    auto sinceEpoch = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(sinceEpoch));
}

void takeNewer(Date& newest, const std::optional<Date>& date) {
    if (date && *date > newest) {
        newest = *date;
    }
}

bool isSkippedInSourceTree(std::string_view name) { return name == ".git" || ArtifactRule::allNames().contains(name); }

// Dates the entries of one project tree; stops itself after the entry limit.
class SourceDating final : public DirectoryWalk::Visitor {
public:
    SourceDating(std::stop_source& stopper, std::size_t limit) : stopper_(stopper), limit_(limit) {}

    bool admits(const DirectoryWalk::Entry& entry) const override { return !isSkippedInSourceTree(entry.name); }

    bool visit(const DirectoryWalk::Entry& entry) override {
        if (++count_ > limit_) {
            overflowed_ = true;
            stopper_.request_stop();
            return false;
        }
        if (isSkippedInSourceTree(entry.name)) {
            return false;
        }
        if (entry.examination && entry.examination->error == 0) {
            takeNewer(newest_, dateOf(entry.examination->status.st_mtim));
        }
        return entry.type == DT_DIR;
    }

    void listingFailed(std::string_view, int) override {}

    bool overflowed() const { return overflowed_; }
    Date newest() const { return newest_; }

private:
    std::stop_source& stopper_;
    std::size_t limit_;
    std::size_t count_ = 0;
    bool overflowed_ = false;
    Date newest_ = ProjectFinder::distantPast();
};

// The newest date of the marker and activity files of a project folder, of
// those whose first component is among the folder's entry names.
Date markerDate(const fs::path& folder, const std::unordered_set<std::string_view>& present) {
    Date newest = ProjectFinder::distantPast();
    for (auto marker : ArtifactRule::allMarkers()) {
        if (present.contains(marker)) {
            takeNewer(newest, FileDates::modificationDate(folder / marker));
        }
    }
    for (auto file : ArtifactRule::activityFiles()) {
        if (present.contains(file.substr(0, file.find('/')))) {
            takeNewer(newest, FileDates::modificationDate(folder / file));
        }
    }
    return newest;
}

struct Queued {
    fs::path url;
    // Resolved and standardized: a root's resolved path, then the parent's
    // with the name appended (the walk never enters a link, so nothing below
    // a root needs resolving again).
    std::string canonical;
    int depth = 0;
    bool isRoot = false;
};

} // namespace

ProjectFinder::ProjectFinder(std::vector<fs::path> roots, const std::vector<fs::path>& excluding)
    : ProjectFinder(std::move(roots), excluding, Limits{}) {}

ProjectFinder::ProjectFinder(std::vector<fs::path> roots, const std::vector<fs::path>& excluding, Limits limits)
    : roots_(std::move(roots)), limits_(limits) {
    for (const auto& url : excluding) {
        excluded_.insert(PathIdentity::canonical(url));
    }
}

std::vector<FoundProject> ProjectFinder::projects(std::stop_token stop) const {
    std::vector<FoundProject> found;
    std::deque<Queued> queue;
    for (const auto& root : roots_) {
        queue.push_back({root, PathIdentity::canonical(root), 0, true});
    }
    std::unordered_set<std::string> visited;
    std::size_t listed = 0;
    while (!queue.empty() && listed < limits_.directories) {
        if (stop.stop_requested()) {
            break;
        }
        Queued next = std::move(queue.front());
        queue.pop_front();
        if (!visited.insert(next.canonical).second || excluded_.contains(next.canonical)) {
            continue;
        }
        auto listing = subdirectoriesAndFiles(next.url, next.isRoot);
        std::unordered_set<std::string_view> names;
        names.reserve(listing.size());
        bool hasMarker = false;
        for (const auto& entry : listing) {
            if (entry.isLink) {
                continue;
            }
            names.insert(entry.name);
            hasMarker = hasMarker || ArtifactRule::allMarkers().contains(entry.name);
        }
        if (hasMarker) {
            if (auto project = ProjectFinder::project(next.url, listing, names, stop, limits_.sourceEntries)) {
                found.push_back(std::move(*project));
            }
        }
        ++listed;
        if (next.depth < maximumDepth) {
            for (const auto& entry : listing) {
                if (!entry.isDirectory || entry.isLink || entry.name.starts_with('.') ||
                    ArtifactRule::allNames().contains(entry.name)) {
                    continue;
                }
                std::string canonical = next.canonical;
                if (canonical.empty() || canonical.back() != '/') {
                    canonical += '/';
                }
                canonical += entry.name;
                queue.push_back({next.url / entry.name, std::move(canonical), next.depth + 1, false});
            }
        }
    }
    return found;
}

std::vector<ProjectFinder::Listed> ProjectFinder::subdirectoriesAndFiles(const fs::path& folder, bool followsLink) {
    int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followsLink ? 0 : O_NOFOLLOW);
    int descriptor = ::open(folder.c_str(), flags);
    if (descriptor < 0) {
        return {};
    }
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        ::close(descriptor);
        return {};
    }
    std::vector<Listed> listing;
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        listing.push_back({std::string(name), type == DT_DIR, type == DT_LNK});
    }
    ::closedir(directory);
    return listing;
}

std::optional<FoundProject> ProjectFinder::project(const fs::path& url, const std::vector<Listed>& listing,
                                                   const std::unordered_set<std::string_view>& names,
                                                   std::stop_token stop, std::size_t entryLimit) {
    std::unordered_map<std::string_view, bool> isDirectory;
    std::unordered_set<std::string_view> present;
    for (const auto& entry : listing) {
        present.insert(entry.name);
        if (!entry.isLink) {
            isDirectory.emplace(entry.name, entry.isDirectory);
        }
    }
    FoundProject project;
    for (const auto& rule : ArtifactRule::all()) {
        auto candidate = isDirectory.find(rule.name);
        if (candidate == isDirectory.end() || !candidate->second) {
            continue;
        }
        bool marked = std::any_of(rule.markers.begin(), rule.markers.end(),
                                  [&](std::string_view marker) { return names.contains(marker); });
        if (!marked) {
            continue;
        }
        fs::path folder = url / rule.name;
        if (rule.mustContain) {
            struct stat status {};
            // Anything at all, reached through links as well.
            if (::stat((folder / *rule.mustContain).c_str(), &status) != 0) {
                continue;
            }
        }
        project.artifacts.push_back(std::move(folder));
    }
    if (project.artifacts.empty()) {
        return std::nullopt;
    }
    project.url = url;
    project.workActivity = workActivity(url, present, stop, entryLimit);
    Date newest = project.workActivity;
    takeNewer(newest, FileDates::modificationDate(url));
    for (const auto& artifact : project.artifacts) {
        takeNewer(newest, FileDates::modificationDate(artifact));
    }
    project.lastActivity = newest;
    return project;
}

Date ProjectFinder::newestSourceChange(const fs::path& folder, std::stop_token stop, std::size_t entryLimit) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return distantPast();
    }
    std::stop_source stopper;
    std::stop_callback forward(stop, [&stopper] { stopper.request_stop(); });
    SourceDating dating(stopper, entryLimit);
    DirectoryWalk walk(EntryReader::live(), stopper.get_token(), DirectoryWalk::Options{.helperThreads = 0});
    auto outcome = walk.walk(
        folder.native(), PathSpellings::of(folder),
        DirectoryWalk::Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
        dating);
    if (dating.overflowed() || outcome == DirectoryWalk::Outcome::stopped) {
        return std::chrono::system_clock::now();
    }
    return dating.newest();
}

Date ProjectFinder::workActivity(const fs::path& folder, std::stop_token stop, std::size_t entryLimit) {
    auto listing = subdirectoriesAndFiles(folder, true);
    std::unordered_set<std::string_view> present;
    for (const auto& entry : listing) {
        present.insert(entry.name);
    }
    return workActivity(folder, present, stop, entryLimit);
}

Date ProjectFinder::workActivity(const fs::path& folder, const std::unordered_set<std::string_view>& present,
                                 std::stop_token stop, std::size_t entryLimit) {
    return std::max(markerDate(folder, present), newestSourceChange(folder, stop, entryLimit));
}

} // namespace duruzivoza

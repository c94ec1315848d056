#include "Modules/ProjectArtifacts/ProjectFinder.h"

#include "Measurement/DirectoryWalk.h"
#include "Measurement/EntryReader.h"
#include "Measurement/PathSpellings.h"
#include "Measurement/WalkerPool.h"
#include "Modules/ProjectArtifacts/ArtifactRule.h"
#include "Platform/UniqueDescriptor.h"
#include "Support/FileDates.h"
#include "Support/PathIdentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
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

} // namespace

ProjectFinder::ProjectFinder(std::vector<fs::path> roots, const std::vector<fs::path>& excluding)
    : ProjectFinder(std::move(roots), excluding, Limits{}) {}

ProjectFinder::ProjectFinder(std::vector<fs::path> roots, const std::vector<fs::path>& excluding, Limits limits)
    : roots_(std::move(roots)), limits_(limits) {
    for (const auto& url : excluding) {
        excluded_.insert(PathIdentity::canonical(url));
    }
}

// Lists the folders of the walk's queue ahead of the walk, on the shared
// walker pool's helpers, in queue order and at most `reach` folders beyond
// the one the walk is at, and recognises the projects among them. The walk
// takes each result in turn, waits for a helper still at it, and does itself
// a folder no helper has begun. Excluded folders are never listed ahead.
class ProjectFinder::Lookahead final : public WalkerPool::Source {
public:
    struct Queued {
        fs::path url;
        // Resolved and standardized: a root's resolved path, then the
        // parent's with the name appended (the walk never enters a link, so
        // nothing below a root needs resolving again).
        std::string canonical;
        int depth = 0;
        bool isRoot = false;
    };

    struct Slot {
        enum class State { waiting, working, done };

        Queued queued;
        bool mayListAhead = false;
        State state = State::waiting;
        std::vector<Listed> listing;
        std::optional<FoundProject> project;
    };

    static constexpr std::size_t reach = 512;
    // Waking a sleeping helper costs about as much as listing a folder, and a
    // helper woken for a single folder goes back to sleep right after it:
    // one is woken for every few folders that come within reach, not for
    // each. Helpers already awake take whatever is there.
    static constexpr std::size_t foldersPerWaking = 8;

    Lookahead(std::stop_token stop, std::size_t entryLimit)
        : stop_(std::move(stop)), entryLimit_(entryLimit), pool_(WalkerPool::shared()) {
        pool_->attach(*this);
    }

    ~Lookahead() override { pool_->detach(*this); }

    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    void push(Queued queued, bool mayListAhead) {
        bool wakes = false;
        {
            std::lock_guard lock(mutex_);
            auto slot = std::make_unique<Slot>();
            slot->queued = std::move(queued);
            slot->mayListAhead = mayListAhead;
            slots_.push_back(std::move(slot));
            // A folder beyond the reach counts once the walk brings it within.
            wakes = mayListAhead && slots_.size() <= taken_ + reach && cameWithinReach();
        }
        if (wakes) {
            pool_->offer(1);
        }
    }

    bool hasNext() {
        std::lock_guard lock(mutex_);
        return taken_ < slots_.size();
    }

    const Queued& next() {
        std::lock_guard lock(mutex_);
        return slots_[taken_]->queued;
    }

    // The next folder's listing and project; `skipped` when the walk passes
    // it over (nothing is then listed for it). While a helper is still at
    // it, the walk takes on a later folder itself rather than sleep.
    Slot& settle(bool skipped) {
        std::unique_lock lock(mutex_);
        Slot& slot = *slots_[taken_];
        if (next_ <= taken_) {
            next_ = taken_ + 1;
            if (!skipped) {
                slot.state = Slot::State::working;
                lock.unlock();
                examine(slot);
                lock.lock();
            }
            slot.state = Slot::State::done;
        }
        while (slot.state != Slot::State::done) {
            if (Slot* later = takeLater()) {
                lock.unlock();
                examine(*later);
                lock.lock();
                later->state = Slot::State::done;
                continue;
            }
            finished_.wait(lock);
        }
        return slot;
    }

    // Lets the settled folder go and moves on.
    void pop() {
        bool wakes = false;
        {
            std::lock_guard lock(mutex_);
            slots_[taken_].reset();
            ++taken_;
            wakes = next_ < slots_.size() && taken_ + reach <= slots_.size() && cameWithinReach();
        }
        if (wakes) {
            pool_->offer(1);
        }
    }

    bool serveOne() override {
        std::unique_lock lock(mutex_);
        Slot* slot = takeLater();
        if (slot == nullptr) {
            return false;
        }
        lock.unlock();
        examine(*slot);
        lock.lock();
        slot->state = Slot::State::done;
        finished_.notify_all();
        return true;
    }

private:
    // With the lock held: one more folder came within the helpers' reach;
    // whether a helper is to be woken for the ones so far.
    bool cameWithinReach() {
        if (++withinReach_ < foldersPerWaking) {
            return false;
        }
        withinReach_ = 0;
        return true;
    }

    // With the lock held: the next folder no one has begun, now being worked
    // on by the caller, if there is one within reach.
    Slot* takeLater() {
        while (next_ < slots_.size() && next_ < taken_ + reach && !slots_[next_]->mayListAhead) {
            slots_[next_]->state = Slot::State::done;
            ++next_;
        }
        if (next_ >= slots_.size() || next_ >= taken_ + reach || stop_.stop_requested()) {
            return nullptr;
        }
        Slot* slot = slots_[next_++].get();
        slot->state = Slot::State::working;
        return slot;
    }

    void examine(Slot& slot) const {
        slot.listing = subdirectoriesAndFiles(slot.queued.url, slot.queued.isRoot);
        std::unordered_set<std::string_view> names;
        names.reserve(slot.listing.size());
        bool hasMarker = false;
        for (const auto& entry : slot.listing) {
            if (entry.isLink) {
                continue;
            }
            names.insert(entry.name);
            hasMarker = hasMarker || ArtifactRule::allMarkers().contains(entry.name);
        }
        if (hasMarker) {
            slot.project = ProjectFinder::project(slot.queued.url, slot.listing, names, stop_, entryLimit_);
        }
    }

    std::stop_token stop_;
    std::size_t entryLimit_;
    std::shared_ptr<WalkerPool> pool_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<std::unique_ptr<Slot>> slots_;
    // The slot the walk is at, and the next one a helper may take.
    std::size_t taken_ = 0;
    std::size_t next_ = 0;
    // Folders that came within reach since a helper was last woken.
    std::size_t withinReach_ = 0;
};

std::vector<FoundProject> ProjectFinder::projects(std::stop_token stop) const {
    std::vector<FoundProject> found;
    Lookahead queue(stop, limits_.sourceEntries);
    for (const auto& root : roots_) {
        auto canonical = PathIdentity::canonical(root);
        bool mayListAhead = !excluded_.contains(canonical);
        queue.push({root, std::move(canonical), 0, true}, mayListAhead);
    }
    std::unordered_set<std::string> visited;
    std::size_t listed = 0;
    while (queue.hasNext() && listed < limits_.directories) {
        if (stop.stop_requested()) {
            break;
        }
        const Lookahead::Queued& next = queue.next();
        bool skipped = !visited.insert(next.canonical).second || excluded_.contains(next.canonical);
        auto& slot = queue.settle(skipped);
        if (skipped) {
            queue.pop();
            continue;
        }
        if (slot.project) {
            found.push_back(std::move(*slot.project));
        }
        ++listed;
        if (next.depth < maximumDepth) {
            for (const auto& entry : slot.listing) {
                if (!entry.isDirectory || entry.isLink || entry.name.starts_with('.') ||
                    ArtifactRule::allNames().contains(entry.name)) {
                    continue;
                }
                std::string canonical = next.canonical;
                if (canonical.empty() || canonical.back() != '/') {
                    canonical += '/';
                }
                canonical += entry.name;
                bool mayListAhead = !excluded_.contains(canonical);
                queue.push({next.url / entry.name, std::move(canonical), next.depth + 1, false}, mayListAhead);
            }
        }
        queue.pop();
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
    DirectoryWalk walk(*EntryReader::shared(), stopper.get_token(), DirectoryWalk::Options{.helperThreads = 0});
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

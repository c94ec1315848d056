#include "Modules/Cache/NewestModification.h"

#include "Measurement/DirectoryWalk.h"
#include "Measurement/EntryReader.h"
#include "Measurement/PathSpellings.h"

#include <sys/stat.h>

#include <cerrno>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

using Date = NewestModification::Date;

Date dateOf(const struct timespec& time) {
    auto sinceEpoch = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(sinceEpoch));
}

bool isSpecial(mode_t mode) { return S_ISSOCK(mode) || S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

class Dating final : public DirectoryWalk::Visitor {
public:
    Dating(NewestModification& reading, Date recentAfter, std::stop_source& stopper, std::size_t limit)
        : reading_(reading), recentAfter_(recentAfter), stopper_(stopper), limit_(limit) {}

    bool admits(const DirectoryWalk::Entry&) const override { return true; }

    bool visit(const DirectoryWalk::Entry& entry) override {
        if (++count_ > limit_) {
            finish(false);
            return false;
        }
        if (entry.examination == nullptr) {
            complete_ = false;
            return false;
        }
        if (entry.examination->error != 0) {
            // An entry that vanished meanwhile changed its folder's date; that is read.
            if (entry.examination->error != ENOENT) {
                complete_ = false;
            }
            return false;
        }
        const auto& status = entry.examination->status;
        take(dateOf(status.st_mtim));
        if (isSpecial(status.st_mode)) {
            reading_.holdsSpecialFile = true;
            finish(complete_);
            return false;
        }
        if (reading_.isRecent(recentAfter_)) {
            finish(complete_);
            return false;
        }
        return S_ISDIR(status.st_mode);
    }

    void listingFailed(std::string_view, int errnoValue) override {
        if (errnoValue != ENOENT) {
            complete_ = false;
        }
    }

    // The walk ends here; `complete` says whether what was read is the whole answer.
    void finish(bool complete) {
        finished_ = true;
        complete_ = complete;
        stopper_.request_stop();
    }

    bool finished() const { return finished_; }
    bool complete() const { return complete_; }

private:
    void take(Date date) {
        if (!reading_.newest || date > *reading_.newest) {
            reading_.newest = date;
        }
    }

    NewestModification& reading_;
    Date recentAfter_;
    std::stop_source& stopper_;
    std::size_t limit_;
    std::size_t count_ = 0;
    bool finished_ = false;
    bool complete_ = true;
};

// The path without trailing separators, so that a link is examined itself.
fs::path withoutTrailingSeparators(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

} // namespace

NewestModification NewestModification::of(const fs::path& entry, Date recentAfter, std::stop_token stop,
                                          std::size_t limit) {
    NewestModification reading;
    const fs::path path = withoutTrailingSeparators(entry);
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0) {
        return reading;
    }
    reading.newest = dateOf(status.st_mtim);
    reading.holdsSpecialFile = isSpecial(status.st_mode);
    reading.isComplete = true;
    if (!S_ISDIR(status.st_mode) || reading.holdsSpecialFile || reading.isRecent(recentAfter)) {
        return reading;
    }

    std::stop_source stopper;
    std::stop_callback forward(stop, [&stopper] { stopper.request_stop(); });
    Dating dating(reading, recentAfter, stopper, limit);
    DirectoryWalk walk(*EntryReader::shared(), stopper.get_token(), DirectoryWalk::Options{.helperThreads = 0});
    auto outcome = walk.walk(
        path.native(), PathSpellings::of(path),
        DirectoryWalk::Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
        dating);
    // Stopped from outside: what was read is not the whole answer.
    bool stoppedEarly = outcome == DirectoryWalk::Outcome::stopped && !dating.finished();
    reading.isComplete = dating.complete() && !stoppedEarly;
    return reading;
}

std::optional<NewestModification::Date> NewestModification::date(const fs::path& entry, Date recentAfter) {
    auto reading = of(entry, recentAfter);
    if (reading.holdsSpecialFile) {
        return std::nullopt;
    }
    if (reading.isRecent(recentAfter)) {
        return reading.newest;
    }
    return reading.isComplete ? reading.newest : std::nullopt;
}

} // namespace duruzivoza

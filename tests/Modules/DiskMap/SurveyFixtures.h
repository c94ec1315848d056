#pragma once

#include "Measurement/MeasurementFakes.h"
#include "Modules/DiskMap/DiskMapSurvey.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace duruzivoza::test {

// A reader that stops a walk at the entry of a chosen name until released.
class HoldingReader : public EntryReader {
public:
    int statAt(int directory, const char* name, struct stat& status) const override {
        std::string_view entry = FailingReader::lastComponent(name);
        {
            std::unique_lock lock(mutex_);
            if (entry.starts_with("f")) {
                ++fileStats_;
            }
            if ((!holdName_.empty() && entry == holdName_) || (holdStat_ > 0 && fileStats_ == holdStat_)) {
                auto generation = generation_;
                isHeld_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return generation_ != generation; });
            }
        }
        if (failures && failures(entry)) {
            return -EIO;
        }
        return EntryReader::statAt(directory, name, status);
    }

    // Holds the walk that examines the entry of this name; releases any walk held now.
    void holdAt(std::string name) {
        std::lock_guard lock(mutex_);
        holdName_ = std::move(name);
        holdStat_ = 0;
        releaseLocked();
    }

    // Holds the walk at the n-th examination of a file whose name starts with
    // "f", counted from now (or, without `restart`, from the last restart);
    // releases any walk held now.
    void holdAtFileStat(int count, bool restart = true) {
        std::lock_guard lock(mutex_);
        holdName_.clear();
        holdStat_ = count;
        if (restart) {
            fileStats_ = 0;
        }
        releaseLocked();
    }

    // Waits (at most a minute) until a walk is held.
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [this] { return isHeld_; });
    }

    void release() {
        std::lock_guard lock(mutex_);
        holdName_.clear();
        holdStat_ = 0;
        releaseLocked();
    }

    std::function<bool(std::string_view)> failures;

private:
    void releaseLocked() {
        isHeld_ = false;
        ++generation_;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string holdName_;
    int holdStat_ = 0;
    mutable int fileStats_ = 0;
    mutable bool isHeld_ = false;
    std::uint64_t generation_ = 0;
};

// Waits (at most a minute) until the condition holds, looking every millisecond.
inline bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline DiskMapWalk surveyWalk(const std::filesystem::path& root, const std::filesystem::path& home,
                              std::shared_ptr<const EntryReader> reader, double interval = 0.4) {
    DiskMapWalk::Parts parts{std::make_shared<FakeCloneProbe>(), std::move(reader),
                             []() -> std::optional<std::string> { return std::nullopt; },
                             [](const std::filesystem::path&) { return false; }};
    return DiskMapWalk(root, false, DiskMapWalk::Limits{8, 24, 192, interval}, home, parts);
}

// Walks to the end and waits for the survey to be idle again.
inline void walkToTheEnd(DiskMapSurvey& survey, DiskMapWalk walk) {
    ASSERT_TRUE(survey.start(std::move(walk)));
    ASSERT_TRUE(eventually([&] { return !survey.walkingRoot(); }));
}

} // namespace duruzivoza::test

#pragma once

#include "Cleaner.h"
#include "Model/ScanIdentity.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace deruzev::test {

// A gate a fake cleaner waits at until the test opens it or the scan is stopped.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // True when opened, false when stopped first.
    bool pass(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        return changed_.wait(lock, stop, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
};

// Lets readers through one at a time: each pass() waits until the test has
// released one more reader than had passed, or until the stop.
class Turnstile {
public:
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++released_;
        }
        changed_.notify_all();
    }
    int arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    bool pass(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        const int turn = arrived_++;
        return changed_.wait(lock, stop, [this, turn] { return released_ > turn; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int arrived_ = 0;
    int released_ = 0;
};

// What the fake cleaners of one test share: which started, how many read at once.
struct Lanes {
    std::mutex mutex;
    std::vector<std::string> started;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> finished{0};

    std::vector<std::string> startedIDs() {
        std::lock_guard lock(mutex);
        return started;
    }
};

struct FakeCleaner final : duruzivoza::Cleaner {
    std::string moduleID;
    duruzivoza::ResourceDimension moduleDimension = duruzivoza::ResourceDimension::disk;
    bool afterScan = false;
    bool joins = true;
    std::shared_ptr<Lanes> lanes;
    std::shared_ptr<Gate> gate;           // none: no waiting
    std::shared_ptr<Turnstile> turnstile; // none: no waiting
    std::function<duruzivoza::Availability()> availability = [] { return duruzivoza::Availability::available(); };
    std::function<duruzivoza::ScanResult(const duruzivoza::ScanProgressHandler&)> result =
        [](const duruzivoza::ScanProgressHandler&) { return duruzivoza::ScanResult{}; };

    std::string id() const override { return moduleID; }
    std::string title() const override { return "Title of " + moduleID; }
    duruzivoza::ResourceDimension dimension() const override { return moduleDimension; }
    bool measuresAfterScan() const override { return afterScan; }
    bool joinsDimensionCleanup() const override { return joins; }

    duruzivoza::Availability probe(std::stop_token stop) const override {
        if (lanes) {
            std::lock_guard lock(lanes->mutex);
            lanes->started.push_back(moduleID);
            const int now = ++lanes->running;
            int most = lanes->mostAtOnce.load();
            while (now > most && !lanes->mostAtOnce.compare_exchange_weak(most, now)) {
            }
        }
        if (gate) {
            gate->pass(stop);
        }
        if (turnstile) {
            turnstile->pass(stop);
        }
        auto answer = availability();
        if (!answer.isAvailable()) {
            finish();
        }
        return answer;
    }

    duruzivoza::ScanResult scan(std::stop_token, const duruzivoza::ScanProgressHandler& progress) const override {
        auto out = result(progress);
        identifyMadeUpPlaces(out);
        finish();
        return out;
    }

    // A row of a made-up place ("/home/user/a", never on disk) carries the
    // identity a module would have recorded, so that it can be planned; a
    // real place is identified by the store as it is found.
    static void identifyMadeUpPlaces(duruzivoza::ScanResult& out) {
        for (auto& row : out.items) {
            for (const auto& path : row.effectiveRemovalPaths()) {
                std::error_code error;
                if (duruzivoza::ScanIdentity::find(row.scanIdentities, path) ||
                    std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
                    continue;
                }
                duruzivoza::ScanIdentity identity;
                identity.path = path;
                identity.kind = duruzivoza::ScanIdentity::Kind::file;
                identity.canonicalParent = path.parent_path();
                row.scanIdentities.push_back(std::move(identity));
            }
        }
    }
    using Cleaner::scan;

private:
    void finish() const {
        if (lanes) {
            --lanes->running;
            ++lanes->finished;
        }
    }
};

inline duruzivoza::CleanupItem item(std::string id, duruzivoza::RiskTier risk, std::int64_t bytes,
                                    duruzivoza::RemovalMethod method = duruzivoza::RemovalMethod::byPreference()) {
    duruzivoza::CleanupItem made;
    made.id = id;
    made.title = id;
    made.path = "/home/user/" + id;
    made.risk = risk;
    made.reclaimableBytes = bytes;
    made.logicalBytes = bytes;
    made.method = std::move(method);
    // What a module would have recorded for the made-up place.
    duruzivoza::ScanResult identified;
    identified.items.push_back(std::move(made));
    FakeCleaner::identifyMadeUpPlaces(identified);
    return std::move(identified.items.front());
}

} // namespace deruzev::test

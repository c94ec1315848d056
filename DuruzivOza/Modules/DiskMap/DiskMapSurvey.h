#pragma once

#include "Modules/DiskMap/DiskMapTree.h"
#include "Modules/DiskMap/DiskMapWalk.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace duruzivoza {

// Runs disk-map walks, one at a time, on a thread of its own at lowered
// processor and I/O priority; keeps the running walk's latest partial tree
// and the finished tree of the last six roots walked. The disk-map module and
// the disk-map screen share one survey.
//
// Every state field is guarded by one lock, held only for short reads and
// writes (a tree copy shares its nodes, so it is cheap), never during a walk.
// Destroying a survey stops its walk and waits for the thread.
class DiskMapSurvey {
public:
    static constexpr std::size_t rememberedTrees = 6;

    DiskMapSurvey() = default;
    ~DiskMapSurvey();
    DiskMapSurvey(const DiskMapSurvey&) = delete;
    DiskMapSurvey& operator=(const DiskMapSurvey&) = delete;

    // The process's survey, made on first use.
    static const std::shared_ptr<DiskMapSurvey>& shared();

    // Starts the walk in the background; false (and nothing changes) while
    // another walk runs.
    bool start(DiskMapWalk walk);
    // Asks the running walk to stop; it returns what it has, which is
    // remembered as that root's tree. Nothing when idle.
    void stop();
    // Stops the running walk and waits for its thread to end (its tree is
    // remembered as after stop()); for quitting. Nothing when idle.
    void stopAndWait();
    // The running walk's partial tree when it walks this root, else the
    // root's remembered tree. Roots are compared by their key (links
    // resolved, then standardized).
    std::optional<DiskMapTree> map(const std::filesystem::path& root) const;
    // The root of the running walk, as its request gave it.
    std::optional<std::filesystem::path> walkingRoot() const;

    // The key roots are compared by.
    static std::string key(const std::filesystem::path& root);

private:
    bool claimTheWalk(const std::filesystem::path& root);
    void publish(const DiskMapTree& tree);
    void finish(DiskMapTree tree);

    mutable std::mutex lock_;
    std::map<std::string, DiskMapTree> measured_;
    std::optional<DiskMapTree> live_;
    std::optional<std::string> liveKey_;
    std::optional<std::filesystem::path> walkingURL_;
    // Last member: destroyed (stopped and joined) before the state above.
    std::jthread walker_;
};

} // namespace duruzivoza

#include "Modules/DiskMap/DiskMapSurvey.h"

#include "Platform/ThreadPriority.h"
#include "Support/PathIdentity.h"

#include <algorithm>

namespace duruzivoza {

DiskMapSurvey::~DiskMapSurvey() {
    if (walker_.joinable()) {
        walker_.request_stop();
        walker_.join();
    }
}

const std::shared_ptr<DiskMapSurvey>& DiskMapSurvey::shared() {
    static const std::shared_ptr<DiskMapSurvey> survey = std::make_shared<DiskMapSurvey>();
    return survey;
}

std::string DiskMapSurvey::key(const std::filesystem::path& root) { return PathIdentity::canonical(root); }

bool DiskMapSurvey::claimTheWalk(const std::filesystem::path& root) {
    std::lock_guard guard(lock_);
    if (walkingURL_) {
        return false;
    }
    walkingURL_ = root;
    live_.reset();
    liveKey_.reset();
    return true;
}

bool DiskMapSurvey::start(DiskMapWalk walk) {
    if (!claimTheWalk(walk.root)) {
        return false;
    }
    std::lock_guard guard(lock_);
    // A previous walk has finished (its finish() let the claim through): its
    // thread only has to return.
    if (walker_.joinable()) {
        walker_.join();
    }
    walker_ = std::jthread([this, walk = std::move(walk)](std::stop_token stop) {
        ThreadPriority::lowerForBackgroundWork();
        auto tree = walk.run(std::move(stop), [this](const DiskMapTree& partial) { publish(partial); });
        finish(std::move(tree));
    });
    return true;
}

void DiskMapSurvey::stop() {
    std::lock_guard guard(lock_);
    if (walkingURL_) {
        walker_.request_stop();
    }
}

void DiskMapSurvey::stopAndWait() {
    std::jthread walker;
    {
        std::lock_guard guard(lock_);
        walker = std::move(walker_);
    }
    // Joined without the lock: the walk takes it to hand over its tree.
    if (walker.joinable()) {
        walker.request_stop();
        walker.join();
    }
}

void DiskMapSurvey::publish(const DiskMapTree& tree) {
    auto treeKey = key(tree.rootURL);
    std::lock_guard guard(lock_);
    live_ = tree;
    liveKey_ = std::move(treeKey);
}

void DiskMapSurvey::finish(DiskMapTree tree) {
    auto treeKey = key(tree.rootURL);
    std::lock_guard guard(lock_);
    live_.reset();
    liveKey_.reset();
    walkingURL_.reset();
    measured_.insert_or_assign(treeKey, std::move(tree));
    if (measured_.size() > rememberedTrees) {
        auto oldest = std::min_element(measured_.begin(), measured_.end(), [](const auto& left, const auto& right) {
            return left.second.measuredAt < right.second.measuredAt;
        });
        measured_.erase(oldest);
    }
}

std::optional<DiskMapTree> DiskMapSurvey::map(const std::filesystem::path& root) const {
    auto asked = key(root);
    std::lock_guard guard(lock_);
    if (live_ && liveKey_ == asked) {
        return live_;
    }
    auto found = measured_.find(asked);
    if (found == measured_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::filesystem::path> DiskMapSurvey::walkingRoot() const {
    std::lock_guard guard(lock_);
    return walkingURL_;
}

} // namespace duruzivoza

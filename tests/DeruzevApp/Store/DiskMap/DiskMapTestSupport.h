#pragma once

#include "Store/DiskMap/DiskMapModel.h"
#include "Support/PathIdentity.h"

#include <QObject>
#include <chrono>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace deruzev::test {

// A survey that walks nothing: the tests put in the trees it keeps, the
// partial tree of a walk and the walk's state.
class FakeSurvey final : public DiskMapModel::Survey {
public:
    std::optional<std::filesystem::path> walking;
    std::optional<duruzivoza::DiskMapTree> live;
    std::map<std::string, duruzivoza::DiskMapTree> kept;
    std::vector<duruzivoza::DiskMapWalk> started;
    int stops = 0;

    void keep(const duruzivoza::DiskMapTree& tree) { kept[key(tree.rootURL)] = tree; }
    // The walk ends with this tree.
    void finish(const duruzivoza::DiskMapTree& tree) {
        walking.reset();
        live.reset();
        keep(tree);
    }

    std::optional<std::filesystem::path> walkingRoot() const override { return walking; }
    std::optional<duruzivoza::DiskMapTree> map(const std::filesystem::path& root) const override {
        if (live && key(live->rootURL) == key(root)) {
            return live;
        }
        if (auto found = kept.find(key(root)); found != kept.end()) {
            return found->second;
        }
        return std::nullopt;
    }
    bool start(duruzivoza::DiskMapWalk walk) override {
        if (walking) {
            return false;
        }
        walking = walk.root;
        started.push_back(std::move(walk));
        return true;
    }
    void stop() override { ++stops; }
    void stopAndWait() override { ++stops; }

private:
    static std::string key(const std::filesystem::path& root) { return duruzivoza::PathIdentity::canonical(root); }
};

inline duruzivoza::DiskMapNode fileNode(const std::filesystem::path& url, std::int64_t bytes) {
    return duruzivoza::DiskMapNode(url, url.filename().string(), bytes, duruzivoza::DiskMapNode::Kind::file(), {}, {},
                                   true);
}

inline duruzivoza::DiskMapNode folderNode(const std::filesystem::path& url,
                                          std::vector<duruzivoza::DiskMapNode> children) {
    auto bytes = std::accumulate(
        children.begin(), children.end(), std::int64_t{0},
        [](std::int64_t sum, const duruzivoza::DiskMapNode& child) { return sum + child.allocatedBytes(); });
    return duruzivoza::DiskMapNode(url, url.filename().string(), bytes, duruzivoza::DiskMapNode::Kind::directory(),
                                   std::move(children), {}, true);
}

// The rest node of a folder stands for `items` entries.
inline duruzivoza::DiskMapNode restNode(const std::filesystem::path& folder, std::int64_t bytes, std::int64_t items) {
    return duruzivoza::DiskMapNode(std::nullopt, folder.string(), bytes, duruzivoza::DiskMapNode::Kind::rest(items), {},
                                   {}, true);
}

// A finished tree of the root node, published `second` seconds after the epoch.
inline duruzivoza::DiskMapTree treeOf(duruzivoza::DiskMapNode root, int second) {
    duruzivoza::DiskMapTree tree;
    tree.rootURL = *root.url();
    tree.root = std::move(root);
    tree.isComplete = true;
    tree.measuredAt = std::chrono::system_clock::time_point(std::chrono::seconds(second));
    return tree;
}

// Counts the model's announcements by field.
class SignalCounter {
public:
    explicit SignalCounter(DiskMapModel& model) {
        watch(model, &DiskMapModel::rootsChanged, "roots");
        watch(model, &DiskMapModel::rootIDChanged, "rootID");
        watch(model, &DiskMapModel::treeChanged, "tree");
        watch(model, &DiskMapModel::isWalkingChanged, "isWalking");
        watch(model, &DiskMapModel::focusChanged, "focus");
        watch(model, &DiskMapModel::selectedIDChanged, "selectedID");
        watch(model, &DiskMapModel::trashedChanged, "trashed");
        watch(model, &DiskMapModel::trashNoteChanged, "trashNote");
        watch(model, &DiskMapModel::isTrashingChanged, "isTrashing");
    }
    ~SignalCounter() {
        for (auto& connection : connections_) {
            QObject::disconnect(connection);
        }
    }
    SignalCounter(const SignalCounter&) = delete;
    SignalCounter& operator=(const SignalCounter&) = delete;

    int count(const std::string& field) const {
        auto found = counts_.find(field);
        return found == counts_.end() ? 0 : found->second;
    }
    int total() const {
        int sum = 0;
        for (const auto& [field, count] : counts_) {
            sum += count;
        }
        return sum;
    }

private:
    void watch(DiskMapModel& model, void (DiskMapModel::*signal)(), std::string field) {
        connections_.push_back(QObject::connect(&model, signal, [this, field] { ++counts_[field]; }));
    }

    std::map<std::string, int> counts_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace deruzev::test

#pragma once

#include "Model/ScanIdentity.h"
#include "Modules/DiskMap/DiskMapOmission.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One entry of a disk-map tree: a folder with the children that stay in the
// tree, a file, a package or folded folder shown as one item, or the rest of
// a folder's entries taken together.
//
// A node is an immutable value. Copies share the node's data (and with it the
// whole subtree), so handing out a tree, or building a new tree that keeps
// most of an older one's subtrees, copies no subtree. Safe to read from any
// number of threads.
class DiskMapNode {
public:
    struct Kind {
        enum class Case { rest, directory, package, folded, file };
        Case kindCase = Case::file;
        // For `rest`: the number of entries the node stands for; 0 otherwise.
        std::int64_t items = 0;

        static Kind rest(std::int64_t items) { return Kind{Case::rest, items}; }
        static Kind directory() { return Kind{Case::directory, 0}; }
        static Kind package() { return Kind{Case::package, 0}; }
        static Kind folded() { return Kind{Case::folded, 0}; }
        static Kind file() { return Kind{Case::file, 0}; }

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    // The entry as the walk examined it: what a removal of the node checks
    // the place against, so that an entry replaced since the walk is never
    // acted on. The parent folder, links resolved, is shared by siblings.
    // An inode number can be handed out again once its file is gone: the
    // birth time (where the file system keeps one) and the status change
    // time tell a new entry from the one the walk saw, as for any row.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        ScanIdentity::Kind kind = ScanIdentity::Kind::other;
        std::shared_ptr<const std::string> canonicalParent;
        // Nanoseconds since the epoch.
        std::optional<std::int64_t> birthTime;
        std::optional<std::int64_t> changeTime;

        friend bool operator==(const Identity& left, const Identity& right) {
            const auto parentText = [](const Identity& identity) {
                return identity.canonicalParent ? *identity.canonicalParent : std::string();
            };
            return left.device == right.device && left.inode == right.inode && left.kind == right.kind &&
                   parentText(left) == parentText(right) && left.birthTime == right.birthTime &&
                   left.changeTime == right.changeTime;
        }
    };

    // A file node of 0 bytes without a place; only useful as a placeholder.
    DiskMapNode();
    DiskMapNode(std::optional<std::filesystem::path> url, std::string name, std::int64_t allocatedBytes, Kind kind,
                std::vector<DiskMapNode> children, std::vector<DiskMapOmission> omissions, bool isComplete,
                std::optional<Identity> identity = std::nullopt);

    // The same with the place given as path text (the walk's own spelling).
    static DiskMapNode atPath(std::string url, std::string name, std::int64_t allocatedBytes, Kind kind,
                              std::vector<DiskMapNode> children, std::vector<DiskMapOmission> omissions,
                              bool isComplete, std::optional<Identity> identity = std::nullopt);

    // Where the entry lives; absent only for a rest node.
    std::optional<std::filesystem::path> url() const;
    bool hasURL() const { return data_->hasURL; }
    // The last path component; "/" for a root at "/"; for a rest node the
    // full path of the folder that holds it.
    const std::string& name() const { return data_->name; }
    // Bytes on disk counted for this entry and everything below it. A
    // folder's own blocks count in its size but in no child's: its children
    // add up to its size less those blocks.
    std::int64_t allocatedBytes() const { return data_->allocatedBytes; }
    const Kind& kind() const { return data_->kind; }
    // Largest first; empty except for directory nodes.
    const std::vector<DiskMapNode>& children() const { return data_->children; }
    // Places in or below the node left out and carried by no child (at most 64).
    const std::vector<DiskMapOmission>& omissions() const { return data_->omissions; }
    // False while the folder was still being walked when the tree was taken.
    bool isComplete() const { return data_->isComplete; }

    // The walk's identity of the entry; absent for a rest node and for a
    // node made without one.
    const std::optional<Identity>& identity() const { return data_->identity; }
    // The identity as a removal checks it (the path is `url`); absent
    // without a place or an identity.
    std::optional<ScanIdentity> scanIdentity() const;

    // The path of `url`, or "rest:" and the name for a rest node.
    std::string id() const;
    // A directory with at least one child: the only kind one can focus on.
    bool isEnterable() const;
    // The first child with the name, if any.
    std::optional<DiskMapNode> child(std::string_view name) const;

    // Whether two nodes are the very same shared value (cheap; equal values
    // made apart are not identical).
    bool isIdentical(const DiskMapNode& other) const { return data_ == other.data_; }

    friend bool operator==(const DiskMapNode& left, const DiskMapNode& right);

private:
    struct Data {
        // Kept as text: a tree holds many nodes and few are ever asked for their place.
        std::string urlText;
        bool hasURL = false;
        std::string name;
        std::int64_t allocatedBytes = 0;
        Kind kind;
        std::vector<DiskMapNode> children;
        std::vector<DiskMapOmission> omissions;
        bool isComplete = true;
        std::optional<Identity> identity;
    };

    explicit DiskMapNode(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

    std::shared_ptr<const Data> data_;
};

} // namespace duruzivoza

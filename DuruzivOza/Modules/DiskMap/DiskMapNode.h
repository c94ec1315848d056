#pragma once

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

    // A file node of 0 bytes without a place; only useful as a placeholder.
    DiskMapNode();
    DiskMapNode(std::optional<std::filesystem::path> url, std::string name, std::int64_t allocatedBytes, Kind kind,
                std::vector<DiskMapNode> children, std::vector<DiskMapOmission> omissions, bool isComplete);

    // The same with the place given as path text (the walk's own spelling).
    static DiskMapNode atPath(std::string url, std::string name, std::int64_t allocatedBytes, Kind kind,
                              std::vector<DiskMapNode> children, std::vector<DiskMapOmission> omissions,
                              bool isComplete);

    // Where the entry lives; absent only for a rest node.
    std::optional<std::filesystem::path> url() const;
    bool hasURL() const { return data_->hasURL; }
    // The last path component; "/" for a root at "/"; for a rest node the
    // full path of the folder that holds it.
    const std::string& name() const { return data_->name; }
    // Bytes on disk counted for this entry and everything below it.
    std::int64_t allocatedBytes() const { return data_->allocatedBytes; }
    const Kind& kind() const { return data_->kind; }
    // Largest first; empty except for directory nodes.
    const std::vector<DiskMapNode>& children() const { return data_->children; }
    // Places in or below the node left out and carried by no child (at most 64).
    const std::vector<DiskMapOmission>& omissions() const { return data_->omissions; }
    // False while the folder was still being walked when the tree was taken.
    bool isComplete() const { return data_->isComplete; }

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
    };

    explicit DiskMapNode(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

    std::shared_ptr<const Data> data_;
};

} // namespace duruzivoza

#pragma once

#include "Modules/DiskMap/DiskMapTree.h"
#include "Modules/DiskMap/DiskMapWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

namespace duruzivoza::test {

// The blocks a folder node's own entry holds, as the file system says now.
inline std::int64_t ownBlocks(const DiskMapNode& node) {
    struct stat status {};
    if (!node.url() || ::lstat(node.url()->c_str(), &status) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// The invariants every tree of a walk keeps (the one about first paths is
// checked by the tests that build hard links and clones). Returns a
// description of the first break, or an empty text.
inline std::string invariantBreak(const DiskMapNode& node, const DiskMapWalk::Limits& limits, bool isFinal,
                                  std::set<std::string>& ids, const std::set<std::string>& openFolders) {
    using Case = DiskMapNode::Kind::Case;
    const auto kind = node.kind().kindCase;
    const std::string where = node.id();
    if (!ids.insert(where).second) {
        return "two nodes share the id " + where;
    }
    if (kind != Case::directory && !node.children().empty()) {
        return "a node that is no directory has children: " + where;
    }
    if (kind == Case::rest && (!node.omissions().empty() || !node.isComplete())) {
        return "a rest node with omissions or incomplete: " + where;
    }
    if ((kind == Case::rest) == node.url().has_value()) {
        return "url present exactly when not a rest node, broken at " + where;
    }
    if (node.omissions().size() > 64) {
        return "more than 64 omissions at " + where;
    }
    for (std::size_t index = 1; index < node.children().size(); ++index) {
        const auto& before = node.children()[index - 1];
        const auto& after = node.children()[index];
        if (before.allocatedBytes() < after.allocatedBytes()) {
            return "children out of order under " + where;
        }
        if (before.kind().kindCase == Case::rest && before.allocatedBytes() == after.allocatedBytes()) {
            return "a rest node before a child of its size under " + where;
        }
    }
    auto rests = std::count_if(node.children().begin(), node.children().end(),
                               [](const DiskMapNode& child) { return child.kind().kindCase == Case::rest; });
    if (rests > 1 || static_cast<std::int64_t>(node.children().size()) - rests > limits.maximumChildren) {
        return "too many children or rest nodes under " + where;
    }
    if (kind == Case::directory && limits.maximumDepth >= 1) {
        // The folder's own blocks are its own, in no child.
        std::int64_t sum = ownBlocks(node);
        for (const auto& child : node.children()) {
            sum += child.allocatedBytes();
        }
        if (sum != node.allocatedBytes()) {
            return "its own blocks and its children add up to " + std::to_string(sum) + ", not " +
                   std::to_string(node.allocatedBytes()) + ", under " + where;
        }
    }
    bool shouldBeOpen = !isFinal && kind != Case::rest && openFolders.contains(where);
    bool isOpenInPartial = !node.isComplete();
    if (isFinal ? false : shouldBeOpen != isOpenInPartial) {
        return "completeness does not follow the open folders at " + where;
    }
    for (const auto& child : node.children()) {
        auto found = invariantBreak(child, limits, isFinal, ids, openFolders);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

// Checks a tree: for a partial or stopped tree, the incomplete nodes must be
// exactly one path from the root down (the folders still open).
inline std::string invariantBreak(const DiskMapTree& tree, const DiskMapWalk::Limits& limits) {
    std::set<std::string> open;
    if (!tree.isComplete) {
        // Follow the single chain of incomplete nodes.
        const DiskMapNode* node = &tree.root;
        while (node != nullptr && !node->isComplete()) {
            open.insert(node->id());
            const DiskMapNode* next = nullptr;
            for (const auto& child : node->children()) {
                if (!child.isComplete()) {
                    if (next != nullptr) {
                        return "two incomplete children under " + node->id();
                    }
                    next = &child;
                }
            }
            node = next;
        }
        if (tree.root.isComplete()) {
            return "the root of an incomplete tree is complete";
        }
    }
    if (tree.isComplete && !tree.root.isComplete()) {
        return "a complete tree with an incomplete root";
    }
    std::set<std::string> ids;
    return invariantBreak(tree.root, limits, tree.isComplete, ids, open);
}

} // namespace duruzivoza::test

#pragma once

#include "Modules/DiskMap/DiskMapNode.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace duruzivoza {

// The result of one disk-map walk: a partial tree handed out while the walk
// runs, or the final tree of a finished or stopped walk. A plain value;
// copying it shares the node data (see DiskMapNode).
struct DiskMapTree {
    DiskMapNode root{};
    // The place the walk was asked to map, unchanged.
    std::filesystem::path rootURL{};
    // The walk ran to its end (also for an unreadable root); false for a
    // partial tree and for a stopped walk.
    bool isComplete = false;
    // In a partial tree: the folder being walked at that moment.
    std::optional<std::filesystem::path> currentURL{};
    std::int64_t filesCounted = 0;
    // Further hard links and further clone-family members: met, not counted again.
    std::int64_t countedOnceFiles = 0;
    std::int64_t datalessFiles = 0;
    // Entries whose measurement failed plus folders whose listing failed.
    std::int64_t unreadableCount = 0;
    // The nodes' omissions, then the entries whose measurement failed.
    std::vector<DiskMapOmission> omissions{};
    std::chrono::system_clock::time_point measuredAt{};

    std::int64_t allocatedBytes() const { return root.allocatedBytes(); }

    struct Resolution {
        DiskMapNode node;
        std::vector<std::string> names;
    };
    // Follows a drill-down path of child names from the root as far as it
    // holds: the deepest node reached and the names that matched.
    Resolution resolving(const std::vector<std::string>& names) const;

    friend bool operator==(const DiskMapTree&, const DiskMapTree&) = default;
};

} // namespace duruzivoza

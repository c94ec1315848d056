#pragma once

#include "Model/CleanupItem.h"
#include "Model/ScanCount.h"
#include "Model/ScanFailure.h"
#include "Model/UnreadablePath.h"

#include <cstdint>
#include <vector>

namespace duruzivoza {

// What a scan yields. Failures travel inside it; a scan never fails as a
// whole.
struct ScanResult {
    // Rows in the module's display order.
    std::vector<CleanupItem> items{};
    // Places that could not be read, in the order met.
    std::vector<UnreadablePath> unreadablePaths{};
    // Files that could not be read while sizing rows (may exceed the number
    // of unreadable paths).
    std::int64_t unreadableFileCount = 0;
    std::vector<ScanFailure> failures{};
    std::vector<ScanCount> counts{};

    ScanResult() = default;
    ScanResult(std::vector<CleanupItem> foundItems, std::vector<UnreadablePath> unreadable,
               std::int64_t unreadableFiles, std::vector<ScanFailure> failedParts, std::vector<ScanCount> namedCounts)
        : items(std::move(foundItems)), unreadablePaths(std::move(unreadable)), unreadableFileCount(unreadableFiles),
          failures(std::move(failedParts)), counts(std::move(namedCounts)) {}
    // No unreadable paths, no failures, no unreadable files.
    ScanResult(std::vector<CleanupItem> foundItems, std::vector<ScanCount> namedCounts)
        : items(std::move(foundItems)), counts(std::move(namedCounts)) {}
};

} // namespace duruzivoza

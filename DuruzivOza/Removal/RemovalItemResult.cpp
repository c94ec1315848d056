#include "Removal/RemovalItemResult.h"

#include "Support/SaturatingSum.h"

#include <algorithm>

namespace duruzivoza {
namespace {

std::int64_t count(const std::vector<RemovalAttempt>& attempts, RemovalOutcome::Kind kind) {
    return static_cast<std::int64_t>(std::count_if(
        attempts.begin(), attempts.end(), [kind](const auto& attempt) { return attempt.outcome.kind() == kind; }));
}

} // namespace

std::int64_t RemovalItemResult::removedCount() const { return count(attempts, RemovalOutcome::Kind::removed); }
std::int64_t RemovalItemResult::skippedCount() const { return count(attempts, RemovalOutcome::Kind::skipped); }
std::int64_t RemovalItemResult::failedCount() const { return count(attempts, RemovalOutcome::Kind::failed); }

std::int64_t RemovalItemResult::recordedBytes() const {
    std::int64_t total = 0;
    for (const auto& attempt : attempts) {
        if (const auto* record = attempt.outcome.record()) {
            total = saturatingAdd(total, record->allocatedBytes);
        }
    }
    return total;
}

std::vector<std::filesystem::path> RemovalItemResult::trashURLs() const {
    std::vector<std::filesystem::path> urls;
    for (const auto& attempt : attempts) {
        if (const auto* record = attempt.outcome.record(); record != nullptr && record->trashedURL) {
            urls.push_back(*record->trashedURL);
        }
    }
    return urls;
}

} // namespace duruzivoza

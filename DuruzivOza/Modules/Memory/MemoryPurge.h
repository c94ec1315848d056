#pragma once

#include "Services/MemoryFigures/MemorySnapshot.h"
#include "Support/EngineError.h"

#include <cstdint>
#include <functional>
#include <string>

namespace duruzivoza {

// What one purge freed: the free memory after it minus the free memory
// before it (zero or negative when other programs took memory meanwhile).
struct PurgeResult {
    std::int64_t freedBytes = 0;
    bool freedAnything() const { return freedBytes > 0; }
    friend bool operator==(const PurgeResult&, const PurgeResult&) = default;
};

// The helper answered with a non-zero status: it did not purge for this
// caller (not authorised here, the authority did not answer, or too soon
// after the last purge), or the purge failed (-1: it could not start;
// otherwise the error number of its write).
class MemoryPurgeError : public EngineError {
public:
    static MemoryPurgeError refused(std::int32_t exitCode) { return MemoryPurgeError(exitCode); }

    std::int32_t exitCode() const { return exitCode_; }
    // Why, in the user's words: "memory.purge.not_authorised" (with what to
    // do), "memory.purge.no_authority", "memory.purge.too_soon", or
    // "memory.purge.refused" with the status of a failed purge.
    std::string description() const override;
    const char* what() const noexcept override { return "memory purge refused"; }

    friend bool operator==(const MemoryPurgeError& a, const MemoryPurgeError& b) { return a.exitCode_ == b.exitCode_; }

private:
    explicit MemoryPurgeError(std::int32_t exitCode) : exitCode_(exitCode) {}
    std::int32_t exitCode_;
};

namespace MemoryPurge {

// One purge measured: reads the figures, has `purge` empty the cache (the
// helper's status), and reads them again. Errors of either operation are
// thrown unchanged; a non-zero status throws MemoryPurgeError::refused and
// the second reading is not taken.
PurgeResult run(const std::function<std::int32_t()>& purge, const std::function<MemorySnapshot()>& readSnapshot);

} // namespace MemoryPurge
} // namespace duruzivoza

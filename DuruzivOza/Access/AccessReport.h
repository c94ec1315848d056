#pragma once

#include "Access/AccessObstacle.h"
#include "Access/CodeSignatureStatus.h"
#include "Access/FullDiskAccessStatus.h"

#include <cstdint>
#include <vector>

namespace duruzivoza {

// Why the paths of the last scan were unreadable, with the application's
// Full Disk Access and code-signature states at the time.
struct AccessReport {
    FullDiskAccessStatus fullDiskAccess = FullDiskAccessStatus::undetermined;
    CodeSignatureStatus codeSignature = CodeSignatureStatus::undetermined;
    std::vector<AccessObstacle> obstacles; // one per distinct item still closed, in scan order
    std::int64_t unreadableFileCount = 0;  // may exceed the paths handed over
    bool isTruncated = false;              // fewer paths were handed over than were counted

    // The empty report the application starts with.
    static const AccessReport& clear();

    bool isEmpty() const { return obstacles.empty(); }
    std::vector<AccessObstacle> obstaclesOf(AccessObstacle::Kind kind) const;
    // Granting Full Disk Access would open something: it is known to be
    // missing and a privacy control closed at least one item.
    bool fullDiskAccessWouldHelp() const;

    bool operator==(const AccessReport&) const = default;
};

} // namespace duruzivoza

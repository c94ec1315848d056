#pragma once

#include "Model/EvidenceLevel.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// One logged removal: a path moved to the Trash (directly or through the file
// manager), a path deleted for good, or a command or container-engine call
// that removed something. Stored in the removal log's day files.
struct RemovalRecord {
    using TimePoint = std::chrono::system_clock::time_point;

    // The method texts a record carries.
    static constexpr std::string_view trashMethod = "trash";
    static constexpr std::string_view trashLocationUnknownMethod = "trash-location-unknown";
    static constexpr std::string_view permanentMethod = "permanent";
    static constexpr std::string_view callMethod = "call";

    // The removed item's path (plain path, no scheme); for a call, its title.
    std::string path;
    std::int64_t logicalBytes = 0;
    // What the removal freed; every total of the log adds this field.
    std::int64_t allocatedBytes = 0;
    // Entries that could not be measured: the sizes are a lower bound.
    std::int64_t unreadableFiles = 0;
    std::int64_t cloneStatusUnknownFiles = 0;
    EvidenceLevel evidence = EvidenceLevel::nameOnly;
    // "trash", "trash-location-unknown", "permanent" or "call".
    std::string method;
    // Where the item now lies in the Trash; only for "trash". A folder's
    // location ends with a slash.
    std::optional<std::filesystem::path> trashedURL;
    // When the removal was recorded, in whole seconds.
    TimePoint timestamp;
    // What the record removed beyond its place, when the removed row said so:
    // `applicationRemoval` for an application's own removal (its bundle, its
    // AppImage or folder, or the call of its package manager). Empty in every
    // other record, and in records written before the log kept it.
    std::string removes;

    static constexpr std::string_view applicationRemoval = "application";

    // Where the removed entry really was, every link above it resolved,
    // when that is not `path` as written (a data folder named through a
    // link); empty otherwise, for calls, and in records written before the
    // log kept it.
    std::string realPath;
    // Where the item really lies in the Trash, every link above it resolved,
    // when that is not `trashedURL` as written; empty otherwise.
    std::string trashedRealPath;

    RemovalRecord() = default;
    // Stores the timestamp rounded down to a whole second (12.999 s becomes
    // 12 s), so a record read back from its file equals the appended one.
    RemovalRecord(std::string path, std::int64_t logicalBytes, std::int64_t allocatedBytes,
                  std::int64_t unreadableFiles, std::int64_t cloneStatusUnknownFiles, EvidenceLevel evidence,
                  std::string method, std::optional<std::filesystem::path> trashedURL, TimePoint timestamp);

    // Not a call, and the path ends with ".app" (case-sensitive).
    bool isApplicationBundle() const;
    // An application went: an application bundle (above), or a record that
    // says it removed an application.
    bool countsAsApplication() const;

    friend bool operator==(const RemovalRecord&, const RemovalRecord&) = default;
};

} // namespace duruzivoza

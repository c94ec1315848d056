#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>

namespace duruzivoza {

// When an entry was last worked on: the newest content-modification date of
// the entry and, for a folder, of everything below it. A folder's own date
// does not move when a file deep inside changes, so a build tree in use would
// otherwise look old.
//
// The walk follows no symbolic link (a link counts with its own date), stops
// at the first date later than `recentAfter` (the entry is in use, nothing
// more needs reading) and at the first socket, FIFO or device, and gives up
// after `entryLimit` entries.
struct NewestModification {
    using Date = std::chrono::system_clock::time_point;

    static constexpr std::size_t entryLimit = 50000;

    // The newest date seen; absent when the entry itself cannot be examined.
    std::optional<Date> newest{};
    // The entry is, or holds, a socket, FIFO or character or block device:
    // some program talks through it.
    bool holdsSpecialFile = false;
    // Everything below was read. False when the walk gave up, was stopped or
    // could not read some folder or entry (an entry that vanished meanwhile
    // does not count). A reading that found a recent date is decisive
    // whether complete or not.
    bool isComplete = false;

    // The newest date is later than `recentAfter`.
    bool isRecent(Date recentAfter) const { return newest && *newest > recentAfter; }

    static NewestModification of(const std::filesystem::path& entry, Date recentAfter, std::stop_token stop = {},
                                 std::size_t limit = entryLimit);

    // The reading the removal-time age check uses: the newest date, or none
    // when it cannot be known (incomplete without a recent date, or a
    // special file inside, which means the entry is in use).
    static std::optional<Date> date(const std::filesystem::path& entry, Date recentAfter);
};

} // namespace duruzivoza

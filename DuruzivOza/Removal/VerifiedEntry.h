#pragma once

#include "Model/ScanIdentity.h"
#include "Platform/FileSystemCalls.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// An entry about to be acted on, reached through its parent folder opened
// without following any link, and found to be the very entry the scan saw.
// Every act (a deletion, a move to the Trash) is made relative to `parent`
// and `name`: no path is resolved again between the check and the act, so a
// folder swapped for a link meanwhile cannot lead the act elsewhere.
struct VerifiedEntry {
    // Returned by `open` when the parent no longer resolves to a folder
    // without links, or the entry in it is not the one identified.
    static constexpr int changed = -ESTALE;

    ScopedDescriptor parent;
    std::string name;
    // The entry and its parent folder, as examined through the descriptor.
    EntryStatus status;
    EntryStatus parentStatus;
    // The path as the plan names it, and the entry's place with every link
    // above it resolved.
    std::filesystem::path path;
    std::filesystem::path canonicalPath;

    explicit VerifiedEntry(const FileSystemCalls& calls) : parent(calls, -1) {}

    // Opens the identity's canonical parent without following any link and
    // examines the entry in it (itself, never a link's target). Answers 0,
    // `changed`, or minus the errno of a failure to open or examine.
    static int open(const FileSystemCalls& calls, const ScanIdentity& identity, VerifiedEntry& entry);

    // Examines the entry in the already open parent again; answers 0 when it
    // is still the entry verified, else `changed` or minus the errno.
    int recheck(const FileSystemCalls& calls);

    // The entry is the top of another mount (another device, or another
    // mount of the same file system: a bind mount).
    bool isMountPoint() const;

    // Where the mount table puts mounts: at the entry's canonical place
    // itself, and strictly below it.
    struct Mounts {
        bool atEntry = false;
        bool below = false;
    };
    // Absent when the mount table cannot be read.
    std::optional<Mounts> mountsInTable(const FileSystemCalls& calls) const;

    // Whether some mount lies strictly below the entry's canonical place,
    // by the mount table; absent when the table cannot be read.
    std::optional<bool> hasMountBelow(const FileSystemCalls& calls) const {
        auto mounts = mountsInTable(calls);
        return mounts ? std::optional<bool>(mounts->below) : std::nullopt;
    }
};

// Whether `entry` lies on another device or mount than `folder`.
bool onAnotherMount(const EntryStatus& entry, const EntryStatus& folder);

} // namespace duruzivoza

#pragma once

#include "Model/ScanIdentity.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The file reads of the broken-preferences search, as a seam: tests replace
// single operations to give a file no modification date or make it
// unreadable. None of them throws.
class PreferenceFiles {
public:
    struct Facts {
        bool isRegularFile = false;
        std::optional<std::chrono::system_clock::time_point> modified;
    };

    virtual ~PreferenceFiles() = default;

    // The names in a folder (not recursive, without "." and ".."), in listing
    // order; empty when the folder cannot be listed.
    virtual std::vector<std::string> names(const std::filesystem::path& folder) const;

    // The entry itself (a symbolic link is not followed); absent when its
    // facts cannot be read.
    virtual std::optional<Facts> facts(const std::filesystem::path& file) const;

    // What the entry at `file` is now (itself, never a link's target), with
    // its parent folder's links resolved; absent when it cannot be examined.
    virtual std::optional<ScanIdentity> identify(const std::filesystem::path& file) const;

    // The whole contents of the very entry identified, opened without
    // blocking and without following a link, and found by its descriptor to
    // be that entry (same device and inode) before a byte is read. Absent
    // when it cannot be read, is not a regular file, is another entry now, or
    // is longer than `contentLimit`.
    virtual std::optional<std::string> contents(const std::filesystem::path& file, const ScanIdentity& expected) const;

    static constexpr std::size_t contentLimit = 16 * 1024 * 1024;

    static std::shared_ptr<const PreferenceFiles> shared();
};

} // namespace duruzivoza

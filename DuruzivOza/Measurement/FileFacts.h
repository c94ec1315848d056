#pragma once

#include <cstdint>

namespace duruzivoza {

// What one `lstat` says about a directory entry, in the terms every measuring
// part uses. A symbolic link is always described as itself.
struct FileFacts {
    // The entry's length (st_size).
    std::int64_t logicalBytes = 0;
    // Blocks held on disk: st_blocks × 512, whatever st_blksize says.
    std::int64_t allocatedBytes = 0;
    // A regular file, neither compressed nor dataless, longer than 0 bytes and
    // holding fewer bytes on disk than its length.
    bool isSparse = false;
    // The file's data lives elsewhere (a cloud placeholder). No Linux file
    // system reports this, so live readings always leave it false.
    bool isDataless = false;
    bool isDirectory = false;
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    // st_dev, kept whole: Linux device numbers do not fit 32 bits.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // st_nlink, held at 65535 when a file system reports more links.
    std::uint16_t linkCount = 0;

    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

} // namespace duruzivoza

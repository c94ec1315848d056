#pragma once

#include "Platform/UniqueDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>

namespace duruzivoza {

// A Unix socket's file held open (an O_PATH descriptor, opened following
// links) for as long as the object lives. Connecting to `connectPath()`
// reaches that very file, whatever is put at its path later: another
// program's socket bound at the same path is never reached through it.
class HeldSocketFile {
public:
    // Opens the file at `path`. Absent on failure, with the error number in
    // `errnoValue` (ENOTSOCK when it is not a socket).
    static std::shared_ptr<const HeldSocketFile> open(const std::string& path, int& errnoValue);

    HeldSocketFile(const HeldSocketFile&) = delete;
    HeldSocketFile& operator=(const HeldSocketFile&) = delete;

    // The path it was opened at.
    const std::string& path() const { return path_; }
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }
    // "/proc/self/fd/<descriptor>", which leads to the held file; the path it
    // was opened at when the process's descriptor folder cannot be reached.
    const std::string& connectPath() const { return connectPath_; }

private:
    HeldSocketFile(std::string path, UniqueDescriptor descriptor, std::uint64_t device, std::uint64_t inode);

    std::string path_;
    UniqueDescriptor descriptor_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::string connectPath_;
};

} // namespace duruzivoza

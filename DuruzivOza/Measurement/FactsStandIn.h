/*
 * Condenses a struct stat into plain facts about one entry, and defines an error that carries a
 * path with its errno and a lookup result that holds either a clone identity or nothing.
 */
#pragma once
// Temporary: the file facts and clone identity readers are being written
// elsewhere; this mirrors their shape until they arrive.

#include "Support/EngineError.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace duruzivoza {

struct FileFacts {
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    bool isSparse = false;
    bool isDataless = false;
    bool isDirectory = false;
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t linkCount = 0;
};

namespace FileMeasurement {
inline FileFacts facts(const struct stat& status) {
    FileFacts facts;
    facts.logicalBytes = status.st_size;
    // st_blocks counts units of 512 bytes whatever st_blksize says: 8 blocks are 4096 bytes.
    facts.allocatedBytes = static_cast<std::int64_t>(status.st_blocks) * 512;
    facts.isDirectory = S_ISDIR(status.st_mode);
    facts.isRegularFile = S_ISREG(status.st_mode);
    facts.isSymbolicLink = S_ISLNK(status.st_mode);
    // A 1000000-byte file with 8 blocks is sparse, since 4096 is less; a 100-byte file with 8
    // blocks is not. Folders and links never count.
    facts.isSparse = facts.isRegularFile && facts.logicalBytes > 0 && facts.allocatedBytes < facts.logicalBytes;
    facts.device = status.st_dev;
    facts.inode = status.st_ino;
    facts.linkCount = status.st_nlink;
    return facts;
}
} // namespace FileMeasurement

class FileMeasurementError : public EngineError {
public:
    FileMeasurementError(std::string path, int errnoValue) : path_(std::move(path)), errno_(errnoValue) {}
    std::string description() const override { return "stat failed: " + path_ + " " + std::to_string(errno_); }
    // A fixed literal, so nothing is allocated under noexcept; the path and errno are found only
    // in description().
    const char* what() const noexcept override { return "FileMeasurementError.statFailed"; }
    int errnoValue() const { return errno_; }

private:
    std::string path_;
    int errno_;
};

struct CloneIdentity {
    std::uint64_t id = 0;
    std::uint32_t referenceCount = 0;
    std::int64_t privateBytes = 0;
};

struct CloneLookup {
    // The empty alternative comes first, so a default-constructed lookup is the unknown one.
    std::variant<std::monostate, CloneIdentity> value;
    static CloneLookup unknown() { return {}; }
    static CloneLookup identified(CloneIdentity identity) { return CloneLookup{identity}; }
    // Null when unknown; otherwise it points into this lookup and must not outlive it.
    const CloneIdentity* identity() const { return std::get_if<CloneIdentity>(&value); }
};

} // namespace duruzivoza

#include "Measurement/FileMeasurement.h"

#include "Measurement/FileMeasurementError.h"
#include "Platform/FileAttributes.h"

#include <cerrno>
#include <limits>

namespace duruzivoza::FileMeasurement {
namespace {

constexpr std::uint32_t sparseExcludingFlags = compressedFlag | datalessFlag;

std::int64_t allocatedBytesOf(const struct stat& record) {
    // st_blocks counts 512-byte units on Linux whatever the file system's block size.
    constexpr std::int64_t unit = 512;
    auto blocks = static_cast<std::int64_t>(record.st_blocks);
    if (blocks <= 0) {
        return 0;
    }
    if (blocks > std::numeric_limits<std::int64_t>::max() / unit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return blocks * unit;
}

} // namespace

FileFacts facts(const struct stat& record, std::uint32_t flags) {
    FileFacts facts;
    facts.logicalBytes = static_cast<std::int64_t>(record.st_size);
    facts.allocatedBytes = allocatedBytesOf(record);
    auto type = record.st_mode & S_IFMT;
    facts.isRegularFile = type == S_IFREG;
    facts.isDirectory = type == S_IFDIR;
    facts.isSymbolicLink = type == S_IFLNK;
    facts.isDataless = (flags & datalessFlag) != 0;
    facts.isSparse = facts.isRegularFile && (flags & sparseExcludingFlags) == 0 && facts.logicalBytes > 0 &&
                     facts.allocatedBytes < facts.logicalBytes;
    facts.device = static_cast<std::uint64_t>(record.st_dev);
    facts.inode = static_cast<std::uint64_t>(record.st_ino);
    constexpr auto mostLinks = std::numeric_limits<std::uint16_t>::max();
    facts.linkCount = record.st_nlink > mostLinks ? mostLinks : static_cast<std::uint16_t>(record.st_nlink);
    return facts;
}

FileFacts facts(const std::filesystem::path& path) {
    struct stat record {};
    if (::lstat(path.c_str(), &record) != 0) {
        int error = errno;
        throw FileMeasurementError::statFailed(path.native(), error);
    }
    FileFacts result = facts(record);
    if (result.isSparse && FileAttributes::isCompressed(path, record)) {
        // A compressed file holds fewer blocks than its length without any hole.
        result = facts(record, compressedFlag);
    }
    return result;
}

} // namespace duruzivoza::FileMeasurement

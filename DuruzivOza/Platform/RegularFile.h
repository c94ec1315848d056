#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza::RegularFile {

// What to do with a file longer than the limit.
enum class Oversize {
    fail,     // answer nothing (a string table, a configuration file)
    truncate, // keep the first maxBytes (kernel files that may be long)
};

struct ReadOptions {
    std::size_t maxBytes = 16 * 1024 * 1024;
    Oversize oversize = Oversize::fail;
    // Refuse a symbolic link at the last component instead of following it.
    bool followsLink = true;
};

// The whole contents of a small regular file, opened without blocking (a FIFO
// or device never blocks the read) and read to its end, so the kernel's
// pseudo files, which report a size of 0, read in full too. Absent when it is
// missing, not a regular file, cannot be read, or is longer than the limit
// and the options say to fail.
std::optional<std::string> read(const std::filesystem::path& file, const ReadOptions& options = {});

// The same reading, telling why it failed: the contents, or the error number
// behind the failure (`posixCode`): the number of the failed open, fstat or
// read call; EISDIR for a folder; EFBIG for a file over the limit when the
// options say to fail. A FIFO, socket or device is refused without a number:
// nothing failed, it is just no file to read.
struct Reading {
    std::optional<std::string> contents;
    std::optional<int> posixCode;
};
Reading readTellingError(const std::filesystem::path& file, const ReadOptions& options = {});

} // namespace duruzivoza::RegularFile

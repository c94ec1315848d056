#pragma once

#include "Platform/UniqueDescriptor.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The files of a procfs folder, read the cheap way a pass over the whole
// table needs: the folder is opened once, each per-process file is opened
// relative to it, read with a single pread into one buffer that every read
// reuses, and closed. Nothing is allocated per file. A view handed out stays
// valid until the next read. Not for use from several threads at once.
class ProcessFiles {
public:
    // Room for the files read per process (stat, status's head, statm,
    // smaps_rollup); a longer file gives its first bytes.
    static constexpr std::size_t bufferBytes = 8192;

    // Opens the folder; fails with the errno of the open (see isOpen()).
    explicit ProcessFiles(const std::filesystem::path& procRoot);
    ProcessFiles(const ProcessFiles&) = delete;
    ProcessFiles& operator=(const ProcessFiles&) = delete;

    bool isOpen() const { return folder_.isOpen(); }
    int openError() const { return openError_; }

    // The numeric entries of the folder (pids, 0 included), ascending. Absent
    // with the errno when the folder cannot be listed.
    struct Listing {
        std::vector<std::int32_t> pids;
        int error = 0;
    };
    Listing pids() const;

    // The start of "<pid>/<name>" (up to bufferBytes); absent when it cannot
    // be opened or read. A symbolic link at the last component is refused.
    std::optional<std::string_view> read(std::int32_t pid, const char* name);

    // The target of the link "<pid>/<name>"; absent with errno set when it
    // cannot be read, or when it is longer than a path can be (ENAMETOOLONG).
    std::optional<std::string_view> readLink(std::int32_t pid, const char* name);

private:
    // "<pid>/<name>" in relative_.
    const char* relative(std::int32_t pid, const char* name);

    UniqueDescriptor folder_;
    int openError_ = 0;
    char relative_[64]{};
    std::string buffer_;
};

} // namespace duruzivoza

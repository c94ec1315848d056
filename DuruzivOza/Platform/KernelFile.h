#pragma once

#include "Platform/UniqueDescriptor.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace duruzivoza {

// A kernel text file (/proc/stat, /proc/net/dev, a /sys attribute) opened
// once and read from its start with pread on every call, so a reading once a
// second costs one system call. Opened without following a FIFO or device
// into a wait (non-blocking, no controlling terminal, close-on-exec). Calls
// from several threads are serialised.
class KernelFile {
public:
    explicit KernelFile(std::filesystem::path path, std::size_t maxBytes = 1 << 20);
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The whole text, or the errno of the failed open or read (the file is
    // opened again at the next call after a failure). A file longer than
    // `maxBytes` gives its first `maxBytes`.
    struct Reading {
        std::string text;
        int error = 0;
    };
    Reading read();

    // Reads a file once, without keeping it open.
    static Reading readOnce(const std::filesystem::path& path, std::size_t maxBytes = 1 << 16);

private:
    static int open(const std::filesystem::path& path, UniqueDescriptor& descriptor);
    static int readAll(int descriptor, std::size_t maxBytes, std::string& text);

    std::filesystem::path path_;
    std::size_t maxBytes_;
    std::mutex mutex_;
    UniqueDescriptor descriptor_;
    std::string buffer_;
};

} // namespace duruzivoza

#pragma once

#include <cstdint>

namespace duruzivoza {

// One extent of a file's data as the file system maps it: where the range of
// the file lies on the device and what the file system says about it.
struct FileExtent {
    // Flag values of the kernel's extent map (they never change: they are ABI).
    static constexpr std::uint32_t last = 0x00000001;
    static constexpr std::uint32_t unknownLocation = 0x00000002;
    static constexpr std::uint32_t delayedAllocation = 0x00000004;
    static constexpr std::uint32_t encoded = 0x00000008;
    static constexpr std::uint32_t dataEncrypted = 0x00000080;
    static constexpr std::uint32_t notAligned = 0x00000100;
    static constexpr std::uint32_t dataInline = 0x00000200;
    static constexpr std::uint32_t dataTail = 0x00000400;
    static constexpr std::uint32_t unwritten = 0x00000800;
    static constexpr std::uint32_t merged = 0x00001000;
    // The extent's blocks are shared with another file (a reflink clone or a snapshot).
    static constexpr std::uint32_t shared = 0x00002000;

    std::uint64_t logicalOffset = 0;
    std::uint64_t physicalOffset = 0;
    std::uint64_t length = 0;
    std::uint32_t flags = 0;

    friend bool operator==(const FileExtent&, const FileExtent&) = default;
};

} // namespace duruzivoza

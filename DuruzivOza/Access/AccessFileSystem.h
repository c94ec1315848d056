#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

namespace duruzivoza {

// What lstat tells about an item, as far as access is concerned.
struct AccessFacts {
    std::uint32_t userID = 0; // owner
    std::uint16_t mode = 0;   // permission and special bits (mode & 07777)
    std::uint32_t flags = 0;  // BSD file flags; none exist on Linux, so always 0 here
    bool isDirectory = false;

    bool operator==(const AccessFacts&) const = default;
};

struct AccessFailure {
    std::int32_t errnoValue = 0;

    bool operator==(const AccessFailure&) const = default;
};

// The status of an item itself, or the error number with which reading it failed.
using AccessInspection = std::variant<AccessFacts, AccessFailure>;

// The file-system seam of the access and permission probes. Both operations
// may be called from any thread.
struct AccessFileSystem {
    // The status of the item itself; a final symbolic link is not followed.
    std::function<AccessInspection(const std::filesystem::path&)> inspect;
    // Tries to open the item for reading (listing, for a folder); absent when
    // it opened, else the error number.
    std::function<std::optional<std::int32_t>(const std::filesystem::path&, bool isDirectory)> read;

    // The real file system. Opens never block (a FIFO answers at once).
    static const AccessFileSystem& live();
};

// The file flag of items that only the system itself may touch.
inline constexpr std::uint32_t restrictedFileFlag = 0x00080000;

} // namespace duruzivoza

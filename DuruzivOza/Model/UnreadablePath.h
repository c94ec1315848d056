#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace duruzivoza {

// A place a scan could not read: the place, the measured root it lies under
// (absent when the scan was not under one) and the error number (absent when
// none was reported).
struct UnreadablePath {
    std::filesystem::path url{};
    std::optional<std::filesystem::path> root{};
    std::optional<std::int32_t> errnoValue{};

    friend bool operator==(const UnreadablePath&, const UnreadablePath&) = default;
};

} // namespace duruzivoza

#pragma once

#include <cstdint>
#include <string_view>

namespace duruzivoza {

// The part of the engine's information answer that is read.
struct DockerInfo {
    std::int64_t memoryBytes = 0; // "MemTotal", required

    // Throws DockerDecodingError when "MemTotal" is missing or not an integer.
    static DockerInfo decode(std::string_view body);

    friend bool operator==(const DockerInfo&, const DockerInfo&) = default;
};

} // namespace duruzivoza

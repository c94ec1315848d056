#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duruzivoza {

// The part of the engine's information answer that is read.
struct DockerInfo {
    std::int64_t memoryBytes = 0; // "MemTotal", required
    // "DockerRootDir": the engine's data folder as the engine sees it; empty
    // when absent.
    std::string rootFolder{};
    // "ID" and "Name": the engine's own id and the name it goes by (the
    // host's name); empty when absent.
    std::string engineID{};
    std::string name{};

    // Throws DockerDecodingError when "MemTotal" is missing or not an integer.
    static DockerInfo decode(std::string_view body);

    friend bool operator==(const DockerInfo&, const DockerInfo&) = default;
};

} // namespace duruzivoza

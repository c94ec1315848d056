#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza {

// One external program run: an absolute executable and its arguments, passed
// as they are (never through a shell).
struct RemovalCommand {
    std::filesystem::path executable{};
    std::vector<std::string> arguments{};

    // The program's file name followed by each argument, joined by single
    // spaces and never quoted.
    std::string label() const;

    friend bool operator==(const RemovalCommand&, const RemovalCommand&) = default;
};

} // namespace duruzivoza

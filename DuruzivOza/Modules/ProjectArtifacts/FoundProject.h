#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace duruzivoza {

// A project folder with rebuildable folders in it, as the project finder
// reached it.
struct FoundProject {
    using Date = std::chrono::system_clock::time_point;

    // The folder exactly as the walk reached it (a root with components
    // appended; not resolved).
    std::filesystem::path url;
    // Its artifact folders, in the order of the rule table; never empty.
    std::vector<std::filesystem::path> artifacts;
    // The newest sign of work on the project.
    Date lastActivity{};
    // The same reading without the dates of the project folder itself and of
    // its artifact folders, which removing the artifacts changes. A removal
    // reads it again and goes ahead only when it has not moved forward.
    Date workActivity{};

    friend bool operator==(const FoundProject&, const FoundProject&) = default;
};

} // namespace duruzivoza

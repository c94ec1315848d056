#pragma once

#include <filesystem>
#include <string>

namespace duruzivoza {

// One profile of a browser: where it keeps its data and its cache, and the
// name the user gave it.
struct BrowserProfile {
    // The profile folder's name (its path, for a profile in a sandbox
    // folder), unique within one browser.
    std::string id{};
    std::string name{};
    std::filesystem::path supportURL{};
    // Need not exist.
    std::filesystem::path cacheURL{};

    friend bool operator==(const BrowserProfile&, const BrowserProfile&) = default;
};

} // namespace duruzivoza

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The identity of one application bundle (a folder ending in ".app").
struct ApplicationBundle {
    std::filesystem::path url;           // as found, not resolved
    std::string name;                    // the file name without its extension
    std::optional<std::string> bundleID; // absent when unreadable or empty
    std::vector<std::string> nestedIDs;  // of the bundles at the nesting points; sorted, no repeats
    std::vector<std::string> appGroups;  // empty when signatures are not read
    std::optional<std::string> teamIdentifier;

    // The bundle identifier followed by the nested identifiers that differ
    // from it; only the nested ones without a bundle identifier.
    std::vector<std::string> identifiers() const;

    friend bool operator==(const ApplicationBundle&, const ApplicationBundle&) = default;
};

} // namespace duruzivoza

#pragma once

#include <string>
#include <vector>

namespace duruzivoza {

// What marks an AI tool as installed: its application bundles (by name
// without ".app", or by bundle identifier) and its command-line executables.
struct ToolPresenceRule {
    std::vector<std::string> applicationNames{};
    std::vector<std::string> bundleIDs{};
    std::vector<std::string> executables{};

    static ToolPresenceRule application(std::vector<std::string> names, std::vector<std::string> bundleIDs) {
        return ToolPresenceRule{std::move(names), std::move(bundleIDs), {}};
    }
    static ToolPresenceRule executable(std::vector<std::string> names) {
        return ToolPresenceRule{{}, {}, std::move(names)};
    }
    // A rule that cannot tell: the tool's presence is always undetermined.
    static ToolPresenceRule undecidable() { return ToolPresenceRule{}; }

    bool isDecidable() const { return !applicationNames.empty() || !bundleIDs.empty() || !executables.empty(); }

    friend bool operator==(const ToolPresenceRule&, const ToolPresenceRule&) = default;
};

} // namespace duruzivoza

#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

// One kind of rebuildable folder of a project: its folder name, the entries
// of which at least one must sit beside it in the project folder, and an entry
// that must exist inside it. Names are compared as exact text.
struct ArtifactRule {
    std::string_view name;
    std::vector<std::string_view> markers;
    std::optional<std::string_view> mustContain;

    // The fixed table, in the order a project's artifact folders are listed.
    static const std::vector<ArtifactRule>& all();
    // The folder names of the table (the table's `names`).
    static const std::unordered_set<std::string_view>& allNames();
    // Every marker of every rule, once (the table's `markers`).
    static const std::unordered_set<std::string_view>& allMarkers();
    // Files, relative to a project folder, whose dates count as work on it.
    static std::span<const std::string_view> activityFiles();
};

} // namespace duruzivoza

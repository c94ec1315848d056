#pragma once

#include "Modules/ProjectArtifacts/FoundProject.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

// Finds project folders and their rebuildable folders by walking the given
// roots breadth-first, at most `maximumDepth` folders deep and at most
// `maximumDirectories` folders in all. A folder is a project when a marker
// file (package.json, Cargo.toml ...) sits beside an artifact folder of the
// same rule. Hidden folders, artifact-named folders and symbolic links are
// never entered; no folder is a package on this platform. Reads only; a
// place that cannot be read is passed over.
class ProjectFinder {
public:
    using Date = FoundProject::Date;

    static constexpr int maximumDepth = 6;
    static constexpr std::size_t maximumDirectories = 60000;
    // Entries of one project's tree examined for its last activity; a larger
    // project counts as worked on now.
    static constexpr std::size_t maximumSourceEntries = 50000;

    // The bounds of one walk; tests lower them to reach them cheaply.
    struct Limits {
        std::size_t directories = maximumDirectories;
        std::size_t sourceEntries = maximumSourceEntries;
    };

    ProjectFinder(std::vector<std::filesystem::path> roots, const std::vector<std::filesystem::path>& excluding);
    ProjectFinder(std::vector<std::filesystem::path> roots, const std::vector<std::filesystem::path>& excluding,
                  Limits limits);

    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    // Resolved and standardized paths of the folders the walk does not list.
    const std::unordered_set<std::string>& excluded() const { return excluded_; }

    // The projects of one walk, in the order found. A stop request ends the
    // walk with the projects found so far.
    std::vector<FoundProject> projects(std::stop_token stop = {}) const;

    // The newest modification date in the folder's tree (folders included),
    // leaving out ".git" and artifact-named entries with everything below
    // them. The distant past when nothing was read; the current time when the
    // tree holds more than `maximumSourceEntries` entries or the walk was
    // stopped (a tree not fully examined never looks idle).
    static Date newestSourceChange(const std::filesystem::path& folder, std::stop_token stop = {},
                                   std::size_t entryLimit = maximumSourceEntries);

    // The project's activity without the dates of the folder itself and of
    // its artifact folders: the marker and activity files' dates and the
    // newest source change. Read at scan time and again before a removal.
    static Date workActivity(const std::filesystem::path& folder, std::stop_token stop = {},
                             std::size_t entryLimit = maximumSourceEntries);

    // The earliest representable date: no sign of work at all.
    static constexpr Date distantPast() { return Date::min(); }

private:
    struct Listed {
        std::string name;
        bool isDirectory = false;
        // Links are kept only so that their own dates can be read; they are
        // never entered, never artifacts and never markers.
        bool isLink = false;
    };

    class Lookahead;

    // The entries of a folder in listing order, entries whose type cannot be
    // read left out. Empty when it cannot be listed.
    static std::vector<Listed> subdirectoriesAndFiles(const std::filesystem::path& folder, bool followsLink);
    static std::optional<FoundProject> project(const std::filesystem::path& url, const std::vector<Listed>& listing,
                                               const std::unordered_set<std::string_view>& names, std::stop_token stop,
                                               std::size_t entryLimit);
    // workActivity() for a folder whose entry names (links included) are known.
    static Date workActivity(const std::filesystem::path& folder, const std::unordered_set<std::string_view>& present,
                             std::stop_token stop, std::size_t entryLimit);

    std::vector<std::filesystem::path> roots_;
    std::unordered_set<std::string> excluded_;
    Limits limits_;
};

} // namespace duruzivoza

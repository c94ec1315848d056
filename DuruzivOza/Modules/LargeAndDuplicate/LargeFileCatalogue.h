#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace duruzivoza {

// How far the large-and-duplicate search goes.
struct LargeFileThresholds {
    // Smallest logical size of a candidate or sparse file, and smallest
    // allocated size of a package row.
    std::int64_t minimumBytes = 4194304;
    // A file dated before now minus this many seconds is old.
    double ageWindow = 31536000;
    // The most rows of each kind.
    std::size_t maximumRows = 20;

    static LargeFileThresholds standard() { return {}; }
    friend bool operator==(const LargeFileThresholds&, const LargeFileThresholds&) = default;
};

// A folder the file walk starts at.
struct FileRoot {
    std::filesystem::path url{};
    // A protected personal folder walked as a root of its own.
    bool isPersonal = false;
    friend bool operator==(const FileRoot&, const FileRoot&) = default;
};

namespace LargeFileGroup {
inline constexpr std::string_view duplicates = "large.group.duplicates";
inline constexpr std::string_view largest = "large.group.largest";
inline constexpr std::string_view old = "large.group.old";
inline constexpr std::string_view virtualDisks = "large.group.virtual-disks";
inline constexpr std::string_view packages = "large.group.packages";
inline constexpr std::string_view notes = "large.group.notes";
} // namespace LargeFileGroup

// Where the search looks. Reads nothing from disk.
class LargeFileCatalogue {
public:
    // `managedFolders`: the folders the user's programs keep their own data
    // in (the XDG base folders as this session sets them); those inside the
    // home are left out of the walk like Library. The default names below
    // the home are always left out.
    LargeFileCatalogue(std::filesystem::path homeDirectory, bool scansPersonalFolders,
                       std::vector<std::filesystem::path> managedFolders = {});

    // The home folder, then, when allowed, the six personal folders.
    std::vector<FileRoot> roots() const;
    // Library and .Trash of the home, then the programs' own folders.
    std::vector<std::filesystem::path> excludedDirectories() const;
    // The personal folders the walk does not enter: all six, or none when allowed.
    std::vector<std::filesystem::path> unscannedPersonalFolders() const;

    const std::filesystem::path& home() const { return home_; }
    bool scansPersonalFolders() const { return scansPersonalFolders_; }

    // The live XDG base folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_STATE_HOME).
    static std::vector<std::filesystem::path> liveManagedFolders();

private:
    std::filesystem::path home_;
    bool scansPersonalFolders_;
    std::vector<std::filesystem::path> managedFolders_;
};

} // namespace duruzivoza

#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duruzivoza {

// One installed package of the Debian package database.
struct DebianPackage {
    std::string name;
    std::string version;
    std::string priority; // "required", "important", "standard", "optional"…; empty when not given
    bool essential = false;
    std::int64_t installedKilobytes = 0; // Installed-Size: what its files take, in KiB; 0 when unknown
    // "Protected: yes": the package manager keeps it unless forced.
    bool markedProtected = false;
    // The want part of "Status:" is "hold": the administrator keeps it as it is.
    bool held = false;

    // The largest Installed-Size whose bytes fit a byte count.
    static constexpr std::int64_t largestKilobytes = std::numeric_limits<std::int64_t>::max() / 1024;

    // What its files take in bytes, never more than a byte count holds.
    std::int64_t installedBytes() const {
        if (installedKilobytes <= 0) {
            return 0;
        }
        return installedKilobytes > largestKilobytes ? std::numeric_limits<std::int64_t>::max()
                                                     : installedKilobytes * 1024;
    }

    // Never offered for removal: removing it can break the system itself.
    bool isProtected() const {
        return essential || markedProtected || priority == "required" || priority == "important";
    }

    friend bool operator==(const DebianPackage&, const DebianPackage&) = default;
};

// What the Debian package database ("var/lib/dpkg" under a system root) says
// about installed packages and the files they own. Read once per scan: the
// status file and every file list ("info/<package>[:<arch>].list") go into
// maps, so asking who owns a file never runs a program.
class DebianPackageDatabase {
public:
    DebianPackageDatabase() = default;

    // Reads the database under `systemRoot`; an unreadable or missing
    // database gives an empty one (`isAvailable` false). Checks the stop
    // token between file lists.
    static DebianPackageDatabase read(const std::filesystem::path& systemRoot, std::stop_token stopToken = {});
    // The status file alone, without the file lists: what a package is now,
    // read right before it is acted on. `isAvailable` false when unreadable.
    static DebianPackageDatabase readStatus(const std::filesystem::path& systemRoot);

    // The file lists dpkg still keeps under `systemRoot` for the packages
    // named (by name, the architecture of "<name>:<arch>.list" dropped): the
    // list of a package removed with its configuration kept names what could
    // not go (its configuration files, folders still holding something)
    // until the package is purged. A package without a list is left out.
    // Only the absolute paths of a list are kept, in its order.
    static std::map<std::string, std::vector<std::string>> keptLists(const std::filesystem::path& systemRoot,
                                                                     const std::set<std::string>& packages);

    // Parses the text of a status file: the installed packages.
    static std::vector<DebianPackage> parseStatus(std::string_view text);

    bool isAvailable() const { return available_; }

    // The package whose file list holds the absolute path (as the package
    // installed it, "/usr/bin/tool"); the first list read wins for a path
    // several packages list (folders).
    std::optional<std::string> owner(std::string_view path) const;
    // An installed package by name.
    std::optional<DebianPackage> package(std::string_view name) const;
    // The installed packages, by name.
    const std::map<std::string, DebianPackage, std::less<>>& packages() const { return packages_; }

    // For tests and fakes: records one file of a package.
    void add(const DebianPackage& package, const std::vector<std::string>& files = {});

private:
    // Hashes owned and borrowed text alike, so that a path is looked up
    // without being copied.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    bool available_ = false;
    std::map<std::string, DebianPackage, std::less<>> packages_;
    std::vector<std::string> ownerNames_;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> owners_;

    std::uint32_t ownerIndex(std::string_view name);
    void addList(std::uint32_t owner, std::string_view text);
};

} // namespace duruzivoza

#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// What the package manager's own logs ("var/log/dpkg.log" under a system
// root, with its rotations "dpkg.log.N" and "dpkg.log.N.gz") record of
// packages taken off the system: the names of every package a "remove" or
// "purge" line names. Whether such a package is installed again now is for
// the package database to say.
class DpkgLog {
public:
    struct Reading {
        // Package names, the architecture dropped ("oldeditor:amd64" gives
        // "oldeditor").
        std::set<std::string> removed;
        // Logs that are there but could not be read (not a regular file,
        // refused, a broken compressed file).
        std::vector<std::filesystem::path> unreadable;
    };

    // The most text one log gives (a compressed one once expanded); the rest
    // is not read.
    static constexpr std::size_t textLimit = 64u << 20;

    // The logs under `systemRoot`. No log folder or no log: nothing, and
    // nothing unreadable.
    static Reading read(const std::filesystem::path& systemRoot);

    // The packages one log's text records as removed or purged. A line is
    // "<date> <time> remove|purge <package>[:<arch>] <version> ...": the date
    // as YYYY-MM-DD, the time as HH:MM:SS, a package name as Debian allows
    // it (lower-case letters, digits, "+", "-", "."; two characters at
    // least, beginning with a letter or digit). Any other line is passed over.
    static std::set<std::string> removedPackages(std::string_view text);

    // A package name as Debian allows it.
    static bool isPackageName(std::string_view name);
};

} // namespace duruzivoza

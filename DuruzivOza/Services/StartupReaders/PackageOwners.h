#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza {

// Which installed package a file belongs to, from the package database's file
// lists (var/lib/dpkg/info/*.list under the system root). Reads files only.
class PackageOwners {
public:
    explicit PackageOwners(std::filesystem::path systemRoot);

    // The owning package of each of `paths` that has one (paths as found
    // under the system root). One pass over the lists for the whole batch; a
    // path under /usr also matches the list's line without "/usr" and the
    // other way round, as the merged /usr layout has both. A list that cannot
    // be read is passed over. Never throws.
    std::map<std::string, std::string> owners(const std::vector<std::string>& paths) const;

    // The installed packages the system is built on: essential ones and those
    // of priority required or important, from var/lib/dpkg/status. Empty when
    // the status file cannot be read. Never throws.
    std::set<std::string> basePackages() const;

    // "name:arch.list" → "name".
    static std::string packageName(const std::string& listFileName);

private:
    std::filesystem::path systemRoot_;
};

} // namespace duruzivoza

#pragma once

#include "Model/CleanupLocation.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The cache module's fixed places: the caches of the package managers and of
// five conda installations in the home folder, and pnpm's store in the user's
// data folder. Built in code; it touches no file, so every row comes back
// whether its place exists or not (the location measurer drops the missing
// ones).
class CacheCatalogue {
public:
    // `environment` names pnpm's folders; without one, this process's is
    // read each time the rows are built.
    CacheCatalogue(std::filesystem::path homeDirectory, std::filesystem::path systemRoot,
                   std::optional<std::map<std::string, std::string>> environment = std::nullopt);

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& systemRoot() const { return systemRoot_; }

    // The 13 rows of the package managers.
    std::vector<CleanupLocation> locations() const;

    std::vector<CleanupLocation> packageManagerLocations() const;

    // Where pnpm keeps its content-addressed store: "store" in $PNPM_HOME
    // when it is set, else $XDG_DATA_HOME/pnpm/store (default
    // ~/.local/share/pnpm/store). Both folders pass the check of folders
    // named from outside first; a refused $PNPM_HOME is passed over.
    std::filesystem::path pnpmStore() const;

private:
    std::filesystem::path home_;
    std::filesystem::path systemRoot_;
    std::optional<std::map<std::string, std::string>> environment_;
};

} // namespace duruzivoza

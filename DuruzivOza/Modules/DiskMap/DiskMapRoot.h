#pragma once

#include "Measurement/MountedVolumes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// A place the disk map can walk: the home folder, a personal folder, a
// mounted volume, or a folder the user picked on the screen.
struct DiskMapRoot {
    enum class Kind { home, personalFolder, volume, chosen };

    std::filesystem::path url{};
    std::string name{};
    Kind kind = Kind::chosen;

    // The root key (links resolved, then standardized), as the survey keys trees.
    std::string id() const;
    // The root is or lies in a protected personal folder of `home`.
    bool isGated(const std::filesystem::path& home) const;

    static std::string_view rawValue(Kind kind);

    friend bool operator==(const DiskMapRoot&, const DiskMapRoot&) = default;
};

namespace DiskMapRoots {

// The home folder, its existing personal folders (in the usual order) and
// each given volume, dropping any root whose key an earlier root has.
std::vector<DiskMapRoot> offered(const std::filesystem::path& homeDirectory, const std::vector<ListedVolume>& volumes);

} // namespace DiskMapRoots
} // namespace duruzivoza

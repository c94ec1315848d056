#pragma once

#include "Services/LinuxApplications/LinuxApplications.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace deruzev {

// The other installed copies of an application: the installed applications
// of this system with the same identifier (the same application as a package
// and as a Flatpak, the user's and the system's installation of a Flatpak),
// each by its desktop entry.
class InstalledCopies {
public:
    using Lookup = std::function<std::vector<std::filesystem::path>(const std::string& identifier,
                                                                    const std::filesystem::path& besides)>;

    // The desktop entries of the applications of `installed` (shown and
    // shadowed) whose identifier is `identifier`, in the index's order,
    // leaving out the one at the place of `besides` (its folder's links
    // resolved), any inside a trash folder and any whose file is gone.
    static std::vector<std::filesystem::path> elsewhere(const std::string& identifier,
                                                        const std::filesystem::path& besides,
                                                        const duruzivoza::LinuxApplications& installed);

    // The lookup over an index read when asked (the composition gives this
    // user's installed applications); an empty reader or index knows no copy.
    static Lookup over(std::function<std::shared_ptr<const duruzivoza::LinuxApplications>()> index);

    // The place key of a path: its parent folder with links resolved, then its
    // own name (the path itself is not resolved).
    static std::string placeKey(const std::filesystem::path& path);
};

} // namespace deruzev

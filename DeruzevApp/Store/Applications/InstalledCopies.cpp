#include "Store/Applications/InstalledCopies.h"

#include <system_error>

namespace deruzev {

namespace fs = std::filesystem;

namespace {

// A component that names a trash folder: the desktop's "Trash", a volume's
// ".Trash-<uid>", and the other systems' ".Trash" and ".Trashes".
bool isInTrash(const fs::path& path) {
    for (const auto& component : path) {
        const auto name = component.string();
        if (name == "Trash" || name == ".Trash" || name == ".Trashes" || name.starts_with(".Trash-")) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string InstalledCopies::placeKey(const fs::path& path) {
    const auto normal = path.lexically_normal();
    std::error_code error;
    auto parent = fs::weakly_canonical(normal.parent_path(), error);
    if (error) {
        parent = normal.parent_path();
    }
    return (parent / normal.filename()).lexically_normal().string();
}

std::vector<fs::path> InstalledCopies::elsewhere(const std::string& identifier, const fs::path& besides,
                                                 const duruzivoza::LinuxApplications& installed) {
    duruzivoza::LinuxApplication asked;
    asked.identifier = identifier;
    asked.entry = besides;
    const auto own = placeKey(besides);
    std::vector<fs::path> copies;
    for (const auto& other : installed.elsewhere(asked)) {
        std::error_code error;
        if (placeKey(other.entry) == own || isInTrash(other.entry) || !fs::exists(other.entry, error)) {
            continue;
        }
        copies.push_back(other.entry);
    }
    return copies;
}

InstalledCopies::Lookup
InstalledCopies::over(std::function<std::shared_ptr<const duruzivoza::LinuxApplications>()> index) {
    return [index = std::move(index)](const std::string& identifier, const fs::path& besides) {
        const auto installed = index ? index() : nullptr;
        return installed ? elsewhere(identifier, besides, *installed) : std::vector<fs::path>{};
    };
}

} // namespace deruzev

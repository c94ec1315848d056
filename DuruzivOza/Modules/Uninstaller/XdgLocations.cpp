/*
 * Works out the data and program folders of a Linux desktop from a home folder, a system root and
 * a map of environment variables, all given at construction; the process's own environment is not
 * consulted here. A list variable is split, replaced by defaults if nothing usable is left, moved
 * under the system root and collected without duplicates. installedPath() goes the other way, from
 * a path under the root to the path an installed system would use.
 */
#include "Modules/Uninstaller/XdgLocations.h"

#include <algorithm>

namespace duruzivoza {
namespace {

// Keeps absolute entries only, as the XDG rules ask for: "/a:b::/c/../d" gives /a and /d.
std::vector<std::filesystem::path> split(const std::string& list) {
    std::vector<std::filesystem::path> folders;
    std::size_t position = 0;
    // The bound includes the size so that the last item is handled too; position then becomes size
    // + 1 and ends the loop.
    while (position <= list.size()) {
        auto end = list.find(':', position);
        if (end == std::string::npos) {
            end = list.size();
        }
        auto item = list.substr(position, end - position);
        if (item.starts_with('/')) {
            folders.emplace_back(std::filesystem::path(item).lexically_normal());
        }
        position = end + 1;
    }
    return folders;
}

// The first occurrence keeps its place, because the order of these folders is their precedence.
void addOnce(std::vector<std::filesystem::path>& folders, const std::filesystem::path& folder) {
    auto normal = folder.lexically_normal();
    if (std::find(folders.begin(), folders.end(), normal) == folders.end()) {
        folders.push_back(normal);
    }
}

} // namespace

XdgLocations::XdgLocations(std::filesystem::path home, std::filesystem::path systemRoot,
                           std::map<std::string, std::string> environment)
    : home_(home.lexically_normal()), systemRoot_(systemRoot.lexically_normal()),
      environment_(std::move(environment)) {
    // An empty root would match none of the comparisons with "/" below, which stand for "no
    // relocation".
    if (systemRoot_.empty()) {
        systemRoot_ = "/";
    }
}

std::string XdgLocations::variable(std::string_view name) const {
    auto found = environment_.find(std::string(name));
    return found == environment_.end() ? std::string() : found->second;
}

// Compares path components without touching the disk, and a folder is not inside itself. Seen from
// /a, /ab is "../ab" and so outside, where a plain text prefix would match.
bool XdgLocations::isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// With the root /mnt, /usr/share becomes /mnt/usr/share. Paths already under the home or the root
// stay as they are, so nothing is prefixed twice. relative_path() is needed because appending an
// absolute path would discard the root.
std::filesystem::path XdgLocations::rooted(const std::filesystem::path& path) const {
    auto normal = path.lexically_normal();
    if (systemRoot_ == "/" || normal == home_ || isInside(normal, home_) || normal == systemRoot_ ||
        isInside(normal, systemRoot_)) {
        return normal;
    }
    return systemRoot_ / normal.relative_path();
}

std::string XdgLocations::installedPath(const std::filesystem::path& path) const {
    auto normal = path.lexically_normal();
    if (systemRoot_ == "/") {
        return normal.is_absolute() ? normal.string() : std::string();
    }
    if (!isInside(normal, systemRoot_)) {
        return {};
    }
    return "/" + normal.lexically_relative(systemRoot_).string();
}

// An unset, empty or relative value leads to the fallback below the home folder.
std::filesystem::path XdgLocations::homeFolder(std::string_view name, std::string_view fallback) const {
    auto value = variable(name);
    if (value.starts_with('/')) {
        return rooted(value);
    }
    return home_ / fallback;
}

std::vector<std::filesystem::path> XdgLocations::dataDirs() const {
    std::vector<std::filesystem::path> folders;
    auto listed = split(variable("XDG_DATA_DIRS"));
    // Also true when the variable holds relative entries only.
    if (listed.empty()) {
        listed = {"/usr/local/share", "/usr/share"};
    }
    for (const auto& folder : listed) {
        addOnce(folders, rooted(folder));
    }
    addOnce(folders, userFlatpak() / "exports/share");
    addOnce(folders, systemFlatpak() / "exports/share");
    addOnce(folders, snapDesktop());
    return folders;
}

std::vector<std::filesystem::path> XdgLocations::applicationDataFolders() const {
    std::vector<std::filesystem::path> folders{dataHome()};
    for (const auto& folder : dataDirs()) {
        addOnce(folders, folder);
    }
    return folders;
}

std::vector<std::filesystem::path> XdgLocations::programFolders() const {
    std::vector<std::filesystem::path> folders;
    auto listed = split(variable("PATH"));
    if (listed.empty()) {
        listed = {"/usr/local/bin", "/usr/bin", "/bin"};
    }
    for (const auto& folder : listed) {
        addOnce(folders, rooted(folder));
    }
    return folders;
}

// The POSIX precedence: the first value that is not empty wins.
std::string XdgLocations::messagesLocale() const {
    for (auto name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = variable(name);
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

} // namespace duruzivoza

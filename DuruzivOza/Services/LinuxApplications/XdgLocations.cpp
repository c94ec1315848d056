#include "Services/LinuxApplications/XdgLocations.h"

#include "Platform/OutsideFolder.h"
#include "Services/LinuxApplications/NameToken.h"

#include <algorithm>
#include <iterator>

namespace duruzivoza {
namespace {

// isInside() by the paths' normal forms: the rule for any path that is not plain.
bool isInsideNormally(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

void addOnce(std::vector<std::filesystem::path>& folders, const std::filesystem::path& folder) {
    auto normal = folder.lexically_normal();
    if (std::find(folders.begin(), folders.end(), normal) == folders.end()) {
        folders.push_back(normal);
    }
}

// The desktop's own places in the four homes, in normalised form (letters and
// numbers, lower case): what the freedesktop standards, the session
// and the toolkits keep there for every program. First the data home's, then
// the configuration home's and the cache home's, then the user folders'
// default names, should one lie in a home.
constexpr std::string_view wellKnownNames[]{"applications", "desktopdirectories",
                                            "icons",        "mime",
                                            "fonts",        "keyrings",
                                            "trash",        "recentlyusedxbel",
                                            "sounds",       "themes",
                                            "backgrounds",  "flatpak",
                                            "systemd",      "dbus1",
                                            "gvfsmetadata", "pki",
                                            "xorg",         "icc",
                                            "containers",   "xdgdesktopportal",
                                            "gnomeshell",   "gnomesettingsdaemon",
                                            "kservices5",   "kservices6",
                                            "kxmlgui5",     "plasma",
                                            "autostart",    "dconf",
                                            "userdirsdirs", "userdirslocale",
                                            "userdirsconf", "mimeappslist",
                                            "environmentd", "fontconfig",
                                            "gtk20",        "gtk30",
                                            "gtk40",        "menus",
                                            "pulse",        "pipewire",
                                            "wireplumber",  "ibus",
                                            "enchant",      "gnomesession",
                                            "kdeglobals",   "monitorsxml",
                                            "thumbnails",   "mesashadercache",
                                            "gstreamer10",  "desktop",
                                            "documents",    "downloads",
                                            "music",        "pictures",
                                            "public",       "templates",
                                            "videos"};

} // namespace

bool XdgLocations::isWellKnownName(std::string_view name) {
    const auto normal = NameToken::normalise(name);
    if (normal.empty()) {
        return false;
    }
    return std::find(std::begin(wellKnownNames), std::end(wellKnownNames), normal) != std::end(wellKnownNames);
}

bool XdgLocations::isWellKnown(const std::filesystem::path& path) const {
    const auto normal = path.lexically_normal();
    const auto parent = normal.parent_path();
    for (const auto* home : {&dataHome_, &configHome_, &cacheHome_, &stateHome_}) {
        if (parent == home->lexically_normal()) {
            return isWellKnownName(normal.filename().string());
        }
    }
    return false;
}

XdgLocations::XdgLocations(std::filesystem::path home, std::filesystem::path systemRoot,
                           std::map<std::string, std::string> environment)
    : home_(home.lexically_normal()), systemRoot_(systemRoot.lexically_normal()), environment_(std::move(environment)) {
    if (systemRoot_.empty()) {
        systemRoot_ = "/";
    }
    plainHome_ = isPlain(home_.native());
    plainRoot_ = isPlain(systemRoot_.native());
    dataHome_ = homeFolder("XDG_DATA_HOME", ".local/share");
    configHome_ = homeFolder("XDG_CONFIG_HOME", ".config");
    cacheHome_ = homeFolder("XDG_CACHE_HOME", ".cache");
    stateHome_ = homeFolder("XDG_STATE_HOME", ".local/state");
}

std::string XdgLocations::variable(std::string_view name) const {
    auto found = environment_.find(std::string(name));
    return found == environment_.end() ? std::string() : found->second;
}

bool XdgLocations::isPlain(std::string_view path) {
    if (!path.starts_with('/')) {
        return false;
    }
    if (path.size() == 1) {
        return true;
    }
    std::size_t start = 1;
    for (;;) {
        const auto end = path.find('/', start);
        const auto part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool XdgLocations::isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return isInsideText(path.native(), folder.native());
}

bool XdgLocations::isInsideText(std::string_view path, std::string_view folder) {
    if (isPlain(path) && isPlain(folder)) {
        return isInsidePlain(path, folder);
    }
    return isInsideNormally(path, folder);
}

bool XdgLocations::isInsidePlain(std::string_view path, std::string_view folder) {
    if (folder.size() == 1) {
        return path.size() > 1;
    }
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::filesystem::path XdgLocations::rooted(const std::filesystem::path& path) const {
    return rootedText(path.native());
}

std::string XdgLocations::rootedText(std::string_view path) const {
    const std::string_view root = systemRoot_.native();
    if (plainRoot_ && plainHome_ && isPlain(path)) {
        const std::string_view home = home_.native();
        if (root == "/" || path == home || isInsidePlain(path, home) || path == root || isInsidePlain(path, root)) {
            return std::string(path);
        }
        if (path.size() > 1) {
            std::string inRoot;
            inRoot.reserve(root.size() + path.size());
            return inRoot.append(root).append(path);
        }
    }
    auto normal = std::filesystem::path(path).lexically_normal();
    if (systemRoot_ == "/" || normal == home_ || isInsideNormally(normal, home_) || normal == systemRoot_ ||
        isInsideNormally(normal, systemRoot_)) {
        return normal.native();
    }
    return (systemRoot_ / normal.relative_path()).native();
}

std::string XdgLocations::installedPath(const std::filesystem::path& path) const {
    return installedText(path.native());
}

std::string XdgLocations::installedText(std::string_view path) const {
    const std::string_view root = systemRoot_.native();
    if (plainRoot_ && isPlain(path)) {
        if (root == "/") {
            return std::string(path);
        }
        if (!isInsideText(path, root)) {
            return {};
        }
        return std::string(path.substr(root.size()));
    }
    auto normal = std::filesystem::path(path).lexically_normal();
    if (systemRoot_ == "/") {
        return normal.is_absolute() ? normal.string() : std::string();
    }
    if (!isInsideNormally(normal, systemRoot_)) {
        return {};
    }
    return "/" + normal.lexically_relative(systemRoot_).string();
}

std::filesystem::path XdgLocations::homeFolder(std::string_view name, std::string_view fallback) const {
    // A folder from outside the program is checked as written and where it
    // really is (below the system root when it lies outside the home); a
    // refused one, like a relative one, gives the default.
    auto value = variable(name);
    const auto fallbackFolder = home_ / fallback;
    if (value.empty() || value == fallbackFolder.native()) {
        return fallbackFolder;
    }
    const OutsideFolder check(home_, systemRoot_);
    if (check.refusal(value, OutsideFolder::Kind::usersOwn)) {
        return check.chosen(name, value, fallbackFolder, OutsideFolder::Kind::usersOwn);
    }
    return check.chosen(name, rootedText(value), fallbackFolder, OutsideFolder::Kind::usersOwn);
}

std::vector<std::filesystem::path> XdgLocations::dataDirs() const {
    std::vector<std::filesystem::path> folders;
    auto listed = OutsideFolder::listedFolders("XDG_DATA_DIRS", variable("XDG_DATA_DIRS"));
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
    auto listed = OutsideFolder::listedFolders("PATH", variable("PATH"));
    if (listed.empty()) {
        listed = {"/usr/local/bin", "/usr/bin", "/bin"};
    }
    for (const auto& folder : listed) {
        addOnce(folders, rooted(folder));
    }
    return folders;
}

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

#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The freedesktop base folders of one user, from an injected environment, home
// folder and system root. An absolute path from the environment that lies in
// neither the home folder nor the system root is read below the system root,
// so tests with a generated root never reach the real system. The four homes
// pass the check of folders named from outside (OutsideFolder): a refused
// one gives its default below the home.
class XdgLocations {
public:
    XdgLocations(std::filesystem::path home, std::filesystem::path systemRoot,
                 std::map<std::string, std::string> environment);

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& systemRoot() const { return systemRoot_; }
    const std::map<std::string, std::string>& environment() const { return environment_; }

    // Worked out once, when the locations are made.
    const std::filesystem::path& dataHome() const { return dataHome_; }
    const std::filesystem::path& configHome() const { return configHome_; }
    const std::filesystem::path& cacheHome() const { return cacheHome_; }
    const std::filesystem::path& stateHome() const { return stateHome_; }

    // $XDG_DATA_DIRS (default /usr/local/share, /usr/share), followed by the
    // Flatpak (user and system) and snap export folders not already named.
    // The folders of a list are taken in their normal form, one climbing
    // above the root refused (OutsideFolder::listedFolders), and only then
    // placed below the system root.
    std::vector<std::filesystem::path> dataDirs() const;
    // $XDG_DATA_HOME followed by dataDirs(), each once: the folders whose
    // "applications" subfolders hold desktop entries, in precedence order.
    std::vector<std::filesystem::path> applicationDataFolders() const;
    // The folders of $PATH (default /usr/local/bin, /usr/bin, /bin), each once.
    std::vector<std::filesystem::path> programFolders() const;
    // The locale of messages: LC_ALL, LC_MESSAGES, then LANG; empty when unset.
    std::string messagesLocale() const;

    // Flatpak's installations: the user's ($XDG_DATA_HOME/flatpak) and the
    // system's (var/lib/flatpak).
    std::filesystem::path userFlatpak() const { return dataHome() / "flatpak"; }
    std::filesystem::path systemFlatpak() const { return systemRoot_ / "var/lib/flatpak"; }
    // snapd's folder of exported desktop entries, and the mounted snaps.
    std::filesystem::path snapDesktop() const { return systemRoot_ / "var/lib/snapd/desktop"; }
    std::filesystem::path snaps() const { return systemRoot_ / "snap"; }

    // An absolute path as this user's system sees it: kept when it lies in
    // the home folder or the system root, otherwise placed below the root.
    std::filesystem::path rooted(const std::filesystem::path& path) const;
    // The path as installed on the system ("/usr/bin/tool") of a path below the
    // system root; empty for one outside it.
    std::string installedPath(const std::filesystem::path& path) const;
    // The same two for a path given as text. When the path, the home folder
    // and the system root are plain (absolute and already normal: no empty,
    // "." or ".." parts, no "/" at the end), they only compare and cut text;
    // any other path is normalised as a path, as above.
    std::string rootedText(std::string_view path) const;
    std::string installedText(std::string_view path) const;

    // Whether an entry directly in one of the four homes, named `name`, is
    // one of the desktop's own well-known places, which every program shares
    // and no application ever leaves behind: the menus ("applications",
    // "desktop-directories"), "autostart", "icons", "mime", "fonts",
    // "keyrings", "systemd", "dconf", the "Trash", "recently-used.xbel", the
    // user folders' list ("user-dirs.dirs") and the user folders' own names,
    // the toolkit settings and the like. Names are compared by their letters
    // and numbers without case ("TRASH", "Desktop Directories").
    static bool isWellKnownName(std::string_view name);
    // Whether `path` lies directly in one of the four homes (compared
    // lexically) and is one of those places.
    bool isWellKnown(const std::filesystem::path& path) const;

    // Whether `path` lies strictly inside `folder`, compared lexically.
    static bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder);
    // The same for paths given as text; plain ones are compared as text.
    static bool isInsideText(std::string_view path, std::string_view folder);
    // The same for two paths the caller knows to be plain.
    static bool isInsidePlain(std::string_view path, std::string_view folder);
    // Whether a path is absolute and in its normal form with nothing to fold:
    // no empty, "." or ".." parts and no "/" at the end ("/" itself is plain).
    static bool isPlain(std::string_view path);

private:
    std::filesystem::path homeFolder(std::string_view variable, std::string_view fallback) const;
    std::string variable(std::string_view name) const;

    std::filesystem::path home_;
    std::filesystem::path systemRoot_;
    std::map<std::string, std::string> environment_;
    bool plainHome_ = false;
    bool plainRoot_ = false;
    std::filesystem::path dataHome_;
    std::filesystem::path configHome_;
    std::filesystem::path cacheHome_;
    std::filesystem::path stateHome_;
};

} // namespace duruzivoza

#pragma once

#include "Platform/FileSystemCalls.h"
#include "Platform/UserFolders.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Why a path is never removed, whatever a plan says.
struct RemovalRefusal {
    enum class Reason {
        notPlain,        // not a full path, or one with "." or ".." in it
        systemRoot,      // the root of the file system (or of the system root in use)
        homeFolder,      // the user's home folder itself
        homeAncestor,    // a folder that holds the home folder
        systemFolder,    // a top-level system folder such as /usr or /System
        applicationData, // the application's own data (removal log, settings, state), or a folder holding it
        mountPoint,      // where another file system is mounted
        outsideHome,     // named inside the home folder, but really lying outside it
    };

    std::filesystem::path path;
    Reason reason = Reason::notPlain;

    // The localized reason, naming the path.
    std::string description() const;

    friend bool operator==(const RemovalRefusal&, const RemovalRefusal&) = default;
};

// The last line of defence of the remover, in the spirit of
// `rm --preserve-root`: "/", the home folder, every folder above it and the
// top-level system folders are refused. A path is compared as written, with
// its parent folder resolved (a link above it cannot lead into a protected
// folder), and, for a folder, by its (device, inode) against every protected
// folder (a bind mount or another spelling of one is refused as well).
// The application's own folders (the removal log, its settings and state)
// are refused with everything inside them and every folder holding them.
// An entry a plan names inside the home folder is acted on only where it
// really lies inside the home: its real place (the folder holding it with
// every link resolved) must lie in the home folder's real location, or in the
// real location of one of the user's own folders below the home that holds
// its path (a cache folder the user keeps on another disk through
// "~/.cache -> /data/cache"). Everything is read afresh on each call.
class RemovalGuard {
public:
    // The folders directly below the root that are never removed: those of
    // Linux systems and those of macOS systems.
    static constexpr std::array<std::string_view, 28> topLevelSystemFolders{
        "bin", "boot",         "dev",     "etc",     "home",   "lib",   "lib32",   "lib64",  "libx32", "media",
        "mnt", "opt",          "proc",    "root",    "run",    "sbin",  "srv",     "sys",    "tmp",    "usr",
        "var", "Applications", "Library", "Network", "System", "Users", "Volumes", "private"};

    explicit RemovalGuard(std::filesystem::path home = UserFolders::home(), std::filesystem::path systemRoot = "/",
                          std::shared_ptr<const FileSystemCalls> calls = FileSystemCalls::shared(),
                          std::vector<std::filesystem::path> applicationFolders = liveApplicationFolders(),
                          std::optional<std::vector<std::filesystem::path>> userFolders = std::nullopt);

    // The refusal for a path, or nothing when the path may be removed.
    // `alsoApplicationData` adds folders refused like the application's own
    // (the removal log in use).
    std::optional<RemovalRefusal> refusal(const std::filesystem::path& path,
                                          const std::vector<std::filesystem::path>& alsoApplicationData = {}) const;

    // The refusal for acting on `real`, the place of the entry a plan names
    // `path` with every link above it resolved (as the scan recorded it):
    // the rules above for that place, and a place outside the home (or
    // outside the user's folder below the home that holds `path`) while
    // `path` lies in the home (outsideHome). The refusal names `path`.
    std::optional<RemovalRefusal>
    placeRefusal(const std::filesystem::path& path, const std::filesystem::path& real,
                 const std::vector<std::filesystem::path>& alsoApplicationData = {}) const;

    // The application's data, settings and state folders of the user.
    static std::vector<std::filesystem::path> liveApplicationFolders();
    // The user's own folders the scans search (the XDG homes, the folders of
    // "user-dirs.dirs" and the rest, ScanContainment::liveSearchedFolders):
    // the guard's user folders when none are given, read only when a place
    // outside the home asks for them.
    static std::vector<std::filesystem::path> liveUserFolders();

    // The path as the removal engine acts on it (PlainPath, the root
    // refused): absolute, repeated and trailing slashes dropped; absent when
    // it is empty, relative, holds a NUL byte or has a "." or ".." component,
    // or when it is the root itself.
    static std::optional<std::filesystem::path> plainPath(const std::filesystem::path& path);

    // The same rule on a path as written, touching no file: "/", `home`, a
    // folder above it and the top-level system folders (of "/" and of
    // `systemRoot`) give their reason, a path that is not plain gives
    // notPlain, anything else nothing. For paths taken from the environment
    // or the preferences, before they become places.
    static std::optional<RemovalRefusal::Reason> writtenRefusal(const std::filesystem::path& path,
                                                                const std::filesystem::path& home,
                                                                const std::filesystem::path& systemRoot = "/");

private:
    std::optional<RemovalRefusal::Reason> lexicalRefusal(const std::filesystem::path& plain,
                                                         const std::vector<std::string>& applicationData) const;

    std::filesystem::path home_;
    std::filesystem::path systemRoot_;
    std::shared_ptr<const FileSystemCalls> calls_;
    // Whether the place `real` of the entry named `path` lies outside the
    // home while `path` lies inside it (see placeRefusal).
    bool leavesHome(const std::filesystem::path& path, const std::filesystem::path& real) const;

    std::vector<std::filesystem::path> applicationFolders_;
    std::optional<std::vector<std::filesystem::path>> userFolders_;
};

} // namespace duruzivoza

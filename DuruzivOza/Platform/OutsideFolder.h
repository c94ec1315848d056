#pragma once

#include "Platform/FileSystemCalls.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The one check for a folder named from outside the program (an environment
// variable such as $TMPDIR or $XDG_CACHE_HOME, a line of "user-dirs.dirs", a
// model store's variable, a preference) before it becomes a place that is
// searched or removed from. Such a folder is refused when it is:
// - not a full plain path (relative, "." or ".." in it, a NUL byte);
// - the root folder (or the system root in use);
// - the home folder, or a folder holding it;
// - a top-level system folder ("/etc", "/usr", "/tmp", ...), or a folder below
//   one of those that hold the system ("/etc", "/usr", "/var", "/boot",
//   "/proc", "/sys", "/dev", "/run", "/opt", "/srv", "/snap" and the program
//   folders), unless it lies inside the home folder;
// - someone else's: a folder that exists and is not the user's (for the
//   temporary folder, a shared sticky folder of the administrator, such as
//   "/tmp", is fine too);
// - for the temporary folder, whose old entries are offered for removal, one
//   of the user's own searched folders (keepingClear: the XDG homes, the
//   folders of "user-dirs.dirs") or a folder holding one, inside the home or
//   not: its entries are the user's settings and documents.
// The rules hold for the path as written and for its real location (links
// resolved), so a link to "/etc" inside the home is refused as "/etc" is.
//
// A refused folder is never used: the caller takes the default the system
// names for it, and the refusal is noted once per source and value; the
// engine's logger writes each note to the log (see takeNotes).
class OutsideFolder {
public:
    enum class Kind {
        // A folder of the user's own (an XDG home, a folder "user-dirs.dirs"
        // names, a model store, a cache root).
        usersOwn,
        // The temporary folder: the user's own, or a shared sticky folder.
        temporary,
    };

    enum class Refusal {
        notPlain,
        root,
        home,
        homeAncestor,
        systemFolder,
        anotherUsers,
        usersFolder,
    };

    // The system folders whose whole tree is refused, below the root.
    static const std::vector<std::string_view>& systemTrees();

    // `home` and `systemRoot` as the caller uses them; `user` is whose folder
    // counts as one's own; `calls` examines the folder (following links).
    explicit OutsideFolder(std::filesystem::path home, std::filesystem::path systemRoot = "/",
                           std::optional<uid_t> user = std::nullopt,
                           std::shared_ptr<const FileSystemCalls> calls = nullptr);

    // The user's own folders a temporary folder may neither be nor hold.
    OutsideFolder& keepingClear(std::vector<std::filesystem::path> folders);

    // Why `folder` may not be searched or removed from, or nothing.
    std::optional<Refusal> refusal(std::string_view folder, Kind kind) const;

    // The folder to use for `source` (the variable or key that named it):
    // `value` when it is set, not empty and not refused; `fallback` when it
    // is unset or empty, or refused (then noted once). A value that names the
    // fallback itself is taken as it is.
    std::filesystem::path chosen(std::string_view source, std::optional<std::string_view> value,
                                 const std::filesystem::path& fallback, Kind kind) const;

    // The same without a fallback: the folder, or nothing when the value is
    // unset, empty or refused (then noted once, "none" standing for the
    // fallback).
    std::optional<std::filesystem::path> accepted(std::string_view source, std::optional<std::string_view> value,
                                                  Kind kind) const;

    // The folders of a search list from outside (the entries of $PATH,
    // $XDG_CONFIG_DIRS or $XDG_DATA_DIRS, separated by ":"), in order, each in
    // its normal form worked out as text ("/usr/./bin/" is "/usr/bin",
    // "/usr/lib/../bin" is "/usr/bin") before anything else is done with it.
    // An empty or relative entry is passed over, as the lists' own rules say;
    // one that holds a NUL byte or climbs above the root with ".."
    // ("/usr/../../outside/bin") is refused and noted under `source`, so a
    // caller that reads the folders below a system root never leaves it.
    // The folders are searched, never removed from: system folders are fine.
    static std::vector<std::filesystem::path> listedFolders(std::string_view source, std::string_view list);

    // Plain words for a refusal, for the log.
    static const char* name(Refusal refusal);

    // A refusal waiting to be written to the log.
    struct Note {
        std::string source;
        std::string value;
        Refusal refusal = Refusal::notPlain;
        std::string fallback;
    };

    // The refusals noted since the last call, each source and value once per
    // process. The logger takes them before it writes a line.
    static std::vector<Note> takeNotes();
    static bool hasNotes();
    // Called after each new note (by the logger, which installs it once).
    using Reporter = void (*)();
    static void setReporter(Reporter reporter);

private:
    std::optional<Refusal> ruleRefusal(const std::string& plain, const std::vector<std::string>& homes,
                                       Kind kind) const;
    static void note(std::string_view source, std::string_view value, Refusal refusal, const std::string& fallback);

    std::filesystem::path home_;
    std::filesystem::path systemRoot_;
    uid_t user_;
    std::shared_ptr<const FileSystemCalls> calls_;
    // Plain, as written and where they lead.
    std::vector<std::string> keptClear_;
};

} // namespace duruzivoza

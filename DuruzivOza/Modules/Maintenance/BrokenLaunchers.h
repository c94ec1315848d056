#pragma once

#include "Measurement/PathContainment.h"
#include "Model/ScanIdentity.h"
#include "Modules/Maintenance/PreferenceFiles.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Finds the user's launcher entries that no longer work: desktop entries
// (".desktop" files) at the top level of the user's applications folder
// ("$XDG_DATA_HOME/applications") that do not read as a desktop entry (binary
// bytes, invalid UTF-8, no "[Desktop Entry]" group), whose "TryExec"
// program does not exist, or whose "Exec" program is found nowhere (an
// absolute path that is no executable file, a name on no folder of the
// program search path). Like the preference files: only regular files (a
// link, a FIFO or a folder named like an entry is never looked at), never a
// hidden one, never one changed in the last minute, never one that cannot
// be read. A folder that is not inside the folder holding it (a link, or a
// place reached through one, PathContainment) yields nothing. Nothing is
// changed here. The autostart folders are never searched: an entry there is
// a startup item, which the startup module shows and switches.
class BrokenLaunchers {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;
    // Whether a program named by "TryExec" exists: an absolute path, or a
    // name looked for in the program search path.
    using ProgramLookup = std::function<bool(std::string_view program)>;

    enum class Reading {
        valid,   // a desktop entry whose TryExec, if any, is left to check
        broken,  // binary, invalid UTF-8 or without the "[Desktop Entry]" group
        unknown, // empty: left alone
    };

    static constexpr std::chrono::seconds settledFor{60};
    // Desktop entries are small; a larger file is not read and stays.
    static constexpr std::size_t contentLimit = 1024 * 1024;

    // `mounts`: the mount table each folder is checked against; empty: no
    // mount is known.
    BrokenLaunchers(
        std::vector<std::filesystem::path> folders, PathContainment::MountTableReader mounts,
        Clock now = [] { return std::chrono::system_clock::now(); }, ProgramLookup programExists = programOnSearchPath,
        std::shared_ptr<const PreferenceFiles> files = PreferenceFiles::shared());

    // The folder searched for a user's data folder: its "applications".
    static std::vector<std::filesystem::path> userFolders(const std::filesystem::path& dataHome);

    const std::vector<std::filesystem::path>& folders() const { return folders_; }

    // The broken entries with the identity of the very entry read, folder by
    // folder, each folder's sorted by name. Never throws.
    std::vector<ScanIdentity> find() const;

    // What the bytes of an entry are, and the "TryExec" value of its
    // "[Desktop Entry]" group, if it has one.
    static Reading reading(std::string_view bytes);
    static std::optional<std::string> tryExec(std::string_view bytes);
    // The program an application entry's "Exec" runs (the first argument,
    // or the one "env" runs); absent for an entry of another type, a hidden
    // or D-Bus activated one, one without a program, and one whose program
    // is a relative path.
    static std::optional<std::string> execProgram(std::string_view bytes);

    // The live lookup: an absolute path to an executable regular file, or a
    // name (no slash) found so in a folder of $PATH (the usual folders when
    // it is not set). A relative path with a slash is taken as existing.
    static bool programOnSearchPath(std::string_view program);

private:
    std::vector<std::filesystem::path> folders_;
    PathContainment::MountTableReader mounts_;
    Clock now_;
    ProgramLookup programExists_;
    std::shared_ptr<const PreferenceFiles> files_;
};

} // namespace duruzivoza

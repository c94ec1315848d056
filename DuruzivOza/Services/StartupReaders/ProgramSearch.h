#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Where a program named without a folder is found when an entry runs it: the
// first folder of a search path that holds an executable regular file of
// that name. An autostart entry runs with the session's PATH (the desktop
// entry rules); systemd looks in a fixed list of folders. The folders are
// read below the system root, so a generated root stands for the machine.
class ProgramSearch {
public:
    // `folders` are already below the system root (see sessionFolders).
    ProgramSearch(std::vector<std::filesystem::path> folders, std::filesystem::path systemRoot);

    // The folders of PATH in `environment` (else /usr/local/bin, /usr/bin and
    // /bin), each once, in their normal form (OutsideFolder::listedFolders:
    // relative entries passed over, one climbing above the root with ".."
    // refused). A folder inside `home` is kept as it is, any other is read
    // below `systemRoot`, which it then never leaves.
    static std::vector<std::filesystem::path> sessionFolders(const std::map<std::string, std::string>& environment,
                                                             const std::filesystem::path& home,
                                                             const std::filesystem::path& systemRoot);
    // systemd's search path for a command without a folder: /usr/local/sbin,
    // /usr/local/bin, /usr/sbin, /usr/bin, /sbin, /bin, below `systemRoot`.
    static std::vector<std::filesystem::path> systemdFolders(const std::filesystem::path& systemRoot);

    const std::vector<std::filesystem::path>& folders() const { return folders_; }

    // A program name as a search takes it: not empty, no "/", not an option
    // ("-…"), not a setting ("NAME=value"), not "." or "..".
    static bool isBareName(std::string_view name);

    // The first folder's executable regular file of that name (links
    // followed); nothing for a name that is not bare or is found nowhere.
    std::optional<std::filesystem::path> find(std::string_view name) const;

    // The program a command really runs, as ProgramSignatureProbe::subject
    // picks it, with names without a folder looked for first: the command's
    // own program, and the program an interpreter in front runs ("bash
    // script.sh", "env NAME=value tool"), options and settings between them
    // passed over. Interpreters are known by their installed path, merged-/usr
    // twins included. When nothing qualifies, the first element as found (or
    // as written when it was not found); nothing for an empty command.
    std::optional<std::string> subject(const std::vector<std::string>& command) const;

    // A path as installed: its part below the system root ("/usr/bin/bash"),
    // or the path itself when it lies elsewhere.
    std::string installed(const std::filesystem::path& path) const;

private:
    std::vector<std::filesystem::path> folders_;
    std::filesystem::path systemRoot_;
};

} // namespace duruzivoza

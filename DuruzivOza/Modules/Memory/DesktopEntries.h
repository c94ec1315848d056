#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duruzivoza {

// The device and inode of a file: the same program reached by two paths.
using FileID = std::pair<std::uint64_t, std::uint64_t>;

// The application names the desktop entries ("*.desktop" files in the
// "applications" folders of the data folders) give their programs, found by
// the file their Exec line starts. A program named without a folder is looked
// for in the usual program folders below the system root.
class DesktopEntries {
public:
    // Data folders in order of precedence (the user's own first); the first
    // entry naming a program wins.
    DesktopEntries(std::vector<std::filesystem::path> dataFolders, std::filesystem::path systemRoot);

    // The live folders: $XDG_DATA_HOME, then /usr/local/share and /usr/share.
    static DesktopEntries live();

    // The Name of the entry whose Exec starts the given file; read on first use.
    std::optional<std::string> name(const FileID& program) const;

    // The program of an Exec value: its first argument as the Desktop Entry
    // rules split and unquote it; empty when it names none.
    static std::string program(std::string_view exec);

    // The Icon value (a theme icon name or an absolute file) of the first
    // entry whose Exec starts a program inside `bundle` (the folder itself or
    // below it); read on first use.
    std::optional<std::string> icon(const std::filesystem::path& bundle) const;
    // The Icon value of one entry file; absent when it has none or cannot be read.
    static std::optional<std::string> iconOfEntry(const std::filesystem::path& entry);

private:
    void load() const;

    std::vector<std::filesystem::path> dataFolders_;
    std::filesystem::path systemRoot_;
    mutable bool loaded_ = false;
    mutable std::map<FileID, std::string> names_;
    // Absolute programs with the Icon of their entry, in precedence order.
    mutable std::vector<std::pair<std::string, std::string>> icons_;
};

} // namespace duruzivoza

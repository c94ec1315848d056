#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza::UserFolders {

// The user's home folder: $HOME when set and absolute, otherwise the password
// database entry of the real user id.
std::filesystem::path home();

// The folders below come from the environment or from "user-dirs.dirs" and
// pass the check of folders named from outside (OutsideFolder) first: a
// refused one gives the default, and the refusal is logged once.

// $XDG_DATA_HOME, default ~/.local/share (the counterpart of Application Support).
std::filesystem::path dataHome();

// $XDG_STATE_HOME, default ~/.local/state (logs live below it).
std::filesystem::path stateHome();

// $XDG_CACHE_HOME, default ~/.cache.
std::filesystem::path cacheHome();

// $XDG_CONFIG_HOME, default ~/.config.
std::filesystem::path configHome();

// $TMPDIR, default /tmp (the user's own folder or a shared sticky one).
std::filesystem::path temporary();

// The same from a given environment, for the user whose home is `home` on
// the system under `systemRoot`: $TMPDIR when it passes the check (refused
// below "/" and below `systemRoot` alike), else "tmp" of the system root.
// Modules built over an injected environment take their temporary folder
// only from here.
std::filesystem::path temporary(const std::map<std::string, std::string>& environment,
                                const std::filesystem::path& home, const std::filesystem::path& systemRoot = "/");

// The temporary folders a scan lists: temporary() of the environment, then
// "tmp" of the system root unless the first really is that folder.
std::vector<std::filesystem::path> temporaryFolders(const std::map<std::string, std::string>& environment,
                                                    const std::filesystem::path& home,
                                                    const std::filesystem::path& systemRoot = "/");

// The file naming the user's own folders: "user-dirs.dirs" in $XDG_CONFIG_HOME
// for the current user's home, else in "<home>/.config".
std::filesystem::path userDirsFile(const std::filesystem::path& home);

// The folders a "user-dirs.dirs" text names, by key ("DOWNLOAD" for the line
// XDG_DOWNLOAD_DIR="$HOME/Downloads"). A value is read only in the file's own
// form: in double quotes, either "$HOME" followed by nothing or a slash and
// the rest, or an absolute path; a backslash takes the next character as it
// is. A comment may follow the closing quote after blanks
// ("$HOME/D" # mine), as the shell that reads the file allows. A line in any other form (another variable, no quotes, a
// relative path, "." or ".." in it, a NUL byte anywhere in the value) is left out, as if it were not there, and so is a
// folder that is the home folder itself, the root folder or a folder holding the home. The last line of a key counts.
std::map<std::string, std::filesystem::path> parseUserDirs(std::string_view text, const std::filesystem::path& home);

// One of the user's folders ("DOWNLOAD", "DOCUMENTS", "PICTURES", "MUSIC",
// "VIDEOS", "DESKTOP") as "user-dirs.dirs" names it, or `home/englishName`
// when the file or its line for the key is absent (or unreadable), or when
// the folder is refused as one named from outside.
std::filesystem::path userDirectory(const std::filesystem::path& home, std::string_view key,
                                    std::string_view englishName);

// Every folder the file names for those six keys, in that order (none when
// the file is absent), leaving out the refused ones.
std::vector<std::filesystem::path> declaredUserDirectories(const std::filesystem::path& home);

} // namespace duruzivoza::UserFolders

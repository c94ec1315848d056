#pragma once

#include <filesystem>

namespace duruzivoza::UserFolders {

// The user's home folder: $HOME when set and absolute, otherwise the password
// database entry of the real user id.
std::filesystem::path home();

// $XDG_DATA_HOME, default ~/.local/share (the counterpart of Application Support).
std::filesystem::path dataHome();

// $XDG_STATE_HOME, default ~/.local/state (logs live below it).
std::filesystem::path stateHome();

// $XDG_CACHE_HOME, default ~/.cache.
std::filesystem::path cacheHome();

// $XDG_CONFIG_HOME, default ~/.config.
std::filesystem::path configHome();

// $TMPDIR, default /tmp.
std::filesystem::path temporary();

} // namespace duruzivoza::UserFolders

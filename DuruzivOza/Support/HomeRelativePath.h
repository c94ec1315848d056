#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace duruzivoza::HomeRelativePath {

// The path with the home folder replaced by "~" when it lies below the home
// ("~/Library/Caches"); any other path, and the home folder itself, unchanged.
std::string abbreviated(const std::filesystem::path& path, const std::filesystem::path& home);

// Like abbreviated(), but the home folder itself reads "~" too: how the
// subject of a scan-feed line is shortened.
std::string abbreviatedWithHome(const std::filesystem::path& path, const std::filesystem::path& home);

// The text between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
// ISOLATE, so a path keeps its left-to-right order inside right-to-left text.
std::string isolated(std::string_view text);

// isolated(abbreviated(path, home)): how paths are shown.
std::string display(const std::filesystem::path& path, const std::filesystem::path& home);

} // namespace duruzivoza::HomeRelativePath

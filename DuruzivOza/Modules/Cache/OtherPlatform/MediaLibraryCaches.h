#pragma once

#include "Measurement/PathSpellings.h"

#include <filesystem>
#include <string_view>

namespace duruzivoza::MediaLibraryCaches {

// A folder name under some Library/Caches that belongs to the system's media
// applications: one of the gated names, such a name followed by "." and more,
// or a name starting with "com.apple.AMP" or "com.apple.amp.".
bool isGated(std::string_view childName);

// The path has, somewhere, the components Library, Caches and a gated name in
// a row. Not bound to any home: the system library's caches count as well.
bool isGatedPath(std::string_view path);

// The standardized or the resolved spelling passes the path test.
bool contains(const std::filesystem::path& url);
bool contains(PathSpellingsView spellings);

} // namespace duruzivoza::MediaLibraryCaches

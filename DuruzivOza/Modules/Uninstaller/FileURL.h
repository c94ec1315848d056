#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace duruzivoza::FileURL {

// The path of a "file" URL text: scheme "file" (any case), then "//", an
// empty or "localhost" host, and an absolute path whose "%XX" escapes are
// decoded. Anything else (another scheme or host, no authority, a query or
// fragment, a broken escape, an escaped NUL) gives none.
std::optional<std::filesystem::path> path(std::string_view text);

} // namespace duruzivoza::FileURL

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace duruzivoza {

// The two spellings of a path that the privacy tests compare:
// - standardized: "." and ".." removed and a trailing "/" dropped, nothing resolved;
// - resolved: symbolic links resolved (as far as the path exists), then standardized.
// A path whose links cannot be resolved keeps its standardized spelling as its
// resolved one. All comparisons are on the text, exact and case-sensitive.
struct PathSpellings {
    std::string standardized;
    std::string resolved;

    static PathSpellings of(const std::filesystem::path& path);

    bool operator==(const PathSpellings&) const = default;
};

// Borrowed form used on the hot path of a walk, where both spellings live in
// buffers that grow and shrink with the depth.
struct PathSpellingsView {
    std::string_view standardized;
    std::string_view resolved;

    PathSpellingsView() = default;
    PathSpellingsView(std::string_view standardizedText, std::string_view resolvedText)
        : standardized(standardizedText), resolved(resolvedText) {}
    PathSpellingsView(const PathSpellings& spellings) // NOLINT(google-explicit-constructor)
        : standardized(spellings.standardized), resolved(spellings.resolved) {}
};

namespace PathText {

// "." and ".." removed lexically, repeated and trailing separators dropped.
std::string standardized(const std::filesystem::path& path);

// Symbolic links resolved in the part of the path that exists, the rest kept,
// then standardized; the standardized spelling when resolution fails.
std::string resolved(const std::filesystem::path& path);

// True when the path equals the folder or starts with the folder followed by "/":
// "/a/DocumentsOld" does not lie in "/a/Documents".
bool liesIn(std::string_view path, std::string_view folder);

} // namespace PathText
} // namespace duruzivoza

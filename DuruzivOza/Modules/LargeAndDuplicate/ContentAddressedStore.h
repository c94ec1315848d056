#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// A store whose files a tool manages: a git repository's metadata, a
// node_modules tree, a Dart pub cache. A duplicate inside one is not the
// user's to remove casually.
enum class ContentAddressedStore { git, nodeModules, pubCache };

namespace ContentAddressedStores {

// In the order they are tested.
inline constexpr std::array<ContentAddressedStore, 3> allCases{
    ContentAddressedStore::git, ContentAddressedStore::nodeModules, ContentAddressedStore::pubCache};

// The whole path component that marks the store: ".git", "node_modules", ".pub-cache".
std::string_view rawValue(ContentAddressedStore store);
std::optional<ContentAddressedStore> fromRawValue(std::string_view text);
std::string_view labelKey(ContentAddressedStore store);
// The localized name.
std::string label(ContentAddressedStore store);

// The first store, in case order, one of whose names is a whole component of
// the path (case-sensitive); none otherwise.
std::optional<ContentAddressedStore> owning(const std::filesystem::path& url);

} // namespace ContentAddressedStores
} // namespace duruzivoza

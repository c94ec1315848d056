#pragma once

#include "Modules/Uninstaller/ApplicationBundle.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza::ApplicationBundleReader {

// Where nested bundles are looked for, relative to the bundle.
inline constexpr std::array<std::string_view, 11> nestingPoints{"Contents/Library",
                                                                "Contents/Library/LoginItems",
                                                                "Contents/Library/SystemExtensions",
                                                                "Contents/Library/Automator",
                                                                "Contents/Library/QuickLook",
                                                                "Contents/XPCServices",
                                                                "Contents/PlugIns",
                                                                "Contents/Helpers",
                                                                "Contents/Frameworks",
                                                                "Contents/MacOS",
                                                                "Contents/Resources"};

// The whole record of one bundle. Code signatures cannot be read here, so
// the team and the application groups stay empty whatever `readsSignature`
// says. Never fails: what cannot be read stays empty.
ApplicationBundle read(const std::filesystem::path& url, bool readsSignature);

// "CFBundleIdentifier" of "Contents/Info.plist" (XML or binary); absent when
// missing, not a text or empty.
std::optional<std::string> bundleIdentifier(const std::filesystem::path& url);

// The identifiers of the entries directly at the nesting points (hidden
// entries skipped), without repeats, sorted by code point.
std::vector<std::string> nestedIdentifiers(const std::filesystem::path& url);

} // namespace duruzivoza::ApplicationBundleReader

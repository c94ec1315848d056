#pragma once

#include "Platform/CodeSigning.h"
#include "Services/LinuxApplications/ApplicationBundle.h"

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

// The signing team and the application groups (sorted, unusable names left
// out). Nothing is asked of the code-signing service when `readsSignature` is
// false; the live service of this system knows no signatures.
struct SigningInformation {
    std::optional<std::string> team;
    std::vector<std::string> groups;
    friend bool operator==(const SigningInformation&, const SigningInformation&) = default;
};
SigningInformation signingInformation(const std::filesystem::path& url, bool readsSignature,
                                      const CodeSigning& codeSigning);

// The whole record of one bundle. Never fails: what cannot be read stays
// empty.
ApplicationBundle read(const std::filesystem::path& url, bool readsSignature, const CodeSigning& codeSigning);

// "CFBundleIdentifier" of "Contents/Info.plist" (XML or binary); absent when
// missing, not a text, or not a usable identifier (ApplicationBundle::
// isUsableIdentifier).
std::optional<std::string> bundleIdentifier(const std::filesystem::path& url);

// The identifiers of the entries directly at the nesting points (hidden
// entries skipped), without repeats, sorted by code point.
std::vector<std::string> nestedIdentifiers(const std::filesystem::path& url);

} // namespace duruzivoza::ApplicationBundleReader

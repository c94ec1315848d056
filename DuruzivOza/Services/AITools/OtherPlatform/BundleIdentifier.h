#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza::BundleIdentifier {

// The identifier an application bundle declares in its Contents/Info.plist
// (XML or binary); none for a missing or malformed file or a value that is
// not a text. Given to the tool probe as its bundle reader.
std::optional<std::string> of(const std::filesystem::path& bundle);

} // namespace duruzivoza::BundleIdentifier

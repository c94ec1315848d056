#pragma once

#include "Modules/Cache/OtherPlatform/DerivedDataRoot.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// Finds the DerivedData folders of this user: the custom location set in
// Xcode's preferences, Xcode's default folder, and one per XcodeBuildMCP
// workspace. Reads, never changes, the file system and the preference.
//
// A custom location must be an absolute path of an existing folder, and is
// ignored (with one log line) when it is "/", the home folder, a folder
// above it or a top-level system folder: such a place is never a row.
class DerivedDataDiscovery {
public:
    // The string stored under a key of Xcode's preference domain; callable
    // from any thread.
    using PreferenceReader = std::function<std::optional<std::string>(const std::string& key)>;

    static constexpr const char* preferenceDomain = "com.apple.dt.Xcode";
    static constexpr const char* customLocationKey = "IDECustomDerivedDataLocation";

    explicit DerivedDataDiscovery(std::filesystem::path homeDirectory, PreferenceReader readXcodeDefault = nullptr);

    const std::filesystem::path& homeDirectory() const { return home_; }

    // The existing roots, each folder once: custom location, default, then
    // the workspaces in name order. Never fails.
    std::vector<DerivedDataRoot> roots() const;

    // The live preference reader. Xcode's preference domain does not exist
    // here, so it answers nothing.
    static std::optional<std::string> xcodeDefault(const std::string& key);

    // The stored value as a folder: trimmed, and only when it is absolute.
    static std::optional<std::filesystem::path> customLocation(const std::optional<std::string>& value);

    // The workspace name in a workspace folder's name: the text before a
    // last "-" followed by exactly twelve hexadecimal digits, else the name.
    static std::string workspaceName(const std::string& folderName);

private:
    std::vector<DerivedDataRoot> buildMCPRoots() const;

    std::filesystem::path home_;
    PreferenceReader readXcodeDefault_;
};

} // namespace duruzivoza

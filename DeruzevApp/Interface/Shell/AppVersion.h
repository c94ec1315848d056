#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace deruzev {

// The application's version as the build declares it.
struct AppVersion {
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildNumber;

    // Each value trimmed of surrounding white space; empty becomes absent.
    static AppVersion from(std::string_view shortVersion, std::string_view buildNumber);
    // This program's version, read once.
    static const AppVersion& current();

    // The value, or "?" when absent.
    std::string shortVersionText() const { return shortVersion.value_or("?"); }
    std::string buildNumberText() const { return buildNumber.value_or("?"); }
    // The version of the installed package: "<short version>-<build number>"
    // (Debian's upstream version and revision), the short version alone
    // without a build number; absent without a short version.
    std::optional<std::string> packageVersion() const;
};

} // namespace deruzev

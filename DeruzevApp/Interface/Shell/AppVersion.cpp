#include "Interface/Shell/AppVersion.h"

#include "AppVersionInfo.h"

namespace deruzev {
namespace {

std::optional<std::string> versionTrimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

AppVersion AppVersion::from(std::string_view shortVersion, std::string_view buildNumber) {
    return {versionTrimmed(shortVersion), versionTrimmed(buildNumber)};
}

std::optional<std::string> AppVersion::packageVersion() const {
    if (!shortVersion) {
        return std::nullopt;
    }
    return buildNumber ? *shortVersion + "-" + *buildNumber : *shortVersion;
}

const AppVersion& AppVersion::current() {
    static const AppVersion version = from(DERUZEV_SHORT_VERSION, DERUZEV_BUILD_NUMBER);
    return version;
}

} // namespace deruzev

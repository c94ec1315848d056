#include "Platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace duruzivoza::UserFolders {
namespace {

std::filesystem::path absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return std::filesystem::path(value);
}

std::filesystem::path xdgFolder(const char* name, const char* fallbackBelowHome) {
    auto fromEnvironment = absoluteFromEnvironment(name);
    if (!fromEnvironment.empty()) {
        return fromEnvironment;
    }
    return home() / fallbackBelowHome;
}

} // namespace

std::filesystem::path home() {
    auto fromEnvironment = absoluteFromEnvironment("HOME");
    if (!fromEnvironment.empty()) {
        return fromEnvironment;
    }
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return std::filesystem::path(result->pw_dir);
    }
    return std::filesystem::path("/");
}

std::filesystem::path dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path stateHome() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path cacheHome() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path configHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path temporary() {
    auto fromEnvironment = absoluteFromEnvironment("TMPDIR");
    return fromEnvironment.empty() ? std::filesystem::path("/tmp") : fromEnvironment;
}

} // namespace duruzivoza::UserFolders

#include "Platform/UserFolders.h"

#include "Platform/OutsideFolder.h"
#include "Platform/PlainPath.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/RegularFile.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <system_error>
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

std::optional<std::string_view> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string_view>(value);
}

// The folder a variable names when it passes the check of folders from
// outside, else the default below the home.
std::filesystem::path xdgFolder(const char* name, const char* fallbackBelowHome) {
    const auto homeFolder = home();
    return OutsideFolder(homeFolder)
        .chosen(name, environmentValue(name), homeFolder / fallbackBelowHome, OutsideFolder::Kind::usersOwn);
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

namespace {

// The four homes' variables and defaults below the home.
constexpr std::array<std::pair<const char*, const char*>, 4> xdgHomes{{{"XDG_DATA_HOME", ".local/share"},
                                                                       {"XDG_STATE_HOME", ".local/state"},
                                                                       {"XDG_CACHE_HOME", ".cache"},
                                                                       {"XDG_CONFIG_HOME", ".config"}}};

// The usual names of the folders "user-dirs.dirs" names.
constexpr std::array<std::string_view, 8> userDirectoryNames{"Desktop",  "Documents", "Downloads", "Music",
                                                             "Pictures", "Public",    "Templates", "Videos"};

} // namespace

std::filesystem::path dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path stateHome() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path cacheHome() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path configHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path temporary() { return temporary(ProcessEnvironment::current(), home()); }

std::filesystem::path temporary(const std::map<std::string, std::string>& environment,
                                const std::filesystem::path& home, const std::filesystem::path& systemRoot) {
    std::optional<std::string_view> value;
    if (auto found = environment.find("TMPDIR"); found != environment.end()) {
        value = found->second;
    }
    const auto fallback = systemRoot / "tmp";
    if (!value || value->empty()) {
        return fallback;
    }
    // The user's own searched folders, by default and as named: the four
    // homes and the folders of "user-dirs.dirs".
    std::vector<std::filesystem::path> own;
    const OutsideFolder check(home, systemRoot);
    for (const auto& [name, belowHome] : xdgHomes) {
        own.push_back(home / belowHome);
        if (auto named = environment.find(name);
            named != environment.end() && !check.refusal(named->second, OutsideFolder::Kind::usersOwn)) {
            own.emplace_back(named->second);
        }
    }
    for (auto name : userDirectoryNames) {
        own.push_back(home / name);
    }
    for (auto& declared : declaredUserDirectories(home)) {
        own.push_back(std::move(declared));
    }
    return OutsideFolder(home, systemRoot)
        .keepingClear(std::move(own))
        .chosen("TMPDIR", value, fallback, OutsideFolder::Kind::temporary);
}

std::vector<std::filesystem::path> temporaryFolders(const std::map<std::string, std::string>& environment,
                                                    const std::filesystem::path& home,
                                                    const std::filesystem::path& systemRoot) {
    // Where a folder really leads, so that two spellings of one count once.
    auto real = [](const std::filesystem::path& folder) {
        std::error_code error;
        auto resolved = std::filesystem::weakly_canonical(folder, error);
        auto text = (error || resolved.empty() ? folder : resolved).lexically_normal().native();
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        return text;
    };
    std::vector<std::filesystem::path> folders{temporary(environment, home, systemRoot)};
    const auto shared = systemRoot / "tmp";
    if (real(shared) != real(folders.front())) {
        folders.push_back(shared);
    }
    return folders;
}

namespace {

constexpr std::array<std::string_view, 6> userDirectoryKeys{"DOWNLOAD", "DOCUMENTS", "PICTURES",
                                                            "MUSIC",    "VIDEOS",    "DESKTOP"};

std::string_view trimmedSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The folder of one quoted value, or nothing when it is not in the file's form.
std::optional<std::filesystem::path> userDirValue(std::string_view value, const std::filesystem::path& home) {
    if (value.empty() || value.front() != '"') {
        return std::nullopt;
    }
    // The closing quote: the first one no backslash takes as it is.
    std::size_t close = std::string_view::npos;
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == '"') {
            close = i;
            break;
        }
    }
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // After it, as the shell that reads the file takes it: nothing, or blanks
    // and a comment.
    if (const auto tail = value.substr(close + 1); !tail.empty()) {
        const auto comment = tail.find_first_not_of(" \t");
        if (comment == 0 || tail[comment] != '#') {
            return std::nullopt;
        }
    }
    value = value.substr(1, close - 1);
    std::string path;
    if (value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/')) {
        path = home.native();
        value.remove_prefix(5);
    } else if (!value.starts_with('/')) {
        return std::nullopt;
    }
    // A NUL byte cannot stand in a path: the whole value is invalid, as
    // "$HOME/<NUL>x" would otherwise be read as the home folder itself.
    if (value.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            if (++i == value.size()) {
                return std::nullopt;
            }
            path.push_back(value[i]);
        } else if (c == '$' || c == '`' || c == '"') {
            return std::nullopt;
        } else {
            path.push_back(c);
        }
    }
    const auto plain = PlainPath::of(path, PlainPath::Root::allowed);
    if (!plain) {
        return std::nullopt;
    }
    const std::filesystem::path& normal = *plain;
    // Not the home folder, nor one holding it (the root folder among them).
    const auto homeNormal = home.lexically_normal();
    const auto relative = homeNormal.lexically_relative(normal);
    if (!relative.empty() && *relative.begin() != "..") {
        return std::nullopt;
    }
    return normal;
}

} // namespace

std::filesystem::path userDirsFile(const std::filesystem::path& home) {
    const auto config = home == UserFolders::home() ? configHome() : home / ".config";
    return config / "user-dirs.dirs";
}

std::map<std::string, std::filesystem::path> parseUserDirs(std::string_view text, const std::filesystem::path& home) {
    std::map<std::string, std::filesystem::path> folders;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto line = trimmedSpace(text.substr(position, end - position));
        position = end + 1;
        if (line.empty() || line.front() == '#' || !line.starts_with("XDG_")) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        auto name = line.substr(0, equals);
        if (!name.ends_with("_DIR") || name.size() <= 8) {
            continue;
        }
        const std::string key(name.substr(4, name.size() - 8));
        if (auto folder = userDirValue(line.substr(equals + 1), home)) {
            folders.insert_or_assign(key, std::move(*folder));
        }
    }
    return folders;
}

namespace {

std::string userDirsSource(std::string_view key) { return "XDG_" + std::string(key) + "_DIR"; }

} // namespace

std::filesystem::path userDirectory(const std::filesystem::path& home, std::string_view key,
                                    std::string_view englishName) {
    RegularFile::ReadOptions options;
    options.maxBytes = 64 * 1024;
    const auto fallback = home / englishName;
    if (auto text = RegularFile::read(userDirsFile(home), options)) {
        auto folders = parseUserDirs(*text, home);
        if (auto found = folders.find(std::string(key)); found != folders.end()) {
            return OutsideFolder(home).chosen(userDirsSource(key), found->second.native(), fallback,
                                              OutsideFolder::Kind::usersOwn);
        }
    }
    return fallback;
}

std::vector<std::filesystem::path> declaredUserDirectories(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> declared;
    RegularFile::ReadOptions options;
    options.maxBytes = 64 * 1024;
    auto text = RegularFile::read(userDirsFile(home), options);
    if (!text) {
        return declared;
    }
    const auto folders = parseUserDirs(*text, home);
    const OutsideFolder check(home);
    for (auto key : userDirectoryKeys) {
        if (auto found = folders.find(std::string(key)); found != folders.end()) {
            if (auto folder =
                    check.accepted(userDirsSource(key), found->second.native(), OutsideFolder::Kind::usersOwn)) {
                declared.push_back(std::move(*folder));
            }
        }
    }
    return declared;
}

} // namespace duruzivoza::UserFolders

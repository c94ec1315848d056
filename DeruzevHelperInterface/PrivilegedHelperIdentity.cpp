#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace deruzev::PrivilegedHelperIdentity {
namespace {

std::string requirement(std::string_view identifier, std::string_view team) {
    std::string text = "identifier \"";
    text += identifier;
    text += "\" and anchor apple generic and certificate leaf[subject.OU] = \"";
    text += team;
    text += '"';
    return text;
}

std::optional<std::filesystem::path> ownExecutable() {
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
        }
        buffer.resize(buffer.size() * 4);
    }
    return std::nullopt;
}

// The prefix when `executable` ends with `relative`, component by component.
std::optional<std::filesystem::path> prefixOf(const std::filesystem::path& executable, std::string_view relative) {
    std::vector<std::filesystem::path> own(executable.begin(), executable.end());
    const std::filesystem::path relativePath(relative);
    std::vector<std::filesystem::path> tail(relativePath.begin(), relativePath.end());
    if (own.size() <= tail.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (own[own.size() - tail.size() + i] != tail[i]) {
            return std::nullopt;
        }
    }
    std::filesystem::path prefix;
    for (std::size_t i = 0; i < own.size() - tail.size(); ++i) {
        prefix /= own[i];
    }
    return prefix;
}

} // namespace

std::string socketUnit() { return std::string(label) + ".socket"; }
std::string serviceUnit() { return std::string(label) + ".service"; }

std::string clientRequirement(std::string_view team) { return requirement(appIdentifier, team); }
std::string helperRequirement(std::string_view team) { return requirement(machServiceName, team); }

bool isRootOnly(const std::filesystem::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) {
        return false;
    }
    return facts.st_uid == 0 && (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> installPrefix(const std::filesystem::path& executable) {
    if (!executable.is_absolute()) {
        return std::nullopt;
    }
    auto normal = executable.lexically_normal();
    if (normal != executable) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> prefix;
    for (auto relative : {applicationRelativePath, helperRelativePath}) {
        if ((prefix = prefixOf(executable, relative))) {
            break;
        }
    }
    if (!prefix) {
        return std::nullopt;
    }
    struct stat facts {};
    if (::lstat(executable.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || !isRootOnly(executable)) {
        return std::nullopt;
    }
    // Every folder from the program's own up to the prefix.
    for (auto folder = executable.parent_path();; folder = folder.parent_path()) {
        if (::lstat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || !isRootOnly(folder)) {
            return std::nullopt;
        }
        if (folder == *prefix || folder == folder.parent_path()) {
            break;
        }
    }
    auto text = prefix->string();
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::filesystem::path> installedProgram(std::string_view installation, std::string_view relativePath,
                                                      const FileStatus& fileStatus) {
    const std::filesystem::path prefix(installation);
    const std::filesystem::path relative(relativePath);
    if (!prefix.is_absolute() || relative.empty() || relative.is_absolute()) {
        return std::nullopt;
    }
    for (const auto& part : relative) {
        if (part == ".." || part == ".") {
            return std::nullopt;
        }
    }
    auto rootOnly = [&fileStatus](const std::filesystem::path& path, bool folder) {
        struct stat facts {};
        if (fileStatus(path, facts) != 0) {
            return false;
        }
        const bool kind = folder ? S_ISDIR(facts.st_mode) : S_ISREG(facts.st_mode);
        return kind && facts.st_uid == 0 && (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    const auto program = prefix / relative;
    if (!rootOnly(program, false)) {
        return std::nullopt;
    }
    for (auto folder = program.parent_path(); folder != prefix; folder = folder.parent_path()) {
        if (!rootOnly(folder, true)) {
            return std::nullopt;
        }
    }
    return program;
}

std::optional<std::filesystem::path> installedProgram(std::string_view relativePath) {
    const auto prefix = installPrefix();
    if (!prefix) {
        return std::nullopt;
    }
    return installedProgram(*prefix, relativePath, [](const std::filesystem::path& path, struct stat& facts) {
        return ::lstat(path.c_str(), &facts);
    });
}

std::optional<std::string> installPrefix() {
    auto executable = ownExecutable();
    if (!executable) {
        return std::nullopt;
    }
    return installPrefix(*executable);
}

} // namespace deruzev::PrivilegedHelperIdentity

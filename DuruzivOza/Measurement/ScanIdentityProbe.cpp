#include "Measurement/ScanIdentityProbe.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace duruzivoza::ScanIdentityProbe {

namespace fs = std::filesystem;

ScanIdentity::Kind kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return ScanIdentity::Kind::file;
    case S_IFDIR:
        return ScanIdentity::Kind::folder;
    case S_IFLNK:
        return ScanIdentity::Kind::link;
    default:
        return ScanIdentity::Kind::other;
    }
}

std::optional<ScanIdentity> examine(const fs::path& path, int* errnoValue) {
    auto fail = [&](int error) -> std::optional<ScanIdentity> {
        if (errnoValue != nullptr) {
            *errnoValue = error;
        }
        return std::nullopt;
    };
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const fs::path entry(text);
    const std::string name = entry.filename().native();
    if (!entry.is_absolute() || name.empty() || name == "." || name == "..") {
        return fail(EINVAL);
    }
    // The path as a whole first: its own error (ENOENT, ENOTDIR,
    // ENAMETOOLONG ...) is the one that tells what became of it.
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0) {
        return fail(errno);
    }
    std::unique_ptr<char, decltype(&std::free)> parent(::realpath(entry.parent_path().c_str(), nullptr), &std::free);
    if (!parent) {
        return fail(errno);
    }
    const fs::path canonicalParent(parent.get());
    // The entry as reached through the resolved parent: the identity belongs
    // to the place the removal will act on.
    if (::lstat((canonicalParent / name).c_str(), &status) != 0) {
        return fail(errno);
    }
    return ScanIdentity{path, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        kindOf(status.st_mode), canonicalParent};
}

} // namespace duruzivoza::ScanIdentityProbe

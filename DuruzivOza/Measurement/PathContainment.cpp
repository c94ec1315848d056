#include "Measurement/PathContainment.h"

#include "Platform/PlainPath.h"
#include "Platform/RegularFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// The path in its plain form; absent when it is not a plain full path.
std::optional<fs::path> plain(const fs::path& path) { return PlainPath::of(path, PlainPath::Root::allowed); }

std::optional<fs::path> realLocation(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return fs::path(resolved.get());
}

} // namespace

PathContainment::PathContainment(fs::path searchedFolder, const MountTableReader& mounts)
    : searched_(plain(searchedFolder).value_or(searchedFolder)) {
    if (plain(searchedFolder)) {
        realSearched_ = realLocation(searched_);
    }
    if (auto table = mounts ? mounts() : std::nullopt) {
        mounts_ = MountInfo::parse(*table);
    }
}

bool PathContainment::isStrictlyBelow(const fs::path& path, const fs::path& folder) {
    auto pathPart = path.begin();
    for (auto folderPart = folder.begin(); folderPart != folder.end(); ++folderPart) {
        if (folderPart->empty()) {
            // A trailing slash of the folder.
            continue;
        }
        if (pathPart == path.end() || *pathPart != *folderPart) {
            return false;
        }
        ++pathPart;
    }
    for (; pathPart != path.end(); ++pathPart) {
        if (!pathPart->empty()) {
            return true;
        }
    }
    return false;
}

std::optional<fs::path> PathContainment::searchedFolderOf(const fs::path& place, const std::vector<fs::path>& folders) {
    std::optional<fs::path> best;
    for (const auto& folder : folders) {
        if (isStrictlyBelow(place, folder) &&
            (!best || std::distance(folder.begin(), folder.end()) > std::distance(best->begin(), best->end()))) {
            best = folder;
        }
    }
    return best;
}

PathContainment::Verdict PathContainment::check(const fs::path& place) const {
    const auto written = plain(place);
    if (!written || !plain(searched_) || !isStrictlyBelow(*written, searched_)) {
        return Verdict::notBelow;
    }
    struct stat status {};
    if (::lstat(written->c_str(), &status) != 0) {
        return errno == ENOENT ? Verdict::missing : Verdict::unreadable;
    }
    if (S_ISLNK(status.st_mode)) {
        return Verdict::placeIsLink;
    }
    if (!realSearched_) {
        return Verdict::unreadable;
    }
    const auto parent = realLocation(written->parent_path());
    if (!parent) {
        return errno == ENOENT ? Verdict::missing : Verdict::unreadable;
    }
    const fs::path real = *parent / written->filename();
    if (!isStrictlyBelow(real, *realSearched_)) {
        return Verdict::leadsOut;
    }
    for (const auto& mount : mounts_) {
        if (mount.mountPoint == real) {
            return Verdict::throughMount;
        }
        if (mount.root != "/" && isStrictlyBelow(mount.mountPoint, *realSearched_) &&
            isStrictlyBelow(real, mount.mountPoint)) {
            return Verdict::throughMount;
        }
    }
    return Verdict::inside;
}

bool PathContainment::recordsHere(const fs::path& place, const fs::path& recordedParent) const {
    const auto written = plain(place);
    const auto recorded = plain(recordedParent);
    // A searched folder that cannot be resolved (it is gone, and so is the
    // place) is taken as written.
    const fs::path& searched = realSearched_ ? *realSearched_ : searched_;
    if (!written || !recorded || (*recorded != searched && !isStrictlyBelow(*recorded, searched))) {
        return false;
    }
    const auto parent = realLocation(written->parent_path());
    return !parent || *parent == *recorded;
}

const char* PathContainment::name(Verdict verdict) {
    switch (verdict) {
    case Verdict::inside:
        return "inside";
    case Verdict::notBelow:
        return "not below";
    case Verdict::placeIsLink:
        return "a link";
    case Verdict::leadsOut:
        return "leads out";
    case Verdict::throughMount:
        return "through a mount";
    case Verdict::missing:
        return "missing";
    case Verdict::unreadable:
        return "unreadable";
    case Verdict::programFolder:
        return "the program's own folder";
    case Verdict::changed:
        return "changed since it was recorded";
    }
    return "?";
}

} // namespace duruzivoza

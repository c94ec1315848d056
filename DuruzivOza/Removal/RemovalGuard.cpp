#include "Removal/RemovalGuard.h"

#include "Measurement/ScanContainment.h"
#include "Platform/PlainPath.h"
#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// Whether `folder` lies strictly above `path` (both plain).
bool isStrictAncestor(const std::string& folder, const std::string& path) {
    if (folder == "/") {
        return path != "/";
    }
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    auto canonical = fs::canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    return canonical;
}

} // namespace

std::string RemovalRefusal::description() const {
    std::string text = validUtf8(path.native());
    switch (reason) {
    case Reason::notPlain:
        return L("error.removal.refused.not_plain", text);
    case Reason::systemRoot:
        return L("error.removal.refused.root", text);
    case Reason::homeFolder:
        return L("error.removal.refused.home", text);
    case Reason::homeAncestor:
        return L("error.removal.refused.home_ancestor", text);
    case Reason::systemFolder:
        return L("error.removal.refused.system_folder", text);
    case Reason::applicationData:
        return L("error.removal.refused.application_data", text);
    case Reason::mountPoint:
        return L("error.removal.refused.mount_point", text);
    case Reason::outsideHome:
        return L("error.removal.refused.outside_home", text);
    }
    return L("error.removal.refused.not_plain", text);
}

RemovalGuard::RemovalGuard(fs::path home, fs::path systemRoot, std::shared_ptr<const FileSystemCalls> calls,
                           std::vector<fs::path> applicationFolders, std::optional<std::vector<fs::path>> userFolders)
    : home_(std::move(home)), systemRoot_(std::move(systemRoot)),
      calls_(calls ? std::move(calls) : FileSystemCalls::shared()), applicationFolders_(std::move(applicationFolders)),
      userFolders_(std::move(userFolders)) {}

std::vector<fs::path> RemovalGuard::liveUserFolders() { return ScanContainment::liveSearchedFolders(); }

std::vector<fs::path> RemovalGuard::liveApplicationFolders() {
    // The data folder holds the removal log; the settings and the state
    // (the application's own log) have folders of their own.
    return {UserFolders::dataHome() / "com.zelbrantovik.deruzev", UserFolders::configHome() / "deruzev",
            UserFolders::stateHome() / "deruzev"};
}

std::optional<fs::path> RemovalGuard::plainPath(const fs::path& path) {
    return PlainPath::of(path, PlainPath::Root::refused);
}

namespace {

// The rule on a plain path's text, against the roots, the spellings of the
// home folder and the application's own folders.
std::optional<RemovalRefusal::Reason> ruleRefusal(const std::string& text, const std::vector<std::string>& roots,
                                                  const std::vector<std::string>& homes,
                                                  const std::vector<std::string>& applicationData) {
    for (const auto& root : roots) {
        if (text == root) {
            return RemovalRefusal::Reason::systemRoot;
        }
    }
    for (const auto& home : homes) {
        if (text == home) {
            return RemovalRefusal::Reason::homeFolder;
        }
    }
    for (const auto& home : homes) {
        if (isStrictAncestor(text, home)) {
            return RemovalRefusal::Reason::homeAncestor;
        }
    }
    for (const auto& root : roots) {
        for (auto top : RemovalGuard::topLevelSystemFolders) {
            std::string folder = root == "/" ? "/" + std::string(top) : root + "/" + std::string(top);
            if (text == folder) {
                return RemovalRefusal::Reason::systemFolder;
            }
        }
    }
    for (const auto& folder : applicationData) {
        // The folder, everything inside it, and every folder holding it.
        if (text == folder || isStrictAncestor(folder, text) || isStrictAncestor(text, folder)) {
            return RemovalRefusal::Reason::applicationData;
        }
    }
    return std::nullopt;
}

std::vector<std::string> rootsOf(const fs::path& systemRoot) {
    std::vector<std::string> roots{"/"};
    if (auto root = RemovalGuard::plainPath(systemRoot); root && root->native() != "/") {
        roots.push_back(root->native());
    }
    return roots;
}

} // namespace

std::optional<RemovalRefusal::Reason>
RemovalGuard::lexicalRefusal(const fs::path& plain, const std::vector<std::string>& applicationData) const {
    std::vector<std::string> homes;
    if (auto home = plainPath(home_)) {
        homes.push_back(home->native());
        if (auto canonical = resolved(*home); canonical && canonical->native() != home->native()) {
            homes.push_back(canonical->native());
        }
    }
    return ruleRefusal(plain.native(), rootsOf(systemRoot_), homes, applicationData);
}

std::optional<RemovalRefusal::Reason> RemovalGuard::writtenRefusal(const fs::path& path, const fs::path& home,
                                                                   const fs::path& systemRoot) {
    auto plain = PlainPath::of(path, PlainPath::Root::allowed);
    if (!plain) {
        return RemovalRefusal::Reason::notPlain;
    }
    if (plain->native() == "/") {
        return RemovalRefusal::Reason::systemRoot;
    }
    std::vector<std::string> homes;
    if (auto plainHome = plainPath(home)) {
        homes.push_back(plainHome->native());
    }
    return ruleRefusal(plain->native(), rootsOf(systemRoot), homes, {});
}

std::optional<RemovalRefusal> RemovalGuard::refusal(const fs::path& path,
                                                    const std::vector<fs::path>& alsoApplicationData) const {
    auto plain = PlainPath::of(path, PlainPath::Root::allowed);
    if (!plain) {
        return RemovalRefusal{path, RemovalRefusal::Reason::notPlain};
    }
    if (plain->native() == "/") {
        return RemovalRefusal{path, RemovalRefusal::Reason::systemRoot};
    }
    // The application's folders as written and with their links resolved.
    std::vector<fs::path> applicationFolders = applicationFolders_;
    applicationFolders.insert(applicationFolders.end(), alsoApplicationData.begin(), alsoApplicationData.end());
    std::vector<std::string> applicationData;
    for (const auto& folder : applicationFolders) {
        if (auto written = plainPath(folder)) {
            applicationData.push_back(written->native());
            if (auto canonical = resolved(*written); canonical && canonical->native() != written->native()) {
                applicationData.push_back(canonical->native());
            } else if (!canonical) {
                // A folder not made yet: its nearest existing folder resolved.
                fs::path existing = written->parent_path();
                fs::path rest = written->filename();
                while (!existing.empty() && existing != existing.parent_path()) {
                    if (auto above = resolved(existing)) {
                        if (auto spelled = plainPath(*above / rest)) {
                            applicationData.push_back(spelled->native());
                        }
                        break;
                    }
                    rest = existing.filename() / rest;
                    existing = existing.parent_path();
                }
            }
        }
    }
    if (auto reason = lexicalRefusal(*plain, applicationData)) {
        return RemovalRefusal{path, *reason};
    }

    // Where the path really leads: its parent folder with every link resolved.
    if (auto parent = resolved(plain->parent_path())) {
        if (auto real = PlainPath::of(*parent / plain->filename(), PlainPath::Root::allowed)) {
            if (auto reason = lexicalRefusal(*real, applicationData)) {
                return RemovalRefusal{path, *reason};
            }
        }
    }

    // A folder that is one of the protected folders under another name.
    EntryStatus subject;
    if (calls_->statAt(AT_FDCWD, plain->c_str(), subject) != 0 || !subject.isDirectory()) {
        return std::nullopt;
    }
    std::vector<std::pair<fs::path, RemovalRefusal::Reason>> protectedFolders;
    protectedFolders.emplace_back("/", RemovalRefusal::Reason::systemRoot);
    protectedFolders.emplace_back(systemRoot_, RemovalRefusal::Reason::systemRoot);
    for (const fs::path& home : {home_, resolved(home_).value_or(home_)}) {
        protectedFolders.emplace_back(home, RemovalRefusal::Reason::homeFolder);
        for (fs::path above = home.parent_path(); !above.empty(); above = above.parent_path()) {
            protectedFolders.emplace_back(above, RemovalRefusal::Reason::homeAncestor);
            if (above == above.parent_path()) {
                break;
            }
        }
    }
    for (const fs::path& root : {fs::path("/"), systemRoot_}) {
        for (auto top : topLevelSystemFolders) {
            protectedFolders.emplace_back(root / top, RemovalRefusal::Reason::systemFolder);
        }
    }
    // The application's folders and every folder holding them, by identity.
    for (const auto& folder : applicationFolders) {
        for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
            protectedFolders.emplace_back(at, RemovalRefusal::Reason::applicationData);
            if (at == at.parent_path()) {
                break;
            }
        }
    }
    for (const auto& [folder, reason] : protectedFolders) {
        EntryStatus status;
        if (!folder.empty() && calls_->statFollowing(folder.c_str(), status) == 0 && status.sameObject(subject)) {
            return RemovalRefusal{path, reason};
        }
    }
    return std::nullopt;
}

std::optional<RemovalRefusal> RemovalGuard::placeRefusal(const fs::path& path, const fs::path& real,
                                                         const std::vector<fs::path>& alsoApplicationData) const {
    auto refused = refusal(real, alsoApplicationData);
    if (!refused && leavesHome(path, real)) {
        refused = RemovalRefusal{path, RemovalRefusal::Reason::outsideHome};
    }
    if (refused) {
        refused->path = path;
    }
    return refused;
}

bool RemovalGuard::leavesHome(const fs::path& path, const fs::path& real) const {
    const auto written = PlainPath::of(path, PlainPath::Root::refused);
    const auto place = PlainPath::of(real, PlainPath::Root::refused);
    const auto home = PlainPath::of(home_, PlainPath::Root::refused);
    if (!written || !place || !home) {
        // Not plain: the other rules refuse it; no home: nothing lies in it.
        return false;
    }
    const fs::path realHome = resolved(*home).value_or(*home);
    // The path as written, and as its folder resolves now (a home named
    // through a link above it).
    std::vector<std::string> spellings{written->native()};
    if (auto parent = resolved(written->parent_path())) {
        if (auto now = PlainPath::of(*parent / written->filename(), PlainPath::Root::refused)) {
            spellings.push_back(now->native());
        }
    }
    auto inHome = [&](const std::string& text) {
        return isStrictAncestor(home->native(), text) || isStrictAncestor(realHome.native(), text);
    };
    if (std::none_of(spellings.begin(), spellings.end(), inHome) ||
        isStrictAncestor(realHome.native(), place->native())) {
        return false;
    }
    // The user's own folders below the home that hold the path may lie
    // elsewhere through a link; their real location holds the place.
    for (const auto& folder : userFolders_ ? *userFolders_ : liveUserFolders()) {
        const auto plainFolder = PlainPath::of(folder, PlainPath::Root::refused);
        if (!plainFolder || !inHome(plainFolder->native())) {
            continue;
        }
        const bool holdsPath = std::any_of(spellings.begin(), spellings.end(), [&](const std::string& text) {
            return isStrictAncestor(plainFolder->native(), text);
        });
        if (const auto realFolder = resolved(*plainFolder);
            holdsPath && realFolder && isStrictAncestor(realFolder->native(), place->native())) {
            return false;
        }
    }
    return true;
}

} // namespace duruzivoza

#include "Services/LinuxApplications/PackageExecutables.h"

#include "Platform/RegularFile.h"
#include "Services/LinuxApplications/DpkgLog.h"
#include "Services/LinuxApplications/LinuxApplication.h"
#include "Support/ExecutablePath.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_set>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t packageFileListLimit = 64 * 1024 * 1024;
// The kernel keeps a process's command name to 15 bytes.
constexpr std::size_t commandNameLength = 15;

// Interpreters the launchers' list leaves out.
constexpr std::array<std::string_view, 10> interpreters{"nodejs", "lua",   "luajit", "php",         "tclsh",
                                                        "wish",   "guile", "pypy",   "gjs-console", "busybox"};

// The folders a merged /usr joins: "/bin/tool" is "/usr/bin/tool".
constexpr std::array<std::string_view, 6> mergedFolders{"/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/"};

// When the folder of lists last changed: a package installed, upgraded or
// removed renames or removes a list in it.
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const FolderStamp&, const FolderStamp&) = default;
};

std::optional<FolderStamp> stampOf(const fs::path& folder) {
    struct stat facts {};
    if (::stat(folder.c_str(), &facts) != 0) {
        return std::nullopt;
    }
    return FolderStamp{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino),
                       static_cast<std::int64_t>(facts.st_mtim.tv_sec),
                       static_cast<std::int64_t>(facts.st_mtim.tv_nsec)};
}

// The path and its other spelling across the merged /usr.
std::vector<std::string> spellings(std::string installed) {
    std::vector<std::string> found{installed};
    for (auto folder : mergedFolders) {
        if (installed.starts_with(folder)) {
            found.push_back("/usr" + installed);
            break;
        }
        if (installed.starts_with("/usr/") && std::string_view(installed).substr(4).starts_with(folder)) {
            found.push_back(installed.substr(4));
            break;
        }
    }
    return found;
}

} // namespace

struct PackageExecutables::Shared {
    // The root with links resolved, as the kernel names the executables
    // below it; empty for "/".
    std::string root;
    fs::path procRoot;

    struct List {
        bool readable = false;
        std::unordered_set<std::string> paths;
        // The file names of its programs, cut as the kernel cuts command
        // names; read when first asked for.
        std::optional<std::set<std::string>> programNames;
    };

    std::mutex lock;
    std::optional<FolderStamp> seen;
    // The list files of every package, by package name: read when a package
    // has no plain "<name>.list".
    std::optional<std::map<std::string, std::vector<fs::path>>> archLists;
    std::map<std::string, List, std::less<>> lists;

    fs::path rooted(std::string_view installed) const { return fs::path(root + std::string(installed)); }
    fs::path infoFolder() const { return rooted("/var/lib/dpkg/info"); }

    // Drops what was read once dpkg changed its lists.
    void refresh() {
        auto now = stampOf(infoFolder());
        if (now != seen) {
            seen = now;
            archLists.reset();
            lists.clear();
        }
    }

    std::vector<fs::path> listFiles(const std::string& package) {
        const auto plain = infoFolder() / (package + ".list");
        struct stat facts {};
        if (::stat(plain.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) {
            return {plain};
        }
        if (!archLists) {
            archLists.emplace();
            std::error_code error;
            for (fs::directory_iterator entries(infoFolder(), error), end; !error && entries != end;
                 entries.increment(error)) {
                const auto name = entries->path().filename().string();
                const auto colon = name.find(':');
                if (colon != std::string::npos && name.ends_with(".list")) {
                    (*archLists)[name.substr(0, colon)].push_back(entries->path());
                }
            }
        }
        auto found = archLists->find(package);
        return found == archLists->end() ? std::vector<fs::path>{} : found->second;
    }

    List& list(const std::string& package) {
        if (auto found = lists.find(package); found != lists.end()) {
            return found->second;
        }
        List made;
        // The name comes from the package database: it must not lead the
        // path of its list elsewhere.
        if (DpkgLog::isPackageName(package)) {
            for (const auto& file : listFiles(package)) {
                const auto text = RegularFile::read(file, {.maxBytes = packageFileListLimit});
                if (!text) {
                    continue;
                }
                made.readable = true;
                std::size_t position = 0;
                while (position < text->size()) {
                    auto end = text->find('\n', position);
                    if (end == std::string::npos) {
                        end = text->size();
                    }
                    if (end > position && (*text)[position] == '/') {
                        made.paths.emplace(*text, position, end - position);
                    }
                    position = end + 1;
                }
            }
        }
        return lists.emplace(package, std::move(made)).first->second;
    }

    const std::set<std::string>& programNames(List& list) {
        if (!list.programNames) {
            list.programNames.emplace();
            for (const auto& path : list.paths) {
                const auto name = ExecutablePath::lastComponent(path);
                struct stat facts {};
                if (name.empty() || isInterpreter(name) || ::lstat(rooted(path).c_str(), &facts) != 0 ||
                    !S_ISREG(facts.st_mode) || (facts.st_mode & 0111) == 0) {
                    continue;
                }
                list.programNames->emplace(name.substr(0, commandNameLength));
            }
        }
        return *list.programNames;
    }

    // The executable's path as a package installed it; empty when it lies
    // outside the root.
    std::string installedPath(const std::string& path) const {
        if (root.empty()) {
            return path;
        }
        if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/') {
            return path.substr(root.size());
        }
        return {};
    }

    // Whether the listed path names the file the process runs.
    bool isExecutableOf(const RunningProcess& process, const std::string& listed) const {
        struct stat executable {};
        const auto link = procRoot / std::to_string(process.pid) / "exe";
        const bool examined = ::stat(link.c_str(), &executable) == 0;
        if (examined && executable.st_nlink == 0) {
            return true; // replaced under it since it started: only its path is left
        }
        struct stat file {};
        if (::lstat(rooted(listed).c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
            return false;
        }
        return !examined || (executable.st_dev == file.st_dev && executable.st_ino == file.st_ino);
    }

    // Whether the process runs one of the list's files.
    bool runs(const RunningProcess& process, const List& list) const {
        if (process.ownedByAnotherUser || process.pid <= 0 || process.path.empty() || !list.readable ||
            isInterpreter(ExecutablePath::lastComponent(process.path))) {
            return false;
        }
        auto installed = installedPath(process.path);
        if (installed.empty()) {
            return false;
        }
        for (const auto& spelling : spellings(std::move(installed))) {
            if (list.paths.contains(spelling) && isExecutableOf(process, spelling)) {
                return true;
            }
        }
        return false;
    }
};

PackageExecutables::PackageExecutables(fs::path systemRoot, fs::path procRoot) : shared_(std::make_shared<Shared>()) {
    std::error_code error;
    auto real = fs::weakly_canonical(systemRoot, error);
    auto root = (error ? systemRoot.lexically_normal() : real).string();
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    shared_->root = std::move(root);
    shared_->procRoot = std::move(procRoot);
}

bool PackageExecutables::isInterpreter(std::string_view fileName) {
    auto bare = fileName;
    while (!bare.empty() && (std::isdigit(static_cast<unsigned char>(bare.back())) != 0 || bare.back() == '.' ||
                             bare.back() == '-' || bare.back() == '_')) {
        bare.remove_suffix(1);
    }
    for (auto name : {fileName, bare}) {
        if (LinuxApplication::isLauncher(name) ||
            std::find(interpreters.begin(), interpreters.end(), name) != interpreters.end()) {
            return true;
        }
    }
    return false;
}

std::vector<std::optional<std::size_t>> PackageExecutables::owners(const std::vector<RunningProcess>& processes,
                                                                   const std::vector<std::string>& packages) const {
    std::vector<std::optional<std::size_t>> found(processes.size());
    if (!shared_ || packages.empty()) {
        return found;
    }
    std::lock_guard guard(shared_->lock);
    shared_->refresh();
    std::vector<const Shared::List*> lists;
    for (const auto& package : packages) {
        lists.push_back(&shared_->list(package));
    }
    for (std::size_t index = 0; index < processes.size(); ++index) {
        for (std::size_t package = 0; package < lists.size(); ++package) {
            if (shared_->runs(processes[index], *lists[package])) {
                found[index] = package;
                break;
            }
        }
    }
    return found;
}

RunningStatus PackageExecutables::status(std::string_view package, const std::vector<RunningProcess>& snapshot) const {
    if (!shared_) {
        return RunningStatus::unknown();
    }
    std::lock_guard guard(shared_->lock);
    shared_->refresh();
    auto& list = shared_->list(std::string(package));
    if (!list.readable) {
        return RunningStatus::unknown();
    }
    for (const auto& process : snapshot) {
        if (shared_->runs(process, list)) {
            return RunningStatus::running(process.name);
        }
    }
    for (const auto& process : snapshot) {
        if (!process.ownedByAnotherUser && process.executableUnreadable &&
            shared_->programNames(list).contains(process.name.substr(0, commandNameLength))) {
            return RunningStatus::unknown();
        }
    }
    return RunningStatus::notRunning();
}

} // namespace duruzivoza

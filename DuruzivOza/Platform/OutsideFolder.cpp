#include "Platform/OutsideFolder.h"

#include "Platform/PlainPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// The folders directly below a root that are never a folder of one's own.
constexpr std::array<std::string_view, 29> topLevelFolders{
    "bin", "boot", "dev",          "etc",     "home",    "lib",    "lib32", "lib64",   "libx32", "media",
    "mnt", "opt",  "proc",         "root",    "run",     "sbin",   "snap",  "srv",     "sys",    "tmp",
    "usr", "var",  "Applications", "Library", "Network", "System", "Users", "Volumes", "private"};

// The text in its plain form; "/" stays "/".
std::optional<std::string> plainText(std::string_view text) { return PlainPath::text(text, PlainPath::Root::allowed); }

// The lexical normal form of a full path: "." and empty parts dropped, ".."
// taking back the part before it; absent when it holds a NUL byte or a ".."
// would climb above the root.
std::optional<std::string> normalText(std::string_view text) {
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('/', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto part = text.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string normal;
    for (auto part : parts) {
        normal += '/';
        normal += part;
    }
    return normal.empty() ? std::string("/") : normal;
}

// Whether `folder` lies strictly above `path` (both plain).
bool isStrictlyAbove(const std::string& folder, const std::string& path) {
    if (folder == "/") {
        return path != "/";
    }
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string below(const std::string& root, std::string_view name) {
    return root == "/" ? "/" + std::string(name) : root + "/" + std::string(name);
}

struct NoteBook {
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> noted;
    std::vector<OutsideFolder::Note> waiting;
    std::atomic<bool> hasWaiting{false};
    std::atomic<OutsideFolder::Reporter> reporter{nullptr};
};

NoteBook& noteBook() {
    static NoteBook book;
    return book;
}

} // namespace

const std::vector<std::string_view>& OutsideFolder::systemTrees() {
    static const std::vector<std::string_view> trees{"etc",  "usr", "var",   "boot",  "proc",  "sys",
                                                     "dev",  "run", "opt",   "srv",   "snap",  "bin",
                                                     "sbin", "lib", "lib32", "lib64", "libx32"};
    return trees;
}

OutsideFolder::OutsideFolder(fs::path home, fs::path systemRoot, std::optional<uid_t> user,
                             std::shared_ptr<const FileSystemCalls> calls)
    : home_(std::move(home)), systemRoot_(std::move(systemRoot)), user_(user ? *user : ::geteuid()),
      calls_(calls ? std::move(calls) : FileSystemCalls::shared()) {}

OutsideFolder& OutsideFolder::keepingClear(std::vector<fs::path> folders) {
    for (const auto& folder : folders) {
        auto plain = plainText(folder.native());
        if (!plain) {
            continue;
        }
        std::error_code error;
        if (auto real = fs::weakly_canonical(*plain, error); !error) {
            if (auto realPlain = plainText(real.native()); realPlain && *realPlain != *plain) {
                keptClear_.push_back(std::move(*realPlain));
            }
        }
        keptClear_.push_back(std::move(*plain));
    }
    return *this;
}

std::optional<OutsideFolder::Refusal>
OutsideFolder::ruleRefusal(const std::string& plain, const std::vector<std::string>& homes, Kind kind) const {
    std::vector<std::string> roots{"/"};
    if (auto root = plainText(systemRoot_.native()); root && *root != "/") {
        roots.push_back(*root);
    }
    for (const auto& root : roots) {
        if (plain == root) {
            return Refusal::root;
        }
    }
    for (const auto& home : homes) {
        if (plain == home) {
            return Refusal::home;
        }
    }
    for (const auto& home : homes) {
        if (isStrictlyAbove(plain, home)) {
            return Refusal::homeAncestor;
        }
    }
    if (kind == Kind::temporary) {
        for (const auto& folder : keptClear_) {
            if (plain == folder || isStrictlyAbove(plain, folder)) {
                return Refusal::usersFolder;
            }
        }
    }
    // Inside the home the user decides, wherever the home itself lies.
    for (const auto& home : homes) {
        if (isStrictlyAbove(home, plain)) {
            return std::nullopt;
        }
    }
    for (const auto& root : roots) {
        for (auto top : topLevelFolders) {
            if (plain == below(root, top)) {
                return Refusal::systemFolder;
            }
        }
        // A system tree is refused whole: its top as well as what lies below.
        for (auto tree : systemTrees()) {
            const auto top = below(root, tree);
            if (plain == top || isStrictlyAbove(top, plain)) {
                return Refusal::systemFolder;
            }
        }
    }
    return std::nullopt;
}

std::optional<OutsideFolder::Refusal> OutsideFolder::refusal(std::string_view folder, Kind kind) const {
    const auto plain = plainText(folder);
    if (!plain) {
        return Refusal::notPlain;
    }
    std::vector<std::string> homes;
    if (auto home = plainText(home_.native())) {
        homes.push_back(*home);
        std::error_code error;
        if (auto real = fs::canonical(*home, error); !error) {
            if (auto realHome = plainText(real.native()); realHome && *realHome != *home) {
                homes.push_back(*realHome);
            }
        }
    }
    if (auto refused = ruleRefusal(*plain, homes, kind)) {
        return refused;
    }
    // Where it really leads: every link in it resolved (as far as it exists).
    std::error_code error;
    if (auto real = fs::weakly_canonical(*plain, error); !error) {
        if (auto realPlain = plainText(real.native()); realPlain && *realPlain != *plain) {
            if (auto refused = ruleRefusal(*realPlain, homes, kind)) {
                return refused;
            }
        }
    }
    // Whose it is, when it is there.
    EntryStatus status;
    if (calls_->statFollowing(plain->c_str(), status) == 0 && status.owner != user_) {
        const bool sharedSticky = kind == Kind::temporary && status.owner == 0 && (status.mode & S_ISVTX) != 0;
        if (!sharedSticky) {
            return Refusal::anotherUsers;
        }
    }
    return std::nullopt;
}

fs::path OutsideFolder::chosen(std::string_view source, std::optional<std::string_view> value, const fs::path& fallback,
                               Kind kind) const {
    if (!value || value->empty()) {
        return fallback;
    }
    if (auto plain = plainText(*value); plain && plain == plainText(fallback.native())) {
        return fs::path(std::string(*value));
    }
    if (auto refused = refusal(*value, kind)) {
        note(source, *value, *refused, fallback.native());
        return fallback;
    }
    return fs::path(std::string(*value));
}

std::optional<fs::path> OutsideFolder::accepted(std::string_view source, std::optional<std::string_view> value,
                                                Kind kind) const {
    if (!value || value->empty()) {
        return std::nullopt;
    }
    if (auto refused = refusal(*value, kind)) {
        note(source, *value, *refused, "none");
        return std::nullopt;
    }
    return fs::path(std::string(*value));
}

std::vector<fs::path> OutsideFolder::listedFolders(std::string_view source, std::string_view list) {
    std::vector<fs::path> folders;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        const auto entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty() || entry.front() != '/') {
            continue;
        }
        if (auto normal = normalText(entry)) {
            folders.emplace_back(std::move(*normal));
        } else {
            note(source, entry, Refusal::notPlain, "none");
        }
    }
    return folders;
}

const char* OutsideFolder::name(Refusal refusal) {
    switch (refusal) {
    case Refusal::notPlain:
        return "not a full path";
    case Refusal::root:
        return "the root folder";
    case Refusal::home:
        return "the home folder";
    case Refusal::homeAncestor:
        return "a folder holding the home folder";
    case Refusal::systemFolder:
        return "a system folder";
    case Refusal::anotherUsers:
        return "another user's folder";
    case Refusal::usersFolder:
        return "one of the user's own folders";
    }
    return "not a full path";
}

void OutsideFolder::note(std::string_view source, std::string_view value, Refusal refusal,
                         const std::string& fallback) {
    auto& book = noteBook();
    {
        std::lock_guard lock(book.mutex);
        if (!book.noted.emplace(std::string(source), std::string(value)).second) {
            return;
        }
        book.waiting.push_back(Note{std::string(source), std::string(value), refusal, fallback});
        book.hasWaiting = true;
    }
    if (auto reporter = book.reporter.load()) {
        reporter();
    }
}

void OutsideFolder::setReporter(Reporter reporter) { noteBook().reporter = reporter; }

std::vector<OutsideFolder::Note> OutsideFolder::takeNotes() {
    auto& book = noteBook();
    if (!book.hasWaiting) {
        return {};
    }
    std::lock_guard lock(book.mutex);
    book.hasWaiting = false;
    return std::exchange(book.waiting, {});
}

bool OutsideFolder::hasNotes() { return noteBook().hasWaiting; }

} // namespace duruzivoza

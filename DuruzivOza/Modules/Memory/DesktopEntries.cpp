/*
 * Builds two lookups from the desktop entries: application name by program file, and icon by
 * program path. The first call of name() or icon() runs load(), which walks the data folders in
 * their given order, and later calls use what it gathered without noticing changes on disk. Names
 * are keyed by device and inode, so the program has to exist below the system root, whereas icons
 * are matched on the path text alone. In both lookups the earlier entry wins. Reading the icon of
 * a single entry file bypasses this cache.
 */
#include "Modules/Memory/DesktopEntries.h"

#include "Platform/RegularFile.h"
#include "Platform/UserFolders.h"
#include "Support/ApplicationDesktopEntry.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace duruzivoza {
namespace {

constexpr std::size_t entryLimit = 256 * 1024;

// stat follows links, so a link in a program folder gets the identity of its target and both paths
// find the same name.
std::optional<FileID> fileID(const std::filesystem::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return std::nullopt;
    }
    return FileID{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

struct Entry {
    std::string name;
    std::string exec;
    std::string icon;
    bool hidden = false;
};

// The unlocalized Name, the Exec, the Icon and Hidden of the main group.
Entry parse(std::string_view text) {
    Entry entry;
    auto parsed = ApplicationDesktopEntry::parse(text);
    if (!parsed) {
        // The blank entry has neither name nor icon, so load() and iconOfEntry() pass over it like
        // an entry lacking those keys.
        return entry;
    }
    entry.name = parsed->string("Name").value_or("");
    entry.exec = parsed->string("Exec").value_or("");
    entry.icon = parsed->string("Icon").value_or("");
    entry.hidden = parsed->boolean("Hidden");
    return entry;
}

} // namespace

DesktopEntries::DesktopEntries(std::vector<std::filesystem::path> dataFolders, std::filesystem::path systemRoot)
    : dataFolders_(std::move(dataFolders)), systemRoot_(std::move(systemRoot)) {}

DesktopEntries DesktopEntries::live() {
    return DesktopEntries({UserFolders::dataHome(), "/usr/local/share", "/usr/share"}, "/");
}

std::string DesktopEntries::program(std::string_view exec) {
    auto arguments = ApplicationDesktopEntry::execArguments(exec);
    return arguments.empty() ? std::string() : std::move(arguments.front());
}

void DesktopEntries::load() const {
    // Set before the reading starts, so folders that yield nothing are not read again on each
    // lookup.
    loaded_ = true;
    static constexpr std::array<std::string_view, 3> programFolders{"usr/local/bin", "usr/bin", "bin"};
    for (const auto& dataFolder : dataFolders_) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator folder(dataFolder / "applications", error), end;
             !error && folder != end; folder.increment(error)) {
            if (folder->path().extension() == ".desktop") {
                files.push_back(folder->path());
            }
        }
        // Directory order is arbitrary; sorting makes the winner among entries of one folder the
        // same on each run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto text = RegularFile::read(file, {.maxBytes = entryLimit});
            if (!text) {
                continue;
            }
            auto entry = parse(*text);
            auto program = DesktopEntries::program(entry.exec);
            // The icon is recorded before the name checks, so an entry without a Name, or whose
            // program does not exist, can still supply one.
            if (!entry.hidden && !entry.icon.empty() && program.starts_with('/')) {
                icons_.emplace_back(program, entry.icon);
            }
            if (entry.hidden || entry.name.empty() || program.empty()) {
                continue;
            }
            std::optional<FileID> id;
            if (program.find('/') != std::string::npos) {
                if (program.starts_with('/')) {
                    // relative_path() drops the leading slash; joining an absolute path would
                    // discard the system root. With root "/mnt", "/usr/bin/app" becomes
                    // "/mnt/usr/bin/app". A relative path that contains a slash gets no identity
                    // and so no name.
                    id = fileID(systemRoot_ / std::filesystem::path(program).relative_path());
                }
            } else {
                for (auto folder : programFolders) {
                    if ((id = fileID(systemRoot_ / folder / program))) {
                        break;
                    }
                }
            }
            if (id) {
                // try_emplace leaves an existing name alone, which gives earlier data folders
                // their precedence.
                names_.try_emplace(*id, std::move(entry.name));
            }
        }
    }
}

std::optional<std::string> DesktopEntries::name(const FileID& program) const {
    if (!loaded_) {
        load();
    }
    auto found = names_.find(program);
    return found == names_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> DesktopEntries::icon(const std::filesystem::path& bundle) const {
    if (!loaded_) {
        load();
    }
    std::string folder = bundle.lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty() || !folder.starts_with('/')) {
        return std::nullopt;
    }
    // The closing slash keeps the match on whole folder names: "/opt/app" covers
    // "/opt/app/bin/run" but not "/opt/app2/run". The root already ends in one, and a second would
    // match nothing.
    const std::string inside = folder == "/" ? folder : folder + "/";
    for (const auto& [program, icon] : icons_) {
        if (program == folder || program.starts_with(inside)) {
            return icon;
        }
    }
    return std::nullopt;
}

std::optional<std::string> DesktopEntries::iconOfEntry(const std::filesystem::path& entry) {
    auto text = RegularFile::read(entry, {.maxBytes = entryLimit});
    if (!text) {
        return std::nullopt;
    }
    auto parsed = parse(*text);
    if (parsed.icon.empty()) {
        return std::nullopt;
    }
    return parsed.icon;
}

} // namespace duruzivoza

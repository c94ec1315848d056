#include "Modules/Maintenance/BrokenLaunchers.h"

#include "Measurement/PathContainment.h"
#include "Support/ApplicationDesktopEntry.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// Calls `line` for each line of the "[Desktop Entry]" group; answers whether
// the group was there.
template <typename Visit>
bool visitMainGroup(std::string_view text, Visit line) {
    bool found = false;
    bool inMainGroup = false;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto current = TextTrimming::blanksTrimmed(text.substr(position, end - position));
        position = end + 1;
        if (current.empty() || current.front() == '#') {
            continue;
        }
        if (current.front() == '[') {
            inMainGroup = current == "[Desktop Entry]";
            found = found || inMainGroup;
            continue;
        }
        if (inMainGroup) {
            line(current);
        }
    }
    return found;
}

bool isExecutable(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

} // namespace

BrokenLaunchers::BrokenLaunchers(std::vector<fs::path> folders, PathContainment::MountTableReader mounts, Clock now,
                                 ProgramLookup programExists, std::shared_ptr<const PreferenceFiles> files)
    : folders_(std::move(folders)), mounts_(std::move(mounts)), now_(std::move(now)),
      programExists_(std::move(programExists)), files_(files ? std::move(files) : PreferenceFiles::shared()) {
    if (!programExists_) {
        programExists_ = programOnSearchPath;
    }
}

std::vector<fs::path> BrokenLaunchers::userFolders(const fs::path& dataHome) {
    std::vector<fs::path> folders;
    if (dataHome.is_absolute()) {
        folders.push_back(dataHome / "applications");
    }
    return folders;
}

BrokenLaunchers::Reading BrokenLaunchers::reading(std::string_view bytes) {
    if (bytes.empty()) {
        return Reading::unknown;
    }
    if (bytes.find('\0') != std::string_view::npos || !isValidUtf8(bytes)) {
        return Reading::broken;
    }
    return visitMainGroup(bytes, [](std::string_view) {}) ? Reading::valid : Reading::broken;
}

std::optional<std::string> BrokenLaunchers::tryExec(std::string_view bytes) {
    std::optional<std::string> value;
    visitMainGroup(bytes, [&](std::string_view line) {
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || value) {
            return;
        }
        if (TextTrimming::blanksTrimmed(line.substr(0, equals)) == "TryExec") {
            value = std::string(TextTrimming::blanksTrimmed(line.substr(equals + 1)));
        }
    });
    return value;
}

std::optional<std::string> BrokenLaunchers::execProgram(std::string_view bytes) {
    const auto entry = ApplicationDesktopEntry::parse(bytes);
    if (!entry || entry->string("Type").value_or("Application") != "Application" || entry->boolean("Hidden") ||
        entry->boolean("DBusActivatable")) {
        return std::nullopt;
    }
    const auto exec = entry->string("Exec");
    if (!exec) {
        return std::nullopt;
    }
    // "env NAME=value … program": the program is the one env runs.
    const auto program = ApplicationDesktopEntry::programArgument(ApplicationDesktopEntry::execArguments(*exec));
    if (program.empty()) {
        return std::nullopt;
    }
    // A relative path names a folder nobody knows here: not judged.
    if (program.front() != '/' && program.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return program;
}

bool BrokenLaunchers::programOnSearchPath(std::string_view program) {
    if (program.empty()) {
        return true;
    }
    if (program.front() == '/') {
        return isExecutable(fs::path(program));
    }
    if (program.find('/') != std::string_view::npos) {
        return true;
    }
    const char* searchPath = std::getenv("PATH");
    std::string_view folders = searchPath != nullptr && searchPath[0] != '\0'
                                   ? std::string_view(searchPath)
                                   : std::string_view("/usr/local/bin:/usr/bin:/bin");
    while (true) {
        const auto colon = folders.find(':');
        const auto folder = folders.substr(0, colon);
        if (!folder.empty() && folder.front() == '/' && isExecutable(fs::path(folder) / program)) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        folders.remove_prefix(colon + 1);
    }
}

std::vector<ScanIdentity> BrokenLaunchers::find() const {
    const TimePoint cutOff = now_() - settledFor;
    std::vector<ScanIdentity> broken;
    for (const auto& folder : folders_) {
        // The folder must lie inside the XDG home it belongs to: a folder
        // that is a link, or leads out through one, yields nothing.
        if (!PathContainment(folder.parent_path(), mounts_).contains(folder)) {
            continue;
        }
        // Only entries that lie in the folder's own real place: one reached
        // through a folder swapped for a link meanwhile is passed over.
        std::error_code error;
        const fs::path realFolder = fs::canonical(folder, error);
        if (error) {
            continue;
        }
        std::vector<ScanIdentity> inFolder;
        for (const auto& name : files_->names(folder)) {
            if (name.empty() || name.front() == '.' || !name.ends_with(".desktop")) {
                continue;
            }
            const fs::path file = folder / name;
            auto facts = files_->facts(file);
            if (!facts || !facts->isRegularFile || facts->modified.value_or(TimePoint::min()) >= cutOff) {
                continue;
            }
            auto identity = files_->identify(file);
            if (!identity || identity->kind != ScanIdentity::Kind::file || identity->canonicalParent != realFolder) {
                continue;
            }
            auto bytes = files_->contents(file, *identity);
            if (!bytes || bytes->size() > contentLimit) {
                continue;
            }
            const Reading read = reading(*bytes);
            bool isBroken = read == Reading::broken;
            if (read == Reading::valid) {
                const auto program = tryExec(*bytes);
                const auto runs = execProgram(*bytes);
                isBroken = (program && !programExists_(*program)) || (runs && !programExists_(*runs));
            }
            if (isBroken) {
                inFolder.push_back(std::move(*identity));
            }
        }
        std::stable_sort(inFolder.begin(), inFolder.end(), [](const auto& a, const auto& b) {
            return a.path.filename().native() < b.path.filename().native();
        });
        broken.insert(broken.end(), inFolder.begin(), inFolder.end());
    }
    return broken;
}

} // namespace duruzivoza

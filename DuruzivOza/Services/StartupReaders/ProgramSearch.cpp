#include "Services/StartupReaders/ProgramSearch.h"

#include "Platform/OutsideFolder.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

bool isExecutableFile(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool somethingExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Whether `path` lies strictly inside `folder`, compared lexically.
bool liesInside(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

fs::path below(const fs::path& root, const fs::path& absolute) { return root / absolute.relative_path(); }

void addOnce(std::vector<fs::path>& folders, fs::path folder) {
    folder = folder.lexically_normal();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(std::move(folder));
    }
}

} // namespace

ProgramSearch::ProgramSearch(std::vector<fs::path> folders, fs::path systemRoot)
    : folders_(std::move(folders)), systemRoot_(std::move(systemRoot)) {}

std::vector<fs::path> ProgramSearch::sessionFolders(const std::map<std::string, std::string>& environment,
                                                    const fs::path& home, const fs::path& systemRoot) {
    // Each entry in its normal form first, one climbing above the root
    // refused: only then is it placed below the system root.
    std::vector<fs::path> listed;
    if (auto path = environment.find("PATH"); path != environment.end()) {
        listed = OutsideFolder::listedFolders("PATH", path->second);
    }
    if (listed.empty()) {
        listed = {"/usr/local/bin", "/usr/bin", "/bin"};
    }
    std::vector<fs::path> folders;
    for (const auto& path : listed) {
        addOnce(folders, liesInside(path, home) || path == home.lexically_normal() ? path : below(systemRoot, path));
    }
    return folders;
}

std::vector<fs::path> ProgramSearch::systemdFolders(const fs::path& systemRoot) {
    std::vector<fs::path> folders;
    for (const char* folder : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        addOnce(folders, below(systemRoot, folder));
    }
    return folders;
}

bool ProgramSearch::isBareName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.front() != '-' && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<fs::path> ProgramSearch::find(std::string_view name) const {
    if (!isBareName(name)) {
        return std::nullopt;
    }
    for (const auto& folder : folders_) {
        auto candidate = folder / fs::path(name);
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string ProgramSearch::installed(const fs::path& path) const {
    if (systemRoot_.empty() || systemRoot_ == "/" || !liesInside(path, systemRoot_)) {
        return path.native();
    }
    return "/" + path.lexically_normal().lexically_relative(systemRoot_.lexically_normal()).native();
}

std::optional<std::string> ProgramSearch::subject(const std::vector<std::string>& command) const {
    if (command.empty()) {
        return std::nullopt;
    }
    const auto& interpreters = ProgramSignatureProbe::interpreters();
    std::optional<std::string> first;
    // The command's own program, and after an interpreter the program it
    // runs, may be named without a folder.
    bool programComes = true;
    for (const auto& element : command) {
        std::string candidate = element;
        if (programComes && isBareName(element)) {
            if (auto found = find(element)) {
                candidate = found->native();
            }
        }
        if (!first) {
            first = candidate;
        }
        if (interpreters.contains(installed(candidate))) {
            programComes = true;
            continue;
        }
        if (candidate.starts_with('/') && somethingExists(candidate)) {
            return candidate;
        }
        // An interpreter's options and env's settings stand before the program.
        if (programComes && (candidate.starts_with('-') || candidate.find('=') != std::string::npos)) {
            continue;
        }
        programComes = false;
    }
    return first;
}

} // namespace duruzivoza

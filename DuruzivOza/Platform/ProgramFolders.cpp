#include "Platform/ProgramFolders.h"

#include "Platform/UserFolders.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// Both texts plain ("/a/b"): whether they are equal or one holds the other.
bool related(const std::string& first, const std::string& second) {
    auto holds = [](const std::string& folder, const std::string& path) {
        if (folder == "/") {
            return true;
        }
        return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
    };
    return first == second || holds(first, second) || holds(second, first);
}

// The spellings of a full path: normal, and with every link in the part of
// it that exists resolved.
void addSpellings(const fs::path& path, std::vector<std::string>& spellings) {
    auto normal = path.lexically_normal().native();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    spellings.push_back(normal);
    std::error_code error;
    if (auto real = fs::weakly_canonical(path, error); !error && real.native() != normal) {
        spellings.push_back(real.native());
    }
}

} // namespace

std::vector<fs::path> ProgramFolders::in(const fs::path& dataHome, const fs::path& configHome,
                                         const fs::path& stateHome, const fs::path& cacheHome) {
    std::vector<fs::path> folders;
    for (const auto& home : {dataHome, configHome, stateHome, cacheHome}) {
        if (!home.is_absolute()) {
            continue;
        }
        for (auto name : names) {
            folders.push_back(home / name);
        }
    }
    return folders;
}

std::vector<fs::path> ProgramFolders::byDefault(const fs::path& home) {
    return in(home / ".local/share", home / ".config", home / ".local/state", home / ".cache");
}

std::vector<fs::path> ProgramFolders::ofUser(const fs::path& home, const fs::path& dataHome, const fs::path& configHome,
                                             const fs::path& stateHome, const fs::path& cacheHome) {
    auto folders = in(dataHome, configHome, stateHome, cacheHome);
    for (auto& folder : byDefault(home)) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

ProgramFolders ProgramFolders::live() {
    return ProgramFolders(ofUser(UserFolders::home(), UserFolders::dataHome(), UserFolders::configHome(),
                                 UserFolders::stateHome(), UserFolders::cacheHome()));
}

ProgramFolders::ProgramFolders(std::vector<fs::path> folders) : folders_(std::move(folders)) {
    for (const auto& folder : folders_) {
        if (folder.is_absolute()) {
            addSpellings(folder, spellings_);
        }
    }
}

bool ProgramFolders::touches(const fs::path& place) const {
    if (!place.is_absolute() || spellings_.empty()) {
        return false;
    }
    std::vector<std::string> places;
    addSpellings(place, places);
    for (const auto& folder : spellings_) {
        for (const auto& spelling : places) {
            if (related(folder, spelling)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace duruzivoza

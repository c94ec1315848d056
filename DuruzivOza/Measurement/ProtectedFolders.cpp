#include "Measurement/ProtectedFolders.h"

#include "Platform/UserFolders.h"

#include <algorithm>

namespace duruzivoza {

ProtectedFolders::ProtectedFolders(const std::filesystem::path& home) : home_(home) {
    for (const auto& folder : folders(home)) {
        auto spellings = PathSpellings::of(folder);
        for (auto* spelling : {&spellings.standardized, &spellings.resolved}) {
            if (std::find(roots_.begin(), roots_.end(), *spelling) == roots_.end()) {
                roots_.push_back(*spelling);
            }
        }
    }
}

const ProtectedFolders& ProtectedFolders::live() {
    static const ProtectedFolders folders(UserFolders::home());
    return folders;
}

bool ProtectedFolders::isProtected(std::string_view path) const {
    return std::any_of(roots_.begin(), roots_.end(),
                       [&](const std::string& root) { return PathText::liesIn(path, root); });
}

bool ProtectedFolders::contains(PathSpellingsView spellings) const {
    return isProtected(spellings.standardized) || isProtected(spellings.resolved);
}

bool ProtectedFolders::contains(const std::filesystem::path& url) const {
    auto standardized = PathText::standardized(url);
    if (isProtected(standardized)) {
        return true;
    }
    return isProtected(PathText::resolved(url));
}

std::vector<std::filesystem::path> ProtectedFolders::folders(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> result;
    result.reserve(folderNames.size());
    for (auto name : folderNames) {
        result.emplace_back(PathText::standardized(home / name));
    }
    // The folders "user-dirs.dirs" names (translated names, Videos, folders
    // elsewhere) are protected too.
    for (const auto& declared : UserFolders::declaredUserDirectories(home)) {
        std::filesystem::path folder(PathText::standardized(declared));
        if (std::find(result.begin(), result.end(), folder) == result.end()) {
            result.push_back(std::move(folder));
        }
    }
    return result;
}

std::vector<std::filesystem::path> ProtectedFolders::personalFolders(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> result;
    result.reserve(kinds.size());
    for (const auto& kind : kinds) {
        result.emplace_back(PathText::standardized(UserFolders::userDirectory(home, kind.key, kind.englishName)));
    }
    return result;
}

std::optional<std::filesystem::path> ProtectedFolders::root(const std::filesystem::path& url,
                                                            const std::filesystem::path& home) {
    auto entry = PathSpellings::of(url);
    for (const auto& folder : folders(home)) {
        auto folderSpellings = PathSpellings::of(folder);
        for (const auto* folderSpelling : {&folderSpellings.standardized, &folderSpellings.resolved}) {
            for (const auto* entrySpelling : {&entry.standardized, &entry.resolved}) {
                if (PathText::liesIn(*entrySpelling, *folderSpelling)) {
                    return folder;
                }
            }
        }
    }
    return std::nullopt;
}

bool ProtectedFolders::contains(const std::filesystem::path& url, const std::filesystem::path& home) {
    return root(url, home).has_value();
}

} // namespace duruzivoza

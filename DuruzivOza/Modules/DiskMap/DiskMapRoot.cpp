#include "Modules/DiskMap/DiskMapRoot.h"

#include "Measurement/ProtectedFolders.h"
#include "Modules/DiskMap/DiskMapSurvey.h"
#include "Support/Localization.h"

#include <set>
#include <system_error>

namespace duruzivoza {

std::string DiskMapRoot::id() const { return DiskMapSurvey::key(url); }

bool DiskMapRoot::isGated(const std::filesystem::path& home) const { return ProtectedFolders::contains(url, home); }

std::string_view DiskMapRoot::rawValue(Kind kind) {
    switch (kind) {
    case Kind::home:
        return "home";
    case Kind::personalFolder:
        return "personalFolder";
    case Kind::volume:
        return "volume";
    case Kind::chosen:
        return "chosen";
    }
    return "chosen";
}

namespace DiskMapRoots {

std::vector<DiskMapRoot> offered(const std::filesystem::path& homeDirectory, const std::vector<ListedVolume>& volumes) {
    std::vector<DiskMapRoot> candidates;
    candidates.push_back(DiskMapRoot{homeDirectory, L("map.root.home"), DiskMapRoot::Kind::home});
    for (const auto& folder : ProtectedFolders::folders(homeDirectory)) {
        std::error_code error;
        if (!std::filesystem::exists(folder, error)) {
            continue;
        }
        candidates.push_back(DiskMapRoot{folder, folder.filename().string(), DiskMapRoot::Kind::personalFolder});
    }
    for (const auto& volume : volumes) {
        candidates.push_back(
            DiskMapRoot{volume.url, volume.name.value_or(volume.url.string()), DiskMapRoot::Kind::volume});
    }
    std::vector<DiskMapRoot> roots;
    std::set<std::string> seen;
    for (auto& root : candidates) {
        if (seen.insert(root.id()).second) {
            roots.push_back(std::move(root));
        }
    }
    return roots;
}

} // namespace DiskMapRoots
} // namespace duruzivoza

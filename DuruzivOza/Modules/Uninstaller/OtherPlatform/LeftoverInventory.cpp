#include "Modules/Uninstaller/OtherPlatform/LeftoverInventory.h"

#include "Services/AITools/FolderListing.h"

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

LeftoverInventory::LeftoverInventory(const fs::path& homeDirectory, std::optional<UninstallerCatalogue> catalogue,
                                     const PathContainment::MountTableReader& mounts,
                                     std::vector<std::string> systemPrefixes)
    : catalogue_(catalogue ? std::move(*catalogue) : UninstallerCatalogue(homeDirectory)),
      homeContainment_(catalogue_.home(), mounts), systemPrefixes_(std::move(systemPrefixes)) {}

std::optional<std::string> LeftoverInventory::identifier(std::string_view name) {
    for (const std::string_view suffix : {".binarycookies", ".savedState", ".plist"}) {
        if (name.ends_with(suffix)) {
            name.remove_suffix(suffix.size());
        }
    }
    if (name.starts_with(".") || name.find(' ') != std::string_view::npos ||
        !ApplicationBundle::isUsableIdentifier(name)) {
        return std::nullopt;
    }
    std::size_t pieces = 1;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '.') {
            if (i == 0 || i + 1 == name.size() || name[i + 1] == '.') {
                return std::nullopt;
            }
            ++pieces;
        }
    }
    if (pieces < 3) {
        return std::nullopt;
    }
    return std::string(name);
}

std::vector<LibraryLeftover> LeftoverInventory::leftovers(const InstalledApplications& installed,
                                                          const std::function<void(const fs::path&)>& reporting,
                                                          const std::set<std::string>& claimedKeys) const {
    if (!installed.isComplete()) {
        return {};
    }
    std::vector<LibraryLeftover> result;
    for (const auto& slot : catalogue_.sweptDirectories()) {
        auto listing = FolderListing::of(slot.directory);
        if (!listing.succeeded()) {
            continue;
        }
        std::stable_sort(listing.entries.begin(), listing.entries.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename().string() < b.filename().string();
        });
        const auto folderKey = InstalledApplications::locationKey(slot.directory);
        for (const auto& entry : listing.entries) {
            auto id = identifier(entry.filename().string());
            if (!id || std::any_of(systemPrefixes_.begin(), systemPrefixes_.end(),
                                   [&](const std::string& prefix) { return id->starts_with(prefix); })) {
                continue;
            }
            if (installed.claimant(*id)) {
                continue;
            }
            const auto key = InstalledApplications::locationKey(entry);
            if (claimedKeys.contains(key) || !InstalledApplications::isInside(key, folderKey) ||
                !homeContainment_.contains(entry)) {
                continue;
            }
            if (reporting) {
                reporting(entry);
            }
            const auto sibling = installed.sibling(*id);
            result.push_back(
                {entry, std::move(*id), slot.kind, sibling ? std::optional<std::string>(sibling->name) : std::nullopt});
        }
    }
    return result;
}

} // namespace duruzivoza

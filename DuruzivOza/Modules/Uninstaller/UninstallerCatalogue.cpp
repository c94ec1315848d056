#include "Modules/Uninstaller/UninstallerCatalogue.h"

#include "Services/AITools/FolderListing.h"

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

std::string_view rawValue(ResidueKind kind) {
    switch (kind) {
    case ResidueKind::data:
        return "data";
    case ResidueKind::cache:
        return "cache";
    case ResidueKind::preferences:
        return "preferences";
    case ResidueKind::savedState:
        return "savedState";
    case ResidueKind::menuEntry:
        return "menuEntry";
    case ResidueKind::autostartEntry:
        return "autostartEntry";
    case ResidueKind::icon:
        return "icon";
    case ResidueKind::programLink:
        return "programLink";
    case ResidueKind::userService:
        return "userService";
    case ResidueKind::serviceLink:
        return "serviceLink";
    }
    return "data";
}

std::optional<ResidueKind> residueKind(std::string_view raw) {
    for (auto kind : {ResidueKind::data, ResidueKind::cache, ResidueKind::preferences, ResidueKind::savedState,
                      ResidueKind::menuEntry, ResidueKind::autostartEntry, ResidueKind::icon, ResidueKind::programLink,
                      ResidueKind::userService, ResidueKind::serviceLink}) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

fs::path ResidueSlot::url(std::string_view identifier) const { return directory / (std::string(identifier) + suffix); }

std::vector<ResidueSlot> UninstallerCatalogue::identifierSlots() const {
    return {
        {library("Application Support"), "", ResidueKind::data},
        {library("Caches"), "", ResidueKind::cache},
        {library("Application Scripts"), "", ResidueKind::data},
        {library("HTTPStorages"), "", ResidueKind::cache},
        {library("HTTPStorages"), ".binarycookies", ResidueKind::cache},
        {library("WebKit"), "", ResidueKind::data},
        {library("Cookies"), ".binarycookies", ResidueKind::data},
        {library("Saved Application State"), ".savedState", ResidueKind::savedState},
        {library("Preferences"), ".plist", ResidueKind::preferences},
    };
}

std::vector<ResidueSlot> UninstallerCatalogue::sweptDirectories() const {
    return {
        {library("Application Support"), "", ResidueKind::data},
        {library("HTTPStorages"), "", ResidueKind::cache},
        {library("WebKit"), "", ResidueKind::data},
    };
}

std::vector<ResidueSlot> UninstallerCatalogue::namedSlots() const {
    return {{library("Application Support"), "", ResidueKind::data}};
}

std::vector<fs::path> UninstallerCatalogue::dotDirectories() const {
    auto listing = FolderListing::of(home_);
    if (!listing.succeeded()) {
        return {};
    }
    std::vector<fs::path> kept;
    for (const auto& entry : listing.entries) {
        const auto name = entry.filename().string();
        if (name.size() > 1 && name.front() == '.' && name != ".." && isRealFolder(entry)) {
            kept.push_back(entry);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return kept;
}

fs::path UninstallerCatalogue::containerURL(std::string_view identifier) const {
    return containers() / std::string(identifier);
}

fs::path UninstallerCatalogue::groupContainerURL(std::string_view group) const {
    return groupContainers() / std::string(group);
}

} // namespace duruzivoza

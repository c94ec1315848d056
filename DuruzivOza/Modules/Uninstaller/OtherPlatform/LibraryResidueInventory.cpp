#include "Modules/Uninstaller/OtherPlatform/LibraryResidueInventory.h"

#include "Services/AITools/FolderListing.h"
#include "Services/LinuxApplications/NameToken.h"

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

std::string composedName(const fs::path& path) { return NameToken::composed(path.filename().string()); }

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The usable identifiers of a bundle; others could name a place outside
// their folder.
std::vector<std::string> usableIdentifiers(const ApplicationBundle& bundle) {
    std::vector<std::string> result;
    for (auto& identifier : bundle.identifiers()) {
        if (ApplicationBundle::isUsableIdentifier(identifier)) {
            result.push_back(std::move(identifier));
        }
    }
    return result;
}

} // namespace

LibraryResidueInventory::LibraryResidueInventory(fs::path homeDirectory, std::optional<UninstallerCatalogue> catalogue,
                                                 const std::vector<fs::path>& claimedByOtherModules,
                                                 const PathContainment::MountTableReader& mounts)
    : catalogue_(catalogue ? std::move(*catalogue) : UninstallerCatalogue(homeDirectory)),
      home_(std::move(homeDirectory)), protectedFolders_(home_), homeContainment_(home_, mounts) {
    for (const auto& url : claimedByOtherModules) {
        claimed_.insert(InstalledApplications::locationKey(url));
    }
}

TargetResidue LibraryResidueInventory::residue(const ApplicationBundle& bundle,
                                               const InstalledApplications& among) const {
    TargetResidue result;
    const auto targetKey = InstalledApplications::locationKey(bundle.url);
    std::set<std::string> seen;

    auto place = [&](ResidueFinding finding, const fs::path& builtIn) {
        const auto key = InstalledApplications::locationKey(finding.url);
        if (!seen.insert(key).second) {
            return;
        }
        if (claimed_.contains(key)) {
            result.claimedElsewhere.push_back(finding.url);
            return;
        }
        if (protectedFolders_.contains(finding.url)) {
            result.gated.push_back(finding.url);
            return;
        }
        if (const auto identifier = finding.match.matchedIdentifier()) {
            std::vector<fs::path> others;
            for (const auto& application : among.applications) {
                if (application.claims(*identifier) &&
                    InstalledApplications::locationKey(application.url) != targetKey) {
                    others.push_back(application.url);
                }
            }
            if (!others.empty()) {
                std::sort(others.begin(), others.end(),
                          [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
                result.sharedIdentifiers.push_back({finding.url, std::move(others)});
                return;
            }
        }
        // Offered only inside the folder it came from: a link or a name that
        // leads elsewhere is not the application's residue.
        if (!InstalledApplications::isInside(key, InstalledApplications::locationKey(builtIn))) {
            return;
        }
        // Nor one that is itself a link, or is reached through a linked
        // folder below the home that leads out of it (a linked Library).
        if (!homeContainment_.contains(finding.url)) {
            return;
        }
        result.findings.push_back(std::move(finding));
    };

    const auto identifiers = usableIdentifiers(bundle);
    for (const auto& identifier : identifiers) {
        for (const auto& slot : catalogue_.identifierSlots()) {
            const auto candidate = slot.url(identifier);
            if (!somethingExists(candidate)) {
                continue;
            }
            place({candidate, slot.kind, ResidueMatch::identifier(identifier)}, slot.directory);
        }
        for (const auto& file : byHostPreferences(identifier)) {
            place({file, ResidueKind::preferences, ResidueMatch::identifier(identifier)},
                  catalogue_.byHostPreferences());
        }
    }
    const auto named = namedMatches(bundle);
    const auto namedFolder = catalogue_.applicationSupport();
    for (const auto& finding : named.findings) {
        place(finding, namedFolder);
    }
    result.sharedFolders = named.sharedFolders;
    for (const auto& finding : partitionMatches(bundle)) {
        place(finding, namedFolder);
    }
    for (const auto& folder : dotDirectories(bundle)) {
        place({folder, ResidueKind::data, ResidueMatch::dotDirectory(folder.filename().string())}, home_);
    }
    result.groupContainers = groupContainers(bundle, among.applications);
    for (const auto& identifier : identifiers) {
        const auto container = catalogue_.containerURL(identifier);
        if (somethingExists(container)) {
            result.containers.push_back(container);
        }
    }
    return result;
}

std::vector<fs::path> LibraryResidueInventory::byHostPreferences(const std::string& identifier) const {
    std::vector<fs::path> result;
    const auto prefix = NameToken::composed(identifier) + ".";
    for (const auto& entry : sortedChildren(catalogue_.byHostPreferences())) {
        if (composedName(entry).starts_with(prefix) && entry.extension() == ".plist") {
            result.push_back(entry);
        }
    }
    return result;
}

LibraryResidueInventory::NamedMatches LibraryResidueInventory::namedMatches(const ApplicationBundle& bundle) const {
    NamedMatches result;
    const auto tokens = bundle.productTokens();
    if (tokens.empty()) {
        return result;
    }
    const auto vendor = bundle.vendorToken();
    for (const auto& slot : catalogue_.namedSlots()) {
        for (const auto& entry : sortedChildren(slot.directory)) {
            const auto name = entry.filename().string();
            const auto normalised = NameToken::normalise(name);
            if (vendor && *vendor == normalised) {
                auto children = childrenOfMakerFolder(entry, bundle);
                for (const auto& matched : children.matched) {
                    result.findings.push_back(
                        {matched, slot.kind,
                         ResidueMatch::productInsideMakerFolder(matched.filename().string(), name)});
                }
                if (!children.others.empty()) {
                    result.sharedFolders.push_back({entry, std::move(children.others)});
                }
                continue;
            }
            if (contains(tokens, normalised)) {
                result.findings.push_back({entry, slot.kind, ResidueMatch::productName(name)});
            }
        }
    }
    return result;
}

LibraryResidueInventory::MakerChildren
LibraryResidueInventory::childrenOfMakerFolder(const fs::path& folder, const ApplicationBundle& bundle) const {
    MakerChildren result;
    const auto tokens = bundle.productTokens();
    for (const auto& entry : sortedChildren(folder)) {
        const auto name = entry.filename().string();
        const auto normalised = NameToken::normalise(name);
        const bool matched = bundle.claims(name) || contains(tokens, normalised) ||
                             std::any_of(tokens.begin(), tokens.end(),
                                         [&](const std::string& token) { return NameToken::isVersioned(name, token); });
        if (matched) {
            result.matched.push_back(entry);
        } else {
            result.others.push_back(name);
        }
    }
    return result;
}

std::vector<ResidueFinding> LibraryResidueInventory::partitionMatches(const ApplicationBundle& bundle) const {
    std::vector<std::string> identifiers;
    for (const auto& identifier : usableIdentifiers(bundle)) {
        identifiers.push_back(NameToken::composed(identifier));
    }
    std::vector<ResidueFinding> result;
    if (identifiers.empty()) {
        return result;
    }
    for (const auto& slot : catalogue_.namedSlots()) {
        for (const auto& outer : sortedChildren(slot.directory)) {
            if (contains(identifiers, composedName(outer))) {
                continue;
            }
            for (const auto& inner : sortedChildren(outer)) {
                const auto name = composedName(inner);
                if (contains(identifiers, name)) {
                    result.push_back({inner, slot.kind, ResidueMatch::partition(name, outer.filename().string())});
                }
            }
        }
    }
    return result;
}

std::vector<fs::path> LibraryResidueInventory::dotDirectories(const ApplicationBundle& bundle) const {
    const auto tokens = bundle.productTokens();
    if (tokens.empty()) {
        return {};
    }
    std::vector<fs::path> result;
    for (const auto& folder : catalogue_.dotDirectories()) {
        const auto name = folder.filename().string();
        const auto& shared = UninstallerCatalogue::sharedHiddenFolders;
        if (std::find(shared.begin(), shared.end(), name) != shared.end()) {
            continue;
        }
        if (contains(tokens, NameToken::normalise(name.substr(1)))) {
            result.push_back(folder);
        }
    }
    return result;
}

std::vector<GroupContainerUse>
LibraryResidueInventory::groupContainers(const ApplicationBundle& bundle,
                                         const std::vector<ApplicationBundle>& among) const {
    std::vector<GroupContainerUse> result;
    const auto targetKey = InstalledApplications::locationKey(bundle.url);
    for (const auto& group : bundle.appGroups) {
        if (!ApplicationBundle::isUsableIdentifier(group)) {
            continue;
        }
        GroupContainerUse use{group, catalogue_.groupContainerURL(group), {}};
        for (const auto& application : among) {
            if (contains(application.appGroups, group) &&
                InstalledApplications::locationKey(application.url) != targetKey) {
                use.otherApplications.push_back(application.name);
            }
        }
        std::sort(
            use.otherApplications.begin(), use.otherApplications.end(),
            [](const std::string& a, const std::string& b) { return NameToken::composed(a) < NameToken::composed(b); });
        result.push_back(std::move(use));
    }
    return result;
}

} // namespace duruzivoza

#include "Modules/Uninstaller/LinuxResidueInventory.h"

#include "Measurement/MediaLibraryCaches.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/NameToken.h"
#include "Modules/Uninstaller/ResidueInventory.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Support/ApplicationDesktopEntry.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

bool somethingAt(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A name of three or more dotted pieces whose first piece is lower-case
// letters only: "org.maker.App", not "Foo.Bar.txt" or "1.2.3".
bool isReverseDomain(std::string_view name) {
    auto pieces = ApplicationBundle::identifierPieces(name);
    if (pieces.size() < 3 || name.front() == '.') {
        return false;
    }
    const auto tld = pieces.front();
    return tld.size() >= 2 && std::all_of(tld.begin(), tld.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

} // namespace

LinuxResidueInventory::LinuxResidueInventory(XdgLocations locations, const std::vector<fs::path>& claimedByOtherModules,
                                             const PathContainment::MountTableReader& mounts)
    : locations_(std::move(locations)), mountTable_(mounts ? mounts() : PathContainment::liveMountTable()),
      protectedFolders_(locations_.home()) {
    for (const auto& url : claimedByOtherModules) {
        claimed_.insert(InstalledApplications::locationKey(url));
    }
}

std::vector<std::pair<fs::path, ResidueKind>> LinuxResidueInventory::homes() const {
    return {{locations_.configHome(), ResidueKind::preferences},
            {locations_.dataHome(), ResidueKind::data},
            {locations_.cacheHome(), ResidueKind::cache},
            {locations_.stateHome(), ResidueKind::savedState}};
}

bool LinuxResidueInventory::isOfferable(const fs::path& slot, const fs::path& folder,
                                        const PathContainment::MountTableReader& mounts) {
    return PathContainment(folder, mounts).contains(slot);
}

bool LinuxResidueInventory::offers(const fs::path& slot, const fs::path& folder, Containments& containments) const {
    auto found = containments.find(folder);
    if (found == containments.end()) {
        found = containments
                    .emplace(folder, PathContainment(folder, [this] { return mountTable_; }))
                    .first;
    }
    return found->second.contains(slot);
}

TargetResidue LinuxResidueInventory::residue(const LinuxApplication& target, const LinuxApplications& among,
                                             const DebianPackageDatabase& packages) const {
    TargetResidue result;
    std::set<std::string> seen;
    Containments containments;
    const auto tokens = target.tokens();
    const auto identifiers = target.identifiers();

    // Who else answers for a name: the other installed applications (by token),
    // the other packages (by name) and the programs on PATH (by file name).
    std::map<std::string, std::vector<fs::path>> otherClaims;
    for (const auto* list : {&among.applications, &among.shadowed}) {
        for (const auto& application : *list) {
            if (application.identifier == target.identifier) {
                continue; // the same application, installed once more
            }
            for (const auto& token : application.tokens()) {
                otherClaims[token].push_back(application.entry);
            }
        }
    }
    for (const auto& [name, package] : packages.packages()) {
        if (name != target.packageName) {
            otherClaims[NameToken::normalise(name)].push_back(locations_.systemRoot() / "var/lib/dpkg/info" /
                                                              (name + ".list"));
        }
    }
    for (const auto& folder : locations_.programFolders()) {
        for (const auto& program : sortedChildren(folder, false)) {
            if (program == target.program || (!target.packageName.empty() &&
                                               packages.owner(locations_.installedPath(program)) == target.packageName)) {
                continue;
            }
            otherClaims[NameToken::normalise(program.filename().string())].push_back(program);
        }
    }

    auto place = [&](ResidueFinding finding, const fs::path& foundIn) {
        const auto key = InstalledApplications::locationKey(finding.url);
        if (!seen.insert(key).second) {
            return;
        }
        // A link, or a place that really lies elsewhere, is no residue of this folder.
        if (!offers(finding.url, foundIn, containments)) {
            return;
        }
        if (claimed_.contains(key)) {
            result.claimedElsewhere.push_back(finding.url);
            return;
        }
        if (protectedFolders_.contains(finding.url) || MediaLibraryCaches::contains(finding.url)) {
            result.gated.push_back(finding.url);
            return;
        }
        std::vector<fs::path> others;
        if (const auto identifier = finding.match.matchedIdentifier()) {
            for (const auto* list : {&among.applications, &among.shadowed}) {
                for (const auto& application : *list) {
                    if (application.identifier != target.identifier && application.claims(*identifier)) {
                        others.push_back(application.entry);
                    }
                }
            }
        } else {
            auto claims = otherClaims.find(NameToken::normalise(finding.url.filename().string()));
            if (finding.match.kind == ResidueMatch::Kind::dotDirectory) {
                claims = otherClaims.find(NameToken::normalise(finding.url.filename().string().substr(1)));
            }
            if (claims != otherClaims.end()) {
                others = claims->second;
            }
        }
        if (!others.empty()) {
            std::sort(others.begin(), others.end());
            others.erase(std::unique(others.begin(), others.end()), others.end());
            result.sharedIdentifiers.push_back({finding.url, std::move(others)});
            return;
        }
        result.findings.push_back(std::move(finding));
    };

    // 1. Folders named by an identifier.
    for (const auto& identifier : identifiers) {
        for (const auto& [folder, kind] : homes()) {
            const auto candidate = folder / identifier;
            if (somethingAt(candidate)) {
                place({candidate, kind, ResidueMatch::identifier(identifier)}, folder);
            }
        }
    }
    if (target.kind == LinuxApplicationKind::flatpak) {
        const auto folder = locations_.home() / ".var/app";
        if (somethingAt(folder / target.identifier)) {
            place({folder / target.identifier, ResidueKind::data, ResidueMatch::identifier(target.identifier)},
                  folder);
        }
    }
    if (target.kind == LinuxApplicationKind::snap) {
        const auto folder = locations_.home() / "snap";
        if (somethingAt(folder / target.identifier)) {
            place({folder / target.identifier, ResidueKind::data, ResidueMatch::identifier(target.identifier)},
                  folder);
        }
    }
    // 2. The user's desktop entries of it: its own integration entry (an
    // AppImage's, a user-local folder's) and copies named by its ids.
    const auto userEntries = locations_.dataHome() / "applications";
    for (const auto& identifier : identifiers) {
        const auto candidate = userEntries / (identifier + ".desktop");
        if (somethingAt(candidate)) {
            place({candidate, ResidueKind::preferences, ResidueMatch::identifier(identifier)}, userEntries);
        }
    }
    // 3. Autostart entries that start its program, or are named by its ids.
    const auto autostart = locations_.configHome() / "autostart";
    for (const auto& entryFile : sortedChildren(autostart)) {
        if (entryFile.extension() != ".desktop") {
            continue;
        }
        const auto id = entryFile.stem().string();
        bool belongs = contains(identifiers, id);
        if (!belongs) {
            if (auto entry = ApplicationDesktopEntry::read(entryFile)) {
                // A launcher (flatpak, env) says nothing: every Flatpak starts through it.
                auto arguments = ApplicationDesktopEntry::execArguments(entry->string("Exec").value_or(""));
                belongs = contains(identifiers, entry->string("X-Flatpak").value_or("")) ||
                          (!target.program.empty() && !LinuxApplication::isLauncher(target.program.filename().string()) &&
                           !arguments.empty() && arguments.front().starts_with('/') &&
                           locations_.rooted(arguments.front()) == target.program);
            }
        }
        if (belongs) {
            place({entryFile, ResidueKind::preferences, ResidueMatch::identifier(target.identifier)}, autostart);
        }
    }
    // 4. Icons of the user's hicolor theme named by its Icon or ids.
    std::vector<std::string> iconNames = identifiers;
    if (!target.icon.empty() && target.icon.find('/') == std::string::npos && !contains(iconNames, target.icon)) {
        iconNames.push_back(target.icon);
    }
    const auto hicolor = locations_.dataHome() / "icons/hicolor";
    for (const auto& size : sortedChildren(hicolor, false)) {
        const auto apps = size / "apps";
        for (const auto& icon : sortedChildren(apps, false)) {
            const auto stem = icon.stem().string();
            const auto extension = icon.extension().string();
            if ((extension == ".png" || extension == ".svg" || extension == ".xpm") && contains(iconNames, stem)) {
                place({icon, ResidueKind::data, ResidueMatch::identifier(target.identifier)}, hicolor);
            }
        }
    }
    // 5. Folders of the XDG homes named by a token.
    if (!tokens.empty()) {
        for (const auto& [folder, kind] : homes()) {
            for (const auto& entry : sortedChildren(folder)) {
                const auto name = entry.filename().string();
                if (name.starts_with('.')) {
                    continue;
                }
                if (contains(tokens, NameToken::normalise(name))) {
                    place({entry, kind, ResidueMatch::productName(name)}, folder);
                }
            }
        }
        // 6. Hidden home folders: ~/.<token>, never one many programs share.
        for (const auto& entry : sortedChildren(locations_.home())) {
            const auto name = entry.filename().string();
            if (!name.starts_with('.') || name.size() < 2 ||
                std::find(UninstallerCatalogue::sharedHiddenFolders.begin(),
                          UninstallerCatalogue::sharedHiddenFolders.end(),
                          name) != UninstallerCatalogue::sharedHiddenFolders.end()) {
                continue;
            }
            if (contains(tokens, NameToken::normalise(name.substr(1)))) {
                place({entry, ResidueKind::data, ResidueMatch::dotDirectory(name)}, locations_.home());
            }
        }
    }
    return result;
}

std::vector<LinuxLeftover> LinuxResidueInventory::leftovers(const LinuxApplications& among) const {
    std::vector<LinuxLeftover> result;
    Containments containments;
    auto installed = [&](const std::string& identifier) {
        for (const auto* list : {&among.applications, &among.shadowed}) {
            for (const auto& application : *list) {
                if (application.claims(identifier)) {
                    return true;
                }
            }
        }
        return false;
    };
    auto consider = [&](const fs::path& entry, const fs::path& folder, const std::string& identifier) {
        if (installed(identifier) || claimed_.contains(InstalledApplications::locationKey(entry)) ||
            !offers(entry, folder, containments)) {
            return;
        }
        result.push_back({entry, identifier});
    };
    const auto flatpakData = locations_.home() / ".var/app";
    for (const auto& entry : sortedChildren(flatpakData, false)) {
        const auto name = entry.filename().string();
        if (ApplicationBundle::isUsableIdentifier(name)) {
            consider(entry, flatpakData, name);
        }
    }
    for (const auto& [folder, kind] : homes()) {
        for (const auto& entry : sortedChildren(folder, false)) {
            const auto name = entry.filename().string();
            if (isReverseDomain(name)) {
                consider(entry, folder, name);
            }
        }
    }
    return result;
}

} // namespace duruzivoza

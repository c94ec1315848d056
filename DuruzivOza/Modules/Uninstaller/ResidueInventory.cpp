#include "Modules/Uninstaller/ResidueInventory.h"

#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Platform/ProgramFolders.h"
#include "Platform/RegularFile.h"
#include "Services/AITools/FolderListing.h"
#include "Services/LinuxApplications/NameToken.h"
#include "Services/StartupReaders/SystemdUnits.h"
#include "Support/ApplicationDesktopEntry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace duruzivoza {

namespace fs = std::filesystem;

std::optional<std::string> ResidueMatch::matchedIdentifier() const {
    if (kind == Kind::identifier || kind == Kind::partition) {
        return name;
    }
    return std::nullopt;
}

EvidenceLevel ResidueMatch::evidence() const {
    switch (kind) {
    case Kind::identifier:
    case Kind::partition:
        return EvidenceLevel::certain;
    case Kind::productInsideMakerFolder:
        return EvidenceLevel::strong;
    case Kind::productName:
    case Kind::dotDirectory:
        return EvidenceLevel::nameOnly;
    }
    return EvidenceLevel::nameOnly;
}

std::vector<fs::path> sortedChildren(const fs::path& folder, bool includesHidden) {
    auto listing = FolderListing::of(folder, includesHidden);
    if (!listing.succeeded()) {
        return {};
    }
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(listing.entries.size());
    for (auto& entry : listing.entries) {
        keyed.emplace_back(NameToken::composed(entry.filename().string()), std::move(entry));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> result;
    result.reserve(keyed.size());
    for (auto& [key, entry] : keyed) {
        result.push_back(std::move(entry));
    }
    return result;
}

namespace {

bool somethingAt(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

bool listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isSymlinkAt(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

bool isExecutableFile(const fs::path& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && (facts.st_mode & 0111) != 0;
}

// The path with every link resolved as far as it exists; a missing part is
// kept as written.
fs::path real(const fs::path& path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

// Where a link leads, resolved as far as that exists: a link into a folder
// that is gone still names its place.
fs::path linkTarget(const fs::path& link) {
    std::error_code error;
    auto target = fs::read_symlink(link, error);
    if (error) {
        return {};
    }
    if (target.is_relative()) {
        target = link.parent_path() / target;
    }
    return real(target.lexically_normal());
}

bool liesIn(const fs::path& path, const fs::path& folder) {
    return !folder.empty() && XdgLocations::isInside(path, folder);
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

ResidueInventory::ResidueInventory(XdgLocations locations, const std::vector<fs::path>& claimedByOtherModules,
                                   const PathContainment::MountTableReader& mounts)
    : locations_(std::move(locations)), mountTable_(mounts ? mounts() : std::nullopt),
      protectedFolders_(locations_.home()),
      programFolders_(ProgramFolders::ofUser(locations_.home(), locations_.dataHome(), locations_.configHome(),
                                             locations_.stateHome(), locations_.cacheHome())) {
    for (const auto& url : claimedByOtherModules) {
        claimed_.insert(InstalledApplications::locationKey(url));
    }
}

std::vector<std::pair<fs::path, ResidueKind>> ResidueInventory::homes() const {
    return {{locations_.configHome(), ResidueKind::preferences},
            {locations_.dataHome(), ResidueKind::data},
            {locations_.cacheHome(), ResidueKind::cache},
            {locations_.stateHome(), ResidueKind::savedState}};
}

bool ResidueInventory::isOfferable(const fs::path& slot, const fs::path& folder,
                                   const PathContainment::MountTableReader& mounts) {
    return PathContainment(folder, mounts).contains(slot);
}

bool ResidueInventory::offers(const fs::path& slot, const fs::path& folder, Containments& containments) const {
    auto found = containments.find(folder);
    if (found == containments.end()) {
        found = containments.emplace(folder, PathContainment(folder, [this] { return mountTable_; })).first;
    }
    return found->second.contains(slot);
}

std::vector<std::string> ResidueInventory::unitValues(std::string_view text, std::string_view group,
                                                      std::string_view key) {
    // As systemd reads a unit file: lines end at "\n" (a "\r" before it
    // goes); a line whose first non-blank is "#" or ";" is a comment, also
    // within a continued line; a line ending in an odd number of backslashes
    // goes on in the next, the last backslash a blank; blanks around the line,
    // the key and the value go.
    constexpr std::string_view blanks = " \t\n\r";
    auto stripped = [&](std::string_view piece) {
        const auto first = piece.find_first_not_of(blanks);
        if (first == std::string_view::npos) {
            return std::string_view();
        }
        return piece.substr(first, piece.find_last_not_of(blanks) - first + 1);
    };
    std::vector<std::string> values;
    std::optional<std::string> section;
    // One whole line: false when systemd would refuse the file.
    auto take = [&](std::string_view line) {
        line = stripped(line);
        if (line.empty()) {
            return true;
        }
        if (line.front() == '[') {
            // A group header is the whole line: "[Service]junk" is none,
            // and systemd loads no unit from such a file.
            if (line.size() < 2 || line.back() != ']') {
                return false;
            }
            section = std::string(line.substr(1, line.size() - 2));
            return true;
        }
        const auto equals = line.find('=');
        if (section != group || equals == std::string_view::npos || equals == 0) {
            return true;
        }
        if (stripped(line.substr(0, equals)) == key) {
            const auto value = stripped(line.substr(equals + 1));
            // A NUL byte has no place in a unit file: such a value is left out.
            if (!value.empty() && value.find('\0') == std::string_view::npos) {
                values.emplace_back(value);
            }
        }
        return true;
    };
    std::string continued;
    bool continuing = false;
    std::size_t position = 0;
    while (position < text.size()) {
        auto end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view piece = text.substr(position, end - position);
        position = end + 1;
        if (!piece.empty() && piece.back() == '\r') {
            piece.remove_suffix(1);
        }
        if (const auto first = piece.find_first_not_of(blanks);
            first != std::string_view::npos && (piece[first] == '#' || piece[first] == ';')) {
            continue;
        }
        continued.append(piece);
        bool escaped = false;
        for (char c : continued) {
            escaped = !escaped && c == '\\';
        }
        if (escaped) {
            continued.back() = ' ';
            continuing = true;
            continue;
        }
        continuing = false;
        if (!take(continued)) {
            return {};
        }
        continued.clear();
    }
    if (continuing && !take(continued)) {
        return {};
    }
    return values;
}

bool ResidueInventory::offersLink(const fs::path& link, Containments& containments) const {
    return isSymlinkAt(link) && offers(link.parent_path(), locations_.home(), containments);
}

std::vector<fs::path> ResidueInventory::programLinkFolders() const {
    return {locations_.home() / ".local/bin", locations_.home() / "bin"};
}

std::optional<fs::path> ResidueInventory::lookUpProgram(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    for (const auto& folder : locations_.programFolders()) {
        const auto candidate = folder / name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool ResidueInventory::startsApplication(const std::vector<std::string>& arguments,
                                         const LinuxApplication& application) const {
    std::size_t first = 0;
    // "env NAME=value … program": the program is the first word that sets nothing.
    if (!arguments.empty() && fs::path(arguments.front()).filename() == "env") {
        for (first = 1; first < arguments.size(); ++first) {
            const auto& word = arguments[first];
            if (!word.starts_with('-') && word.find('=') == std::string::npos) {
                break;
            }
        }
    }
    if (first >= arguments.size()) {
        return false;
    }
    const std::string& word = arguments[first];
    const auto fileName = fs::path(word).filename().string();
    // A sandboxed application is started through its manager's launcher.
    if (application.kind == LinuxApplicationKind::flatpak || application.kind == LinuxApplicationKind::snap) {
        const auto launcher = application.kind == LinuxApplicationKind::flatpak ? "flatpak" : "snap";
        if (fileName == launcher) {
            const auto run = std::find(arguments.begin() + static_cast<std::ptrdiff_t>(first), arguments.end(), "run");
            for (auto it = run == arguments.end() ? run : std::next(run); it != arguments.end(); ++it) {
                if (it->starts_with('-')) {
                    continue;
                }
                return *it == application.identifier || it->starts_with(application.identifier + "/");
            }
            return false;
        }
        if (application.kind == LinuxApplicationKind::snap && word.starts_with("/snap/bin/")) {
            return fileName == application.identifier || fileName.starts_with(application.identifier + ".");
        }
        return false;
    }
    fs::path program;
    if (word.starts_with('/')) {
        program = locations_.rooted(word);
    } else if (auto found = lookUpProgram(word)) {
        program = *found;
    } else {
        return false;
    }
    if (LinuxApplication::isLauncher(fileName)) {
        return false; // an interpreter or launcher says nothing of what it runs
    }
    const auto runs = real(program);
    if (!application.program.empty() && !LinuxApplication::isLauncher(application.program.filename().string()) &&
        runs == real(application.program)) {
        return true;
    }
    if (application.location.empty()) {
        return false;
    }
    const auto place = real(application.location);
    switch (application.kind) {
    case LinuxApplicationKind::appImage:
        return runs == place;
    case LinuxApplicationKind::userLocal:
        return liesIn(runs, place);
    default:
        return false;
    }
}

std::map<std::string, std::vector<fs::path>> ResidueInventory::nameClaims(const LinuxApplications& among,
                                                                          const DebianPackageDatabase& packages,
                                                                          const LinuxApplication* except) const {
    std::map<std::string, std::vector<fs::path>> claims;
    for (const auto* list : {&among.applications, &among.shadowed}) {
        for (const auto& application : *list) {
            if (except != nullptr && !except->identifier.empty() && application.identifier == except->identifier) {
                continue; // the same application, installed once more
            }
            for (const auto& token : application.tokens()) {
                claims[token].push_back(application.entry);
            }
        }
    }
    const std::string ownPackage = except != nullptr ? except->packageName : std::string();
    for (const auto& [name, package] : packages.packages()) {
        if (ownPackage.empty() || name != ownPackage) {
            claims[NameToken::normalise(name)].push_back(locations_.systemRoot() / "var/lib/dpkg/info" /
                                                         (name + ".list"));
        }
    }
    for (const auto& folder : locations_.programFolders()) {
        for (const auto& program : sortedChildren(folder, false)) {
            if (except != nullptr &&
                (program == except->program ||
                 (!ownPackage.empty() && packages.owner(locations_.installedPath(program)) == ownPackage))) {
                continue;
            }
            claims[NameToken::normalise(program.filename().string())].push_back(program);
        }
    }
    return claims;
}

TargetResidue ResidueInventory::residue(const LinuxApplication& target, const LinuxApplications& among,
                                        const DebianPackageDatabase& packages) const {
    TargetResidue result;
    std::set<std::string> seen;
    Containments containments;
    const auto tokens = target.tokens();
    const auto identifiers = target.identifiers();

    const auto otherClaims = nameClaims(among, packages, &target);

    // `foundIn` empty: the finding is a link that is itself the piece.
    auto place = [&](ResidueFinding finding, const fs::path& foundIn) {
        const auto key =
            foundIn.empty() ? finding.url.lexically_normal().string() : InstalledApplications::locationKey(finding.url);
        if (!seen.insert(key).second) {
            return;
        }
        if (foundIn.empty()) {
            if (!offersLink(finding.url, containments)) {
                return;
            }
            if (claimed_.contains(key)) {
                result.claimedElsewhere.push_back(finding.url);
                return;
            }
            result.findings.push_back(std::move(finding));
            return;
        }
        // A link, or a place that really lies elsewhere, is no residue of
        // this folder; the program's own folders and the homes' well-known
        // places are nobody's residue.
        if (locations_.isWellKnown(finding.url) || !offers(finding.url, foundIn, containments) ||
            programFolders_.touches(finding.url)) {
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
        std::vector<fs::path> others;
        if (const auto identifier = finding.match.matchedIdentifier()) {
            for (const auto* list : {&among.applications, &among.shadowed}) {
                for (const auto& application : *list) {
                    const bool same = !target.identifier.empty() && application.identifier == target.identifier;
                    if (!same && application.claimsCaselessly(*identifier)) {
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
    // Slots in a subfolder of a home are judged against the home itself, so
    // a subfolder that is a link leading out yields nothing.
    if (target.kind == LinuxApplicationKind::flatpak) {
        const auto folder = locations_.home() / ".var/app";
        if (somethingAt(folder / target.identifier)) {
            place({folder / target.identifier, ResidueKind::data, ResidueMatch::identifier(target.identifier)},
                  locations_.home());
        }
    }
    if (target.kind == LinuxApplicationKind::snap) {
        const auto folder = locations_.home() / "snap";
        if (somethingAt(folder / target.identifier)) {
            place({folder / target.identifier, ResidueKind::data, ResidueMatch::identifier(target.identifier)},
                  locations_.home());
        }
    }
    // 2. The user's desktop entries of it: its own integration entry (an
    // AppImage's, a user-local folder's) and copies named by its ids.
    const auto userEntries = locations_.dataHome() / "applications";
    for (const auto& identifier : identifiers) {
        const auto candidate = userEntries / (identifier + ".desktop");
        if (somethingAt(candidate)) {
            place({candidate, ResidueKind::menuEntry, ResidueMatch::identifier(identifier)}, locations_.dataHome());
        }
    }
    // 3. Autostart entries that start it, or are named by its ids.
    const auto autostart = locations_.configHome() / "autostart";
    for (const auto& entryFile : sortedChildren(autostart)) {
        if (entryFile.extension() != ".desktop") {
            continue;
        }
        const auto id = entryFile.stem().string();
        bool belongs = listed(identifiers, id);
        if (!belongs) {
            if (auto entry = ApplicationDesktopEntry::read(entryFile)) {
                belongs = listed(identifiers, entry->string("X-Flatpak").value_or("")) ||
                          startsApplication(ApplicationDesktopEntry::execArguments(entry->string("Exec").value_or("")),
                                            target);
            }
        }
        if (belongs) {
            place({entryFile, ResidueKind::autostartEntry, ResidueMatch::identifier(target.identifier)},
                  locations_.configHome());
        }
    }
    // 4. Icons of the user's hicolor theme named by its Icon or ids.
    std::vector<std::string> iconNames = identifiers;
    if (!target.icon.empty() && target.icon.find('/') == std::string::npos && !listed(iconNames, target.icon)) {
        iconNames.push_back(target.icon);
    }
    const auto hicolor = locations_.dataHome() / "icons/hicolor";
    for (const auto& size : sortedChildren(hicolor, false)) {
        const auto apps = size / "apps";
        for (const auto& icon : sortedChildren(apps, false)) {
            const auto stem = icon.stem().string();
            const auto extension = icon.extension().string();
            if ((extension == ".png" || extension == ".svg" || extension == ".xpm") && listed(iconNames, stem)) {
                place({icon, ResidueKind::icon, ResidueMatch::identifier(target.identifier)}, locations_.dataHome());
            }
        }
    }
    // 5. Program links that lead into its folder or to its AppImage.
    if ((target.kind == LinuxApplicationKind::userLocal || target.kind == LinuxApplicationKind::appImage) &&
        !target.location.empty()) {
        const auto installedAt = real(target.location);
        for (const auto& folder : programLinkFolders()) {
            for (const auto& link : sortedChildren(folder)) {
                if (!isSymlinkAt(link)) {
                    continue;
                }
                const auto leadsTo = linkTarget(link);
                const bool leadsIn = target.kind == LinuxApplicationKind::appImage ? leadsTo == installedAt
                                                                                   : liesIn(leadsTo, installedAt);
                if (leadsIn) {
                    place({link, ResidueKind::programLink, ResidueMatch::identifier(target.identifier)}, {});
                }
            }
        }
    }
    // 6. Services of the user's session that run it, and the links that
    // switch them on.
    const auto units = locations_.configHome() / "systemd/user";
    const auto unitFiles = sortedChildren(units);
    for (const auto& unit : unitFiles) {
        const auto name = unit.filename().string();
        if (unit.extension() != ".service" || !SystemdUnits::isUnitName(name)) {
            continue;
        }
        RegularFile::ReadOptions options;
        options.maxBytes = 1024 * 1024;
        const auto text = RegularFile::read(unit, options);
        if (!text) {
            continue;
        }
        bool runs = false;
        for (const auto& value : unitValues(*text, "Service", "ExecStart")) {
            const auto arguments = SystemdUnits::execArguments(value, name, locations_.home().string());
            if (arguments && startsApplication(*arguments, target)) {
                runs = true;
                break;
            }
        }
        if (!runs) {
            continue;
        }
        place({unit, ResidueKind::userService, ResidueMatch::identifier(target.identifier)},
              isSymlinkAt(unit) ? fs::path() : locations_.configHome());
        for (const auto& folder : unitFiles) {
            const auto folderName = folder.filename().string();
            if (!folderName.ends_with(".wants") && !folderName.ends_with(".requires")) {
                continue;
            }
            const auto link = folder / name;
            if (isSymlinkAt(link)) {
                place({link, ResidueKind::serviceLink, ResidueMatch::identifier(target.identifier)}, {});
            }
        }
    }
    // 7. Folders of the XDG homes named by a token.
    if (!tokens.empty()) {
        for (const auto& [folder, kind] : homes()) {
            for (const auto& entry : sortedChildren(folder)) {
                const auto name = entry.filename().string();
                if (name.starts_with('.')) {
                    continue;
                }
                if (listed(tokens, NameToken::normalise(name))) {
                    place({entry, kind, ResidueMatch::productName(name)}, folder);
                }
            }
        }
        // 8. Hidden home folders: ~/.<token>, never one many programs share.
        for (const auto& entry : sortedChildren(locations_.home())) {
            const auto name = entry.filename().string();
            if (!name.starts_with('.') || name.size() < 2 ||
                std::find(UninstallerCatalogue::sharedHiddenFolders.begin(),
                          UninstallerCatalogue::sharedHiddenFolders.end(),
                          name) != UninstallerCatalogue::sharedHiddenFolders.end()) {
                continue;
            }
            if (listed(tokens, NameToken::normalise(name.substr(1)))) {
                place({entry, ResidueKind::data, ResidueMatch::dotDirectory(name)}, locations_.home());
            }
        }
    }
    return result;
}

std::vector<Leftover> ResidueInventory::leftovers(const LinuxApplications& among, const DebianPackageDatabase& packages,
                                                  const std::vector<RemovedPackage>& removed) const {
    std::vector<Leftover> result;
    Containments containments;
    auto installed = [&](const std::string& identifier) {
        for (const auto* list : {&among.applications, &among.shadowed}) {
            for (const auto& application : *list) {
                if (application.claimsCaselessly(identifier)) {
                    return true;
                }
            }
        }
        return false;
    };
    std::set<std::string> taken;
    auto consider = [&](const fs::path& entry, const fs::path& folder, const std::string& identifier, bool byName) {
        if (locations_.isWellKnown(entry) || (!byName && installed(identifier)) ||
            claimed_.contains(InstalledApplications::locationKey(entry)) || !offers(entry, folder, containments) ||
            programFolders_.touches(entry) || !taken.insert(entry.lexically_normal().string()).second) {
            return;
        }
        result.push_back({entry, identifier, byName});
    };
    const auto flatpakData = locations_.home() / ".var/app";
    for (const auto& entry : sortedChildren(flatpakData, false)) {
        const auto name = entry.filename().string();
        if (ApplicationBundle::isUsableIdentifier(name)) {
            consider(entry, locations_.home(), name, false);
        }
    }
    for (const auto& [folder, kind] : homes()) {
        for (const auto& entry : sortedChildren(folder, false)) {
            const auto name = entry.filename().string();
            if (isReverseDomain(name)) {
                consider(entry, folder, name, false);
            }
        }
    }
    if (removed.empty()) {
        return result;
    }
    // A plain name is a hint. A removed package answers for a folder named
    // exactly as the package, or as a folder of its own its kept list names
    // (one that holds another entry of the list, and that no installed
    // package lists too: "/etc/oldtool" names "oldtool", "/etc" nothing);
    // and only while nothing installed answers for the name: "~/.config/git"
    // stays while git runs from anywhere, "~/.config/GIMP" while any gimp is
    // installed.
    std::map<std::string, std::string> answers; // folder name -> package
    for (const auto& package : removed) {
        answers.try_emplace(package.name, package.name);
        std::set<std::string> folders;
        for (const auto& file : package.keptFiles) {
            folders.insert(fs::path(file).parent_path().string());
        }
        for (const auto& file : package.keptFiles) {
            const auto name = fs::path(file).filename().string();
            if (folders.contains(file) && ApplicationBundle::isUsableIdentifier(name) && !name.starts_with('.') &&
                !packages.owner(file)) {
                answers.try_emplace(name, package.name);
            }
        }
    }
    const auto claims = nameClaims(among, packages, nullptr);
    for (const auto& [folder, kind] : homes()) {
        for (const auto& entry : sortedChildren(folder, false)) {
            const auto name = entry.filename().string();
            const auto package = answers.find(name);
            if (package == answers.end() || isReverseDomain(name) || claims.contains(NameToken::normalise(name))) {
                continue;
            }
            consider(entry, folder, package->second, true);
        }
    }
    return result;
}

} // namespace duruzivoza

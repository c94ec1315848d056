#include "Services/LinuxApplications/LinuxApplications.h"

#include "Platform/RegularFile.h"
#include "Support/ApplicationDesktopEntry.h"
#include "Support/AsciiText.h"
#include "Support/TextTrimming.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <numeric>
#include <system_error>
#include <unordered_map>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

constexpr int folderDepth = 4;
constexpr std::size_t metadataLimit = 1024 * 1024;

bool isExecutableFile(const char* path) {
    struct stat facts {};
    return ::stat(path, &facts) == 0 && S_ISREG(facts.st_mode) && (facts.st_mode & 0111) != 0;
}

// The version of a release in AppStream metadata: the first <release version="…">.
std::string flatpakVersion(const fs::path& installation, const std::string& id) {
    const auto files = installation / "app" / id / "current/active/files/share";
    for (const auto& candidate :
         {files / "metainfo" / (id + ".metainfo.xml"), files / "metainfo" / (id + ".appdata.xml"),
          files / "appdata" / (id + ".appdata.xml")}) {
        auto text = RegularFile::read(candidate, {.maxBytes = metadataLimit});
        if (!text) {
            continue;
        }
        auto release = text->find("<release ");
        if (release == std::string::npos) {
            return {};
        }
        auto close = text->find('>', release);
        auto version = text->find("version=\"", release);
        if (version == std::string::npos || (close != std::string::npos && version > close)) {
            return {};
        }
        version += 9;
        auto end = text->find('"', version);
        return end == std::string::npos ? std::string() : text->substr(version, end - version);
    }
    return {};
}

std::string snapVersion(const fs::path& snaps, const std::string& name) {
    auto text = RegularFile::read(snaps / name / "current/meta/snap.yaml", {.maxBytes = metadataLimit});
    if (!text) {
        return {};
    }
    std::size_t position = 0;
    while (position < text->size()) {
        auto end = text->find('\n', position);
        if (end == std::string::npos) {
            end = text->size();
        }
        std::string_view line(text->data() + position, end - position);
        position = end + 1;
        if (line.starts_with("version:")) {
            auto value = TextTrimming::blanksTrimmed(line.substr(8));
            if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
    }
    return {};
}

// The last part of a path given as text ("tool" of "/usr/bin/tool"); empty
// when it ends in "/".
std::string_view fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A folder an entry or program is compared with, and whether it is plain.
struct FolderText {
    explicit FolderText(std::string folder) : text(std::move(folder)), isPlain(XdgLocations::isPlain(text)) {}

    std::string text;
    bool isPlain;

    // XdgLocations::isInside(path, folder), told whether `path` is plain.
    bool holds(std::string_view path, bool pathIsPlain) const {
        return pathIsPlain && isPlain ? XdgLocations::isInsidePlain(path, text)
                                      : XdgLocations::isInsideText(path, text);
    }
};

// Where a program named in a desktop entry lies: a path as the system sees it
// (below the root), a bare name on PATH. `exists` tells whether it was found.
struct ProgramPlace {
    std::string path;
    bool exists = false;
    // For a program of the home folder that is a link (~/.local/bin/tool ->
    // ~/Applications/Tool/tool): where it leads, links resolved; else empty.
    std::string leadsTo;
};

// Reads the entries of one scan. What is the same for every entry (the
// locale's keys, the folders that tell an entry's owner, the program folders)
// is worked out once, and each program named by Exec or TryExec is looked for
// once however many entries name it.
class EntryReader {
public:
    EntryReader(const XdgLocations& locations, const DebianPackageDatabase& packages)
        : locations_(locations), packages_(packages), userFlatpak_(locations.userFlatpak()),
          systemFlatpak_(locations.systemFlatpak()), userFlatpakExports_((userFlatpak_ / "exports").native()),
          systemFlatpakExports_((systemFlatpak_ / "exports").native()), snapDesktop_(locations.snapDesktop().native()),
          systemRoot_(locations.systemRoot().native()), snaps_(locations.snaps()), home_(locations.home().native()),
          userApplications_((locations.dataHome() / "applications").native()),
          userLocalRoots_{FolderText((locations.home() / "Applications").native()),
                          FolderText((locations.home() / ".local/opt").native()),
                          FolderText((locations.home() / "opt").native())} {
        for (const auto& variant : ApplicationDesktopEntry::localeVariants(locations.messagesLocale())) {
            nameKeys_.push_back("Name[" + variant + "]");
            iconKeys_.push_back("Icon[" + variant + "]");
        }
        for (const auto& folder : locations.programFolders()) {
            programFolders_.push_back(folder.native());
        }
    }

    std::optional<LinuxApplication> read(const ApplicationDesktopEntry& entry, fs::path file, std::string desktopID);

private:
    const XdgLocations& locations_;
    const DebianPackageDatabase& packages_;
    fs::path userFlatpak_;
    fs::path systemFlatpak_;
    FolderText userFlatpakExports_;
    FolderText systemFlatpakExports_;
    FolderText snapDesktop_;
    FolderText systemRoot_;
    fs::path snaps_;
    FolderText home_;
    FolderText userApplications_;
    std::array<FolderText, 3> userLocalRoots_;
    std::vector<std::string> nameKeys_;
    std::vector<std::string> iconKeys_;
    std::vector<std::string> programFolders_;
    std::unordered_map<std::string, ProgramPlace> programs_;

    const ProgramPlace& findProgram(const std::string& name);
    void followLink(ProgramPlace& place) const;
    std::string userLocalFolder(std::string_view program, bool programIsPlain) const;
    // The AppImage a program is, or a link of the home folder leads to.
    const std::string& appImageOf(const ProgramPlace& place) const;
    // The user-local folder the program, or where its link leads, lies in.
    std::string userLocalFolderOf(const ProgramPlace& place) const;
    std::optional<std::string> ownerOf(std::string_view path, bool pathIsPlain) const;
};

// The best localized value of a key, its keys with the locale's variants given
// most specific first; else the unlocalized one.
std::optional<std::string> localized(const ApplicationDesktopEntry& entry, const std::vector<std::string>& keys,
                                     std::string_view key) {
    for (const auto& localizedKey : keys) {
        if (auto value = entry.string(localizedKey)) {
            return value;
        }
    }
    return entry.string(key);
}

const ProgramPlace& EntryReader::findProgram(const std::string& name) {
    auto [found, isNew] = programs_.try_emplace(name);
    if (!isNew) {
        return found->second;
    }
    auto& place = found->second;
    if (name.empty() || name.find('\0') != std::string::npos) {
        return place; // no path holds a NUL byte
    }
    if (name.starts_with('/')) {
        place.path = locations_.rootedText(name);
        place.exists = isExecutableFile(place.path.c_str());
        followLink(place);
        return place;
    }
    if (name.find('/') != std::string::npos) {
        return place; // relative to an unknown folder
    }
    std::string candidate;
    for (const auto& folder : programFolders_) {
        candidate = folder;
        if (!candidate.empty() && candidate.back() != '/') {
            candidate += '/';
        }
        candidate += name;
        if (isExecutableFile(candidate.c_str())) {
            place.path = std::move(candidate);
            place.exists = true;
            followLink(place);
            return place;
        }
    }
    return place;
}

void EntryReader::followLink(ProgramPlace& place) const {
    struct stat facts {};
    if (!place.exists || !home_.holds(place.path, XdgLocations::isPlain(place.path)) ||
        ::lstat(place.path.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) {
        return;
    }
    std::error_code error;
    auto real = fs::canonical(place.path, error);
    if (!error) {
        place.leadsTo = real.native();
    }
}

// The user-local folder a program lies in: the first folder below
// ~/Applications, ~/.local/opt or ~/opt that holds it.
std::string EntryReader::userLocalFolder(std::string_view program, bool programIsPlain) const {
    if (program.empty()) {
        return {};
    }
    for (const auto& root : userLocalRoots_) {
        if (!root.holds(program, programIsPlain)) {
            continue;
        }
        if (programIsPlain && root.isPlain) {
            const auto rest = program.substr(root.text.size() + 1);
            const auto slash = rest.find('/');
            if (slash == std::string_view::npos) {
                return {}; // the program lies directly in the root: no folder of its own
            }
            return root.text + "/" + std::string(rest.substr(0, slash));
        }
        const fs::path rootPath = root.text;
        auto relative = fs::path(program).lexically_normal().lexically_relative(rootPath);
        auto first = relative.begin();
        if (first == relative.end() || std::next(first) == relative.end()) {
            return {};
        }
        return (rootPath / *first).native();
    }
    return {};
}

const std::string& EntryReader::appImageOf(const ProgramPlace& place) const {
    static const std::string none;
    // Only a program that is there tells what owns the application.
    if (!place.exists) {
        return none;
    }
    if (!place.path.empty() && endsWithCaseless(fileName(place.path), ".AppImage")) {
        return place.path;
    }
    if (!place.leadsTo.empty() && endsWithCaseless(fileName(place.leadsTo), ".AppImage")) {
        return place.leadsTo;
    }
    return none;
}

std::string EntryReader::userLocalFolderOf(const ProgramPlace& place) const {
    if (!place.exists) {
        return {};
    }
    auto folder = userLocalFolder(place.path, XdgLocations::isPlain(place.path));
    if (folder.empty() && !place.leadsTo.empty()) {
        folder = userLocalFolder(place.leadsTo, XdgLocations::isPlain(place.leadsTo));
    }
    return folder;
}

// The package listing a path as installed; tried also across the merged /usr
// ("/bin/tool" and "/usr/bin/tool" are one file on such systems).
std::optional<std::string> EntryReader::ownerOf(std::string_view path, bool pathIsPlain) const {
    // The installed path is the path's rest below a plain root, else XdgLocations works it out.
    std::string computed;
    std::string_view installed;
    if (pathIsPlain && systemRoot_.isPlain && systemRoot_.text.size() > 1) {
        if (!XdgLocations::isInsidePlain(path, systemRoot_.text)) {
            return std::nullopt;
        }
        installed = path.substr(systemRoot_.text.size());
    } else {
        computed = locations_.installedText(path);
        installed = computed;
    }
    if (installed.empty()) {
        return std::nullopt;
    }
    if (auto owner = packages_.owner(installed)) {
        return owner;
    }
    static constexpr std::array<std::string_view, 4> merged{"/bin/", "/sbin/", "/lib/", "/lib64/"};
    for (auto prefix : merged) {
        if (installed.starts_with(prefix)) {
            return packages_.owner(std::string("/usr").append(installed));
        }
        if (installed.starts_with("/usr") && installed.substr(4).starts_with(prefix)) {
            return packages_.owner(installed.substr(4));
        }
    }
    return std::nullopt;
}

// Whether a shadowed entry stands for an installation of its own (the system's
// Flatpak beside the user's, a package beside an AppImage) rather than the
// user's edited copy of the same entry.
bool isOtherInstallation(const LinuxApplication& shown, const LinuxApplication& hidden) {
    return shown.kind != hidden.kind || shown.systemInstallation != hidden.systemInstallation ||
           shown.location != hidden.location || shown.packageName != hidden.packageName;
}

} // namespace

std::string LinuxApplications::desktopID(const fs::path& relative) {
    std::string id;
    for (const auto& component : relative) {
        if (!id.empty()) {
            id += '-';
        }
        id += component.string();
    }
    if (id.ends_with(".desktop")) {
        id.resize(id.size() - 8);
    }
    return id;
}

std::optional<LinuxApplication> LinuxApplications::read(const ApplicationDesktopEntry& entry, const fs::path& file,
                                                        std::string desktopID, const XdgLocations& locations,
                                                        const DebianPackageDatabase& packages) {
    return EntryReader(locations, packages).read(entry, file, std::move(desktopID));
}

namespace {

std::optional<LinuxApplication> EntryReader::read(const ApplicationDesktopEntry& entry, fs::path file,
                                                  std::string desktopID) {
    if (entry.string("Type") != "Application" || entry.boolean("NoDisplay") || entry.boolean("Hidden")) {
        return std::nullopt;
    }
    LinuxApplication application;
    application.unlocalizedName = entry.string("Name").value_or("");
    application.name =
        nameKeys_.empty() ? application.unlocalizedName : localized(entry, nameKeys_, "Name").value_or("");
    if (application.unlocalizedName.empty() && application.name.empty()) {
        return std::nullopt; // no Name: not a valid entry
    }
    if (auto tryExec = entry.string("TryExec"); tryExec && !tryExec->empty()) {
        if (!findProgram(*tryExec).exists) {
            return std::nullopt; // its program is not installed: the entry is ignored
        }
    }
    application.desktopID = std::move(desktopID);
    application.entry = std::move(file);
    application.exec = ApplicationDesktopEntry::execArguments(entry.string("Exec").value_or(""));
    application.icon = localized(entry, iconKeys_, "Icon").value_or("");
    application.startupWMClass = entry.string("StartupWMClass").value_or("");

    const auto programName = ApplicationDesktopEntry::programArgument(application.exec);
    const auto& place = findProgram(programName);
    if (place.exists) {
        application.program = place.path;
    } else if (!programName.empty() && (programName.starts_with('/') || programName.find('/') == std::string::npos) &&
               !entry.boolean("DBusActivatable") &&
               userApplications_.holds(application.entry.native(), XdgLocations::isPlain(application.entry.native()))) {
        // A user's own entry whose program is found nowhere, not even on the
        // search path, is a broken launcher (the maintenance task clears
        // those), not an installed application.
        return std::nullopt;
    }

    const std::string_view fileText = application.entry.native();
    const bool fileIsPlain = XdgLocations::isPlain(fileText);
    const auto flatpakID = entry.string("X-Flatpak");
    const bool inUserFlatpak = userFlatpakExports_.holds(fileText, fileIsPlain);
    const bool inSystemFlatpak = systemFlatpakExports_.holds(fileText, fileIsPlain);
    const auto snapName = entry.string("X-SnapInstanceName");
    const bool inSnapd = snapDesktop_.holds(fileText, fileIsPlain);

    if ((flatpakID && !flatpakID->empty()) || inUserFlatpak || inSystemFlatpak) {
        application.kind = LinuxApplicationKind::flatpak;
        application.identifier = flatpakID && !flatpakID->empty() ? *flatpakID : application.desktopID;
        application.systemInstallation = !inUserFlatpak;
        application.version =
            flatpakVersion(application.systemInstallation ? systemFlatpak_ : userFlatpak_, application.identifier);
    } else if ((snapName && !snapName->empty()) || inSnapd) {
        application.kind = LinuxApplicationKind::snap;
        application.identifier = snapName && !snapName->empty()
                                     ? *snapName
                                     : application.desktopID.substr(0, application.desktopID.find('_'));
        application.version = snapVersion(snaps_, application.identifier);
    } else if (const auto& image = appImageOf(place); !image.empty()) {
        application.kind = LinuxApplicationKind::appImage;
        application.identifier = application.desktopID;
        application.location = image;
        application.version = entry.string("X-AppImage-Version").value_or("");
    } else if (auto folder = userLocalFolderOf(place); !folder.empty()) {
        application.kind = LinuxApplicationKind::userLocal;
        application.identifier = application.desktopID;
        application.location = std::move(folder);
        application.version = entry.string("X-AppImage-Version").value_or("");
    } else {
        application.identifier = application.desktopID;
        auto owner = ownerOf(fileText, fileIsPlain);
        if (!owner && !place.path.empty()) {
            owner = ownerOf(place.path, XdgLocations::isPlain(place.path));
        }
        if (owner) {
            application.kind = LinuxApplicationKind::package;
            if (auto package = packages_.packages().find(*owner); package != packages_.packages().end()) {
                application.version = package->second.version;
            }
            application.packageName = std::move(*owner);
        }
    }
    if (!ApplicationBundle::isUsableIdentifier(application.identifier)) {
        application.identifier = application.desktopID;
    }
    return application;
}

// The desktop id of an entry the walk of `folder` found, `folderIsPlain`
// telling whether the folder is a plain path (its entries' paths then begin
// with it and a "/").
std::string desktopIDBelow(const fs::path& path, const fs::path& folder, bool folderIsPlain) {
    if (!folderIsPlain) {
        return LinuxApplications::desktopID(path.lexically_relative(folder));
    }
    const std::string_view text = path.native();
    const auto skipped = folder.native().size() == 1 ? 1 : folder.native().size() + 1;
    std::string id(text.substr(skipped));
    std::replace(id.begin(), id.end(), '/', '-');
    if (id.ends_with(".desktop")) {
        id.resize(id.size() - 8);
    }
    return id;
}

} // namespace

LinuxApplications LinuxApplications::scan(const XdgLocations& locations, const DebianPackageDatabase& packages,
                                          std::stop_token stopToken) {
    LinuxApplications result;
    // Desktop ids met so far, with whether that first entry was a shown
    // application (a hidden user copy hides the system's without being one).
    std::unordered_map<std::string, bool> seen;
    EntryReader reader(locations, packages);
    for (const auto& dataFolder : locations.applicationDataFolders()) {
        const auto folder = dataFolder / "applications";
        const bool folderIsPlain = XdgLocations::isPlain(folder.native());
        std::error_code error;
        fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
        if (error) {
            if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
                result.refusedDirectories.push_back(folder);
            }
            continue;
        }
        std::vector<std::pair<std::string, fs::path>> entries;
        for (fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
            if (stopToken.stop_requested()) {
                break;
            }
            if (error) {
                result.refusedDirectories.push_back(folder);
                break;
            }
            if (walk.depth() >= folderDepth) {
                walk.disable_recursion_pending();
            }
            const auto& path = walk->path();
            // A name ending in ".desktop" with something before it (".desktop"
            // alone names a hidden file without extension).
            if (const auto name = fileName(path.native()); name.size() <= 8 || !name.ends_with(".desktop")) {
                continue;
            }
            std::error_code typeError;
            if (walk->is_directory(typeError)) {
                continue;
            }
            entries.emplace_back(desktopIDBelow(path, folder, folderIsPlain), path);
        }
        // Sorted by desktop id, then path: the entries stay where they are
        // and only their places are sorted.
        std::vector<std::size_t> order(entries.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return entries[a] < entries[b]; });
        result.applications.reserve(result.applications.size() + entries.size());
        seen.reserve(seen.size() + entries.size());
        for (const auto index : order) {
            auto& [id, path] = entries[index];
            if (stopToken.stop_requested()) {
                return result;
            }
            auto entry = ApplicationDesktopEntry::read(path);
            if (!entry) {
                continue;
            }
            auto application = reader.read(*entry, std::move(path), id);
            auto [earlier, isFirst] = seen.try_emplace(id, application.has_value());
            if (!application) {
                continue;
            }
            if (isFirst) {
                result.applications.push_back(std::move(*application));
            } else if (earlier->second) {
                const auto& shownID = id;
                const auto& shown = *std::find_if(result.applications.begin(), result.applications.end(),
                                                  [&](const auto& one) { return one.desktopID == shownID; });
                if (isOtherInstallation(shown, *application)) {
                    result.shadowed.push_back(std::move(*application));
                }
            }
        }
    }
    return result;
}

const LinuxApplication* LinuxApplications::claimant(std::string_view identifier) const {
    for (const auto& application : applications) {
        if (application.claims(identifier)) {
            return &application;
        }
    }
    return nullptr;
}

const LinuxApplication* LinuxApplications::application(const fs::path& path) const {
    const auto normal = path.lexically_normal();
    for (const auto& application : applications) {
        if (application.entry.lexically_normal() == normal ||
            (!application.location.empty() && application.location.lexically_normal() == normal)) {
            return &application;
        }
    }
    return nullptr;
}

std::vector<LinuxApplication> LinuxApplications::elsewhere(const LinuxApplication& target) const {
    std::vector<LinuxApplication> others;
    for (const auto* list : {&applications, &shadowed}) {
        for (const auto& application : *list) {
            if (application.entry != target.entry && application.identifier == target.identifier) {
                others.push_back(application);
            }
        }
    }
    return others;
}

} // namespace duruzivoza

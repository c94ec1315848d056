#include "Services/StartupReaders/LinuxStartupSources.h"

#include "Platform/OutsideFolder.h"
#include "Services/StartupReaders/PackageOwners.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/AsciiText.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace duruzivoza {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// The folder a variable names when it passes the check of folders named from
// outside, else the default.
std::filesystem::path checkedOr(const std::map<std::string, std::string>& environment, const std::string& name,
                                const std::filesystem::path& home, const std::filesystem::path& systemRoot,
                                const std::filesystem::path& fallback) {
    auto value = environment.find(name);
    if (value == environment.end()) {
        return fallback;
    }
    return OutsideFolder(home, systemRoot).chosen(name, value->second, fallback, OutsideFolder::Kind::usersOwn);
}

// Without a reader nothing is asked: no program's signature is read, which
// counts neither for nor against it.
StartupInventory::SignatureReader orNone(StartupInventory::SignatureReader reader) {
    if (reader) {
        return reader;
    }
    return [](const std::filesystem::path&) { return ProgramSignature::unreadable(CodeSigning::unimplementedStatus); };
}

} // namespace

LinuxStartupSources::Places LinuxStartupSources::places(const std::filesystem::path& home,
                                                        const std::filesystem::path& systemRoot,
                                                        const std::map<std::string, std::string>& environment) {
    Places places;
    places.home = home;
    places.systemRoot = systemRoot;
    places.configHome = checkedOr(environment, "XDG_CONFIG_HOME", home, systemRoot, home / ".config");
    places.dataHome = checkedOr(environment, "XDG_DATA_HOME", home, systemRoot, home / ".local/share");
    // Each folder in its normal form first (one climbing above the root
    // refused), and only then read below the system root.
    if (auto dirs = environment.find("XDG_CONFIG_DIRS"); dirs != environment.end()) {
        for (const auto& dir : OutsideFolder::listedFolders("XDG_CONFIG_DIRS", dirs->second)) {
            places.configDirs.push_back(systemRoot / dir.relative_path());
        }
    }
    if (places.configDirs.empty()) {
        places.configDirs.push_back(systemRoot / "etc/xdg");
    }
    if (auto desktop = environment.find("XDG_CURRENT_DESKTOP"); desktop != environment.end()) {
        places.currentDesktops = split(desktop->second, ':');
    }
    places.programFolders = ProgramSearch::sessionFolders(environment, home, systemRoot);
    return places;
}

LinuxStartupSources::LinuxStartupSources(Places where, StartupInventory::SignatureReader signatureOf,
                                         OwnerReader ownersOf, BasePackageReader basePackages)
    : places_(std::move(where)),
      autostart_(AutostartEntries::folders(places_.configHome, places_.configDirs), places_.currentDesktops,
                 orNone(signatureOf),
                 ProgramSearch(places_.programFolders.empty()
                                   ? ProgramSearch::sessionFolders({}, places_.home, places_.systemRoot)
                                   : places_.programFolders,
                               places_.systemRoot)),
      userUnits_(SystemdUnits::Scope::user,
                 SystemdUnits::userFolders(places_.configHome, places_.dataHome, places_.systemRoot), places_.home,
                 orNone(signatureOf),
                 ProgramSearch(ProgramSearch::systemdFolders(places_.systemRoot), places_.systemRoot)),
      systemUnits_(SystemdUnits::Scope::system, SystemdUnits::systemFolders(places_.systemRoot), places_.home,
                   orNone(signatureOf),
                   ProgramSearch(ProgramSearch::systemdFolders(places_.systemRoot), places_.systemRoot)),
      ownersOf_(std::move(ownersOf)), basePackages_(std::move(basePackages)) {
    if (!ownersOf_) {
        ownersOf_ = [database = PackageOwners(places_.systemRoot)](const std::vector<std::string>& paths) {
            return database.owners(paths);
        };
    }
    if (!basePackages_) {
        basePackages_ = [database = PackageOwners(places_.systemRoot)] { return database.basePackages(); };
    }
}

bool LinuxStartupSources::isSessionService(std::string_view label) {
    std::string_view stem = label;
    for (std::string_view suffix : {".desktop", ".service", ".socket"}) {
        if (stem.ends_with(suffix)) {
            stem.remove_suffix(suffix.size());
            break;
        }
    }
    static constexpr std::array<std::string_view, 14> exact{
        "dbus", "dbus-broker", "at-spi-dbus-bus", "xdg-document-portal", "xdg-permission-store", "xfce4-notifyd",
        "notification-daemon", "lxqt-notificationd", "mate-notification-daemon",
        // The session's sound: its server and the session manager of the graph.
        "pipewire", "pipewire-pulse", "pipewire-media-session", "wireplumber", "pulseaudio"};
    if (std::find(exact.begin(), exact.end(), stem) != exact.end()) {
        return true;
    }
    return stem.starts_with("gnome-keyring-") || stem == "xdg-desktop-portal" ||
           stem.starts_with("xdg-desktop-portal-");
}

bool LinuxStartupSources::isInterpreter(std::string_view program) {
    const auto slash = program.rfind('/');
    std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
    static constexpr std::array<std::string_view, 12> exact{"sh",   "bash", "dash", "zsh",  "ksh",    "csh",
                                                            "tcsh", "fish", "env",  "node", "nodejs", "java"};
    if (std::find(exact.begin(), exact.end(), name) != exact.end()) {
        return true;
    }
    // A script language, alone or with its version: "python3", "python3.11".
    static constexpr std::array<std::string_view, 9> families{"python", "perl", "ruby", "php",    "lua",
                                                              "tclsh",  "wish", "gjs",  "Rscript"};
    for (const auto family : families) {
        if (!name.starts_with(family)) {
            continue;
        }
        const auto rest = name.substr(family.size());
        if (std::all_of(rest.begin(), rest.end(), [](char c) { return isAsciiDigit(c) || c == '.'; })) {
            return true;
        }
    }
    return false;
}

StartupInventory::Result
LinuxStartupSources::scan(const std::function<void(const std::filesystem::path&)>& reporting) const {
    StartupInventory::Result result;
    for (auto part : {autostart_.scan(reporting), userUnits_.services(reporting), systemUnits_.services(reporting)}) {
        std::move(part.items.begin(), part.items.end(), std::back_inserter(result.items));
        std::move(part.unreadable.begin(), part.unreadable.end(), std::back_inserter(result.unreadable));
    }
    std::vector<std::string> paths;
    for (const auto& item : result.items) {
        paths.push_back(item.job.url.string());
        if (item.signedPath) {
            paths.push_back(*item.signedPath);
        }
    }
    auto owners = ownersOf_(paths);
    std::optional<std::set<std::string>> base;
    for (auto& item : result.items) {
        // A user's own entry or unit is never the system's, whatever it copies.
        bool systemPlace =
            item.source == StartupSource::systemAutostart || item.source == StartupSource::systemService ||
            (item.source == StartupSource::userUnit && !item.job.url.string().starts_with(places_.home.string() + "/"));
        auto fileOwner = owners.find(item.job.url.string());
        item.isSystemComponent = systemPlace && fileOwner != owners.end();
        // A reader may know already (a session component's autostart entry).
        if (systemPlace && item.job.label && isSessionService(*item.job.label)) {
            item.systemPart = OperatingSystemPart::sessionService;
        } else if (item.systemPart == OperatingSystemPart::none && item.isSystemComponent) {
            if (!base) {
                base = basePackages_();
            }
            if (base->contains(fileOwner->second)) {
                item.systemPart = OperatingSystemPart::basePackage;
            }
        }
        // A file in the user's home belongs to no package, nor does the user's
        // entry become a package's because the program it starts is one's.
        if (item.job.url.string().starts_with(places_.home.string() + "/")) {
            continue;
        }
        if (auto owner = owners.find(item.job.url.string()); owner != owners.end()) {
            item.origin = owner->second;
        } else if (item.signedPath && !isInterpreter(*item.signedPath)) {
            if (auto program = owners.find(*item.signedPath); program != owners.end()) {
                item.origin = program->second;
            }
        }
    }
    return result;
}

std::vector<ScheduledJob> LinuxStartupSources::timers() const {
    auto jobs = userUnits_.timers();
    auto system = systemUnits_.timers();
    std::move(system.begin(), system.end(), std::back_inserter(jobs));
    return jobs;
}

StartupInventory::Source LinuxStartupSources::inventorySource() const {
    return [sources = *this](const std::function<void(const std::filesystem::path&)>& reporting) {
        return sources.scan(reporting);
    };
}

ScheduledJobInventory::JobSource LinuxStartupSources::timerSource() const {
    return [sources = *this] { return sources.timers(); };
}

} // namespace duruzivoza

#pragma once

#include "Services/StartupReaders/AutostartEntries.h"
#include "Services/StartupReaders/ScheduledJobInventory.h"
#include "Services/StartupReaders/StartupInventory.h"
#include "Services/StartupReaders/SystemdUnits.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The startup items of a Linux session, read into the same records as launchd
// jobs: XDG autostart entries, systemd user units and system services; and the
// enabled timers, which join the scheduled jobs. The package database tells
// which entries belong to the system and which package installed a program.
class LinuxStartupSources {
public:
    struct Places {
        std::filesystem::path home;
        std::filesystem::path configHome;
        std::filesystem::path dataHome;
        // $XDG_CONFIG_DIRS, already under the system root.
        std::vector<std::filesystem::path> configDirs;
        std::vector<std::string> currentDesktops;
        std::filesystem::path systemRoot;
        // The folders of the session's PATH, below the system root (see
        // ProgramSearch::sessionFolders); empty: the default PATH.
        std::vector<std::filesystem::path> programFolders;
    };
    // Owning packages of a batch of paths (PackageOwners::owners).
    using OwnerReader = std::function<std::map<std::string, std::string>(const std::vector<std::string>&)>;
    // The installed packages the system is built on (PackageOwners::basePackages).
    using BasePackageReader = std::function<std::set<std::string>()>;

    // The places from an environment: XDG_CONFIG_HOME (default ~/.config),
    // XDG_DATA_HOME (default ~/.local/share), XDG_CONFIG_DIRS (default
    // /etc/xdg, each under `systemRoot`), XDG_CURRENT_DESKTOP and PATH; values
    // that are not absolute paths are passed over, as the XDG rules say.
    static Places places(const std::filesystem::path& home, const std::filesystem::path& systemRoot,
                         const std::map<std::string, std::string>& environment);

    // `signatureOf` reads what vouches for each program
    // (ProgramSignatureProbe::reader); without one, no signature is read.
    // Without the other readers: the package database under the system root.
    LinuxStartupSources(Places places, StartupInventory::SignatureReader signatureOf, OwnerReader ownersOf = {},
                        BasePackageReader basePackages = {});

    const Places& where() const { return places_; }
    const AutostartEntries& autostart() const { return autostart_; }
    const SystemdUnits& userUnits() const { return userUnits_; }
    const SystemdUnits& systemUnits() const { return systemUnits_; }

    // A program that runs what it is given rather than being the thing
    // itself: a shell, "env", or a script language's interpreter, whatever
    // its version suffix ("python3.11", "perl5.36"). Judged by file name.
    static bool isInterpreter(std::string_view program);

    // One of the services a desktop session starts for itself, by its
    // desktop id or unit name: the D-Bus, accessibility, keyring and portal
    // services, the sound server (PipeWire, WirePlumber, PulseAudio) and the
    // desktops' own notification daemons.
    static bool isSessionService(std::string_view label);

    // Autostart entries, user units, then system services, with their
    // origins: the package that installed the entry or unit file, else the
    // package of the program it runs, unless that program is an interpreter
    // (whose package says nothing about who made the item). An entry or unit
    // in a system folder is the operating system's own when a base package
    // installed it or it is a session service.
    StartupInventory::Result scan(const std::function<void(const std::filesystem::path&)>& reporting = {}) const;
    // The enabled user timers, then the system ones.
    std::vector<ScheduledJob> timers() const;

    // The two as the inventories take them.
    StartupInventory::Source inventorySource() const;
    ScheduledJobInventory::JobSource timerSource() const;

private:
    Places places_;
    AutostartEntries autostart_;
    SystemdUnits userUnits_;
    SystemdUnits systemUnits_;
    OwnerReader ownersOf_;
    BasePackageReader basePackages_;
};

} // namespace duruzivoza

#pragma once

#include "Model/SecurityReadings.h"
#include "Services/StartupReaders/DisabledJobList.h"
#include "Services/StartupReaders/LegacyRegistration.h"
#include "Services/StartupReaders/StartupCatalogue.h"
#include "Services/StartupReaders/StartupJob.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace duruzivoza {

// Where a startup item is defined: a launchd job file, or on Linux an XDG
// autostart entry (the user's own, or a system-wide one the user may
// override), a systemd user unit or a system service.
enum class StartupSource { launchdJob, userAutostart, systemAutostart, userUnit, systemService };

std::string_view rawValue(StartupSource source);

// What keeps an existing Linux entry off beyond any switch. Why an item does not start although nothing switched it
// off: its entry is for another desktop, its unit is masked, or the session's autostart passes it over (its TryExec
// program is missing, it is marked "X-systemd-skip").
enum class StartupHold { none, otherDesktop, masked, sessionSkips };

// Why a Linux entry or unit is the operating system's own, shown with its
// state and never switched: a package the system is built on (essential, or
// of priority required or important) installed it, or it is one of the
// desktop session's own services (D-Bus, accessibility, keyring, portals,
// notifications).
enum class OperatingSystemPart { none, basePackage, sessionService };

// One startup job with what the inventory learned about it. Linux entries
// fill the same record: the entry or unit file as `job.url`, the desktop id
// or unit name as the label, Exec or ExecStart as the command, and their
// on/off state as `switchState` (enabled or disabled).
struct StartupItem {
    StartupJob job{};
    StartupKind kind = StartupKind::ordinary;
    StartupSwitchState switchState = StartupSwitchState::unrecorded;
    LegacyRegistration registration = LegacyRegistration::unknown;
    ProgramSignature signature = ProgramSignature::missing();
    // The program path whose signature was read; absent when the job names none.
    std::optional<std::string> signedPath{};
    StartupSource source = StartupSource::launchdJob;
    StartupHold hold = StartupHold::none;
    // The package that installed the program, from the package database.
    std::optional<std::string> origin{};
    // The entry or unit file itself belongs to an installed package and lies
    // in a system folder: installed, not made by the user.
    bool isSystemComponent = false;
    // Whether, and why, it is the operating system's own.
    OperatingSystemPart systemPart = OperatingSystemPart::none;
    // A job file whose label marks it as one the system ships itself
    // (`StartupInventory::ownJobs`).
    bool isOwnJob = false;

    // launchd's override wins; without one, the file's own Disabled key.
    bool isOn() const {
        return switchState == StartupSwitchState::enabled ||
               (switchState == StartupSwitchState::unrecorded && !job.isDisabledInPlist);
    }
    // Nothing to run, or its program is gone. A masked unit is no leftover:
    // its file was replaced on purpose.
    bool isLeftover() const {
        return hold != StartupHold::masked &&
               (!job.label || job.command.empty() || signature.kind() == ProgramSignature::Kind::missing);
    }

    friend bool operator==(const StartupItem&, const StartupItem&) = default;
};

// The startup jobs of the job folders (read by `readJobFile`) and of the
// other sources, each with its kind, override state, registration and
// program signature. Reads files only.
struct StartupInventory {
    struct Directory {
        std::filesystem::path url;
        StartupScope domain = StartupScope::user;
        friend bool operator==(const Directory&, const Directory&) = default;
    };
    struct Unreadable {
        std::filesystem::path url;
        StartupJob::ParseFailure failure;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct Result {
        std::vector<StartupItem> items;
        std::vector<Unreadable> unreadable;
    };
    using SignatureReader = std::function<ProgramSignature(const std::filesystem::path&)>;
    // Reads one job file of a job folder; the job carries the folder's domain.
    using JobFileReader =
        std::function<std::variant<StartupJob, StartupJob::ParseFailure>(const std::filesystem::path&, StartupScope)>;
    // Another reader of startup items (Linux autostart entries, systemd units),
    // scanned after the job folders.
    using Source = std::function<Result(const std::function<void(const std::filesystem::path&)>&)>;

    std::vector<Directory> directories;
    DisabledJobList disabled;
    LegacyRegistrationReader registrationOf;
    SignatureReader signatureOf;
    std::vector<Source> sources{};
    // Without one, the job folders are not read: this system keeps no job
    // files of that kind.
    JobFileReader readJobFile{};
    // The labels of the jobs the system of those job files ships itself.
    StartupCatalogue::OwnJobs ownJobs{};

    // Without readers: no registration known (this system keeps no such
    // records), and no program's signature read (it counts neither way).
    StartupInventory(std::vector<Directory> directories, DisabledJobList disabled,
                     LegacyRegistrationReader registrationOf = {}, SignatureReader signatureOf = {});

    // Every visible "*.plist" of each folder in name order (byte order) when
    // there is a job file reader, then
    // each of `sources`; `reporting` hears each file before it is read. A
    // folder that cannot be listed gives nothing. Never throws.
    Result scan(const std::function<void(const std::filesystem::path&)>& reporting = {}) const;
};

} // namespace duruzivoza

#pragma once

#include "Model/SecurityReadings.h"
#include "Modules/Startup/LaunchdDisabledList.h"
#include "Modules/Startup/LaunchdJob.h"
#include "Modules/Startup/LegacyStatus.h"
#include "Modules/Startup/StartupCatalogue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One launchd job with what the inventory learned about it.
struct StartupItem {
    LaunchdJob job{};
    StartupKind kind = StartupKind::ordinary;
    LaunchdSwitchState switchState = LaunchdSwitchState::unrecorded;
    LegacyRegistration registration = LegacyRegistration::unknown;
    ProgramSignature signature = ProgramSignature::missing();
    // The program path whose signature was read; absent when the job names none.
    std::optional<std::string> signedPath{};

    // launchd's override wins; without one, the file's own Disabled key.
    bool isOn() const {
        return switchState == LaunchdSwitchState::enabled ||
               (switchState == LaunchdSwitchState::unrecorded && !job.isDisabledInPlist);
    }
    // Nothing to run, or its program is gone.
    bool isLeftover() const {
        return !job.label || job.command.empty() || signature.kind() == ProgramSignature::Kind::missing;
    }

    friend bool operator==(const StartupItem&, const StartupItem&) = default;
};

// The launchd jobs of the job folders, each with its kind, override state,
// registration and program signature. Reads files only.
struct StartupInventory {
    struct Directory {
        std::filesystem::path url;
        LaunchdDomain domain = LaunchdDomain::gui;
        friend bool operator==(const Directory&, const Directory&) = default;
    };
    struct Unreadable {
        std::filesystem::path url;
        LaunchdJob::ParseFailure failure;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct Result {
        std::vector<StartupItem> items;
        std::vector<Unreadable> unreadable;
    };
    using SignatureReader = std::function<ProgramSignature(const std::filesystem::path&)>;

    std::vector<Directory> directories;
    LaunchdDisabledList disabled;
    LegacyStatus::Reader registrationOf;
    SignatureReader signatureOf;

    // Without readers: the live legacy status, and the live probe for the
    // personal folders of `home`.
    StartupInventory(std::vector<Directory> directories, LaunchdDisabledList disabled,
                     const std::filesystem::path& home, LegacyStatus::Reader registrationOf = {},
                     SignatureReader signatureOf = {});

    // ~/Library/LaunchAgents (gui), /Library/LaunchAgents (gui),
    // /Library/LaunchDaemons (system), in that order.
    static std::vector<Directory> defaultDirectories(const std::filesystem::path& homeDirectory,
                                                     const std::filesystem::path& systemRoot);

    // Every visible "*.plist" of each folder in name order (byte order);
    // `reporting` hears each file before it is read. A folder that cannot be
    // listed gives nothing. Never throws.
    Result scan(const std::function<void(const std::filesystem::path&)>& reporting = {}) const;
};

} // namespace duruzivoza

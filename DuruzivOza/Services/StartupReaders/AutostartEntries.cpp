#include "Services/StartupReaders/AutostartEntries.h"

#include "Services/StartupReaders/EntryFiles.h"
#include "Support/AsciiText.h"
#include "Support/DesktopEntry.h"
#include "Support/FileDates.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

namespace duruzivoza {
namespace {

bool somethingAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// "Type=Application", the one kind of entry the session starts.
bool isApplication(const DesktopEntry& entry) { return entry.string("Type") == "Application"; }

// "X-GNOME-Autostart-Phase", with any value (an empty one too, as the
// session's autostart reads it).
bool hasPhase(const DesktopEntry& entry) {
    return entry.raw(DesktopEntry::mainGroup, "X-GNOME-Autostart-Phase").has_value();
}

// A system-wide entry as read alone, when it reads as one.
std::optional<DesktopEntry> systemWideEntry(const std::filesystem::path& file) {
    auto text = EntryFiles::read(file);
    if (!std::holds_alternative<std::string>(text)) {
        return std::nullopt;
    }
    auto parsed = DesktopEntry::parse(std::get<std::string>(text));
    if (auto* entry = std::get_if<DesktopEntry>(&parsed)) {
        return std::move(*entry);
    }
    return std::nullopt;
}

bool isExecutableProgram(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

} // namespace

AutostartEntries::Folders AutostartEntries::folders(const std::filesystem::path& configHome,
                                                    const std::vector<std::filesystem::path>& configDirs) {
    Folders folders;
    folders.user = configHome / "autostart";
    for (const auto& dir : configDirs) {
        folders.system.push_back(dir / "autostart");
    }
    return folders;
}

AutostartEntries::AutostartEntries(Folders folders, std::vector<std::string> currentDesktops,
                                   StartupInventory::SignatureReader signatureOf, ProgramSearch programs)
    : folders_(std::move(folders)), currentDesktops_(std::move(currentDesktops)), signatureOf_(std::move(signatureOf)),
      programs_(std::move(programs)) {}

bool AutostartEntries::isDesktopID(const std::string& name) {
    return name.size() > 8 && name.ends_with(".desktop") && !name.starts_with('.') &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool AutostartEntries::sessionTrue(const std::optional<std::string>& raw) {
    if (!raw) {
        return false;
    }
    const std::string lower = asciiLowered(*raw);
    return lower == "1" || lower == "yes" || lower == "y" || lower == "true" || lower == "t" || lower == "on";
}

bool AutostartEntries::isHidden(const DesktopEntry& entry) {
    return sessionTrue(entry.raw(DesktopEntry::mainGroup, "Hidden"));
}

bool AutostartEntries::tryExecFound(const std::string& program) const {
    if (program.starts_with('/')) {
        return isExecutableProgram(program);
    }
    return programs_.find(program).has_value();
}

AutostartEntries::Location AutostartEntries::locate(const std::string& desktopID) const {
    Location location;
    if (auto user = folders_.user / desktopID; somethingAt(user) && !isFolder(user)) {
        location.user = user;
    }
    for (const auto& folder : folders_.system) {
        if (auto system = folder / desktopID; somethingAt(system) && !isFolder(system)) {
            location.system = system;
            break;
        }
    }
    return location;
}

std::variant<StartupItem, StartupJob::ParseFailure, AutostartEntries::NotAProgram>
AutostartEntries::read(const std::string& desktopID, const Location& location) const {
    // The user's entry counts when there is one; the row stays the
    // system-wide entry it overrides.
    const auto& counting = location.user ? *location.user : *location.system;
    auto text = EntryFiles::read(counting);
    if (const auto* failure = std::get_if<StartupJob::ParseFailure>(&text)) {
        return *failure;
    }
    auto parsed = DesktopEntry::parse(std::get<std::string>(text));
    if (!std::holds_alternative<DesktopEntry>(parsed)) {
        return StartupJob::ParseFailure::malformed();
    }
    const auto& counted = std::get<DesktopEntry>(parsed);
    // Only an application is started; a link or a folder in an autostart
    // folder is no program. A user's entry of another kind over a
    // system-wide application hides it from the session: the row is the
    // application's, passed over.
    const auto systemEntry = location.user && location.system ? systemWideEntry(*location.system) : std::nullopt;
    const bool application = isApplication(counted);
    if (!application && !(systemEntry && isApplication(*systemEntry))) {
        return NotAProgram{};
    }
    const auto& entry = application ? counted : *systemEntry;
    StartupItem item;
    item.source = location.system ? StartupSource::systemAutostart : StartupSource::userAutostart;
    item.job.url = location.system ? *location.system : counting;
    item.job.domain = StartupScope::user;
    item.job.label = desktopID;
    if (auto exec = entry.string("Exec")) {
        item.job.command = DesktopEntry::execArguments(*exec).value_or(std::vector<std::string>{});
    }
    item.job.triggers = {StartupTrigger::atLogin()};
    item.job.firstSeen = FileDates::creationDate(item.job.url);
    item.kind = StartupCatalogue::kind(desktopID, StartupScope::user, false);
    item.registration = LegacyRegistration::unknown;

    bool off = isHidden(entry);
    auto onlyShowIn = entry.strings("OnlyShowIn");
    auto notShowIn = entry.strings("NotShowIn");
    auto named = [this](const std::vector<std::string>& list) {
        return std::any_of(currentDesktops_.begin(), currentDesktops_.end(), [&](const std::string& desktop) {
            return std::find(list.begin(), list.end(), desktop) != list.end();
        });
    };
    if ((!onlyShowIn.empty() && !named(onlyShowIn)) || named(notShowIn)) {
        item.hold = StartupHold::otherDesktop;
        off = true;
    }
    item.switchState = off ? StartupSwitchState::disabled : StartupSwitchState::enabled;
    if (auto subject = programs_.subject(item.job.command)) {
        item.signedPath = subject;
        // A name found on no folder of PATH runs nothing.
        item.signature =
            subject->starts_with('/') ? signatureOf_(std::filesystem::path(*subject)) : ProgramSignature::missing();
    }
    // The session starts nothing when the program TryExec names is not there.
    if (auto tryExec = entry.string("TryExec"); tryExec && !tryExec->empty() && !tryExecFound(*tryExec)) {
        item.signature = ProgramSignature::missing();
        item.signedPath = *tryExec;
        item.hold = StartupHold::sessionSkips;
    }
    // An entry marked for the session's autostart to skip (another part of
    // the session starts its program, if anything does).
    if (sessionTrue(entry.raw(DesktopEntry::mainGroup, "X-systemd-skip")) || !application) {
        item.hold = StartupHold::sessionSkips;
    }
    // A component of the desktop session itself: its session manager starts
    // it in its phase. Only a system-wide entry is believed; the session's
    // autostart passes over a user's own entry that claims a phase.
    if (hasPhase(entry) || (systemEntry && hasPhase(*systemEntry))) {
        if (location.system) {
            item.systemPart = OperatingSystemPart::sessionService;
        } else {
            item.hold = StartupHold::sessionSkips;
        }
    }
    // Nothing to run: the session starts nothing either.
    if (off || item.hold != StartupHold::none || item.job.command.empty()) {
        item.switchState = StartupSwitchState::disabled;
    }
    return item;
}

StartupInventory::Result
AutostartEntries::scan(const std::function<void(const std::filesystem::path&)>& reporting) const {
    std::set<std::string> ids;
    std::vector<std::filesystem::path> folders{folders_.user};
    folders.insert(folders.end(), folders_.system.begin(), folders_.system.end());
    for (const auto& folder : folders) {
        for (const auto& entry : EntryFiles::sortedEntries(folder)) {
            if (auto name = entry.filename().string(); isDesktopID(name)) {
                ids.insert(name);
            }
        }
    }
    StartupInventory::Result result;
    for (const auto& id : ids) {
        auto location = locate(id);
        if (!location.user && !location.system) {
            continue;
        }
        const auto& counting = location.user ? *location.user : *location.system;
        if (reporting) {
            reporting(counting);
        }
        auto read = this->read(id, location);
        if (auto* failure = std::get_if<StartupJob::ParseFailure>(&read)) {
            result.unreadable.push_back({counting, *failure});
        } else if (auto* item = std::get_if<StartupItem>(&read)) {
            result.items.push_back(std::move(*item));
        }
    }
    return result;
}

StartupSwitchState AutostartEntries::state(const std::string& desktopID) const {
    auto location = locate(desktopID);
    if (!location.user && !location.system) {
        return StartupSwitchState::unrecorded;
    }
    auto read = this->read(desktopID, location);
    if (const auto* item = std::get_if<StartupItem>(&read)) {
        return item->switchState;
    }
    return StartupSwitchState::unrecorded;
}

} // namespace duruzivoza

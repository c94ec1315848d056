#include "Modules/Startup/LinuxStartupSwitch.h"

#include "Modules/Cache/CommandError.h"
#include "Modules/Startup/EntryFiles.h"
#include "Platform/UniqueDescriptor.h"
#include "Support/DesktopEntry.h"
#include "Support/Localization.h"
#include "Support/SystemMessage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace duruzivoza {
namespace {

[[noreturn]] void unknownItem() { throw StartupSwitchError::commandFailed(L("startup.switch.unknown_item")); }

[[noreturn]] void writeFailed(int errnoValue) {
    throw StartupSwitchError::commandFailed(systemMessage(errnoValue));
}

// The entry's text, only when it parses as a desktop entry.
std::string entryText(const std::filesystem::path& file) {
    auto read = EntryFiles::read(file);
    if (!std::holds_alternative<std::string>(read) ||
        !std::holds_alternative<DesktopEntry>(DesktopEntry::parse(std::get<std::string>(read)))) {
        unknownItem();
    }
    return std::get<std::string>(read);
}

// `text` becomes `folder/name` whole or not at all: written to a new file
// beside it, flushed, then renamed over whatever was there (a link there is
// replaced, never written through).
void writeAtomically(const std::filesystem::path& folder, const std::string& name, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        writeFailed(error.value());
    }
    std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    int raw = ::mkstemp(pattern.data());
    if (raw < 0) {
        writeFailed(errno);
    }
    UniqueDescriptor file(raw);
    auto fail = [&](int errnoValue) {
        ::unlink(pattern.c_str());
        writeFailed(errnoValue);
    };
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t count = ::write(file.get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            fail(count < 0 ? errno : EIO);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fchmod(file.get(), 0644) != 0 || ::fsync(file.get()) != 0) {
        fail(errno);
    }
    if (::rename(pattern.c_str(), (folder / name).c_str()) != 0) {
        fail(errno);
    }
}

LaunchdSwitchState switchState(UnitState state) {
    return state == UnitState::enabled ? LaunchdSwitchState::enabled : LaunchdSwitchState::disabled;
}

} // namespace

LinuxStartupSwitch::LinuxStartupSwitch(std::shared_ptr<const CommandRunning> runner, AutostartEntries autostart,
                                       SystemdUnits userUnits, SystemdUnits systemUnits, bool runsAsRoot,
                                       int settleAttempts, std::chrono::duration<double> settleInterval,
                                       Sleeper sleeper)
    : runner_(std::move(runner)), autostart_(std::move(autostart)), userUnits_(std::move(userUnits)),
      systemUnits_(std::move(systemUnits)), runsAsRoot_(runsAsRoot), settleAttempts_(std::max(settleAttempts, 1)),
      settleInterval_(settleInterval), sleeper_(std::move(sleeper)) {
    if (!sleeper_) {
        sleeper_ = [](std::chrono::duration<double> pause) { std::this_thread::sleep_for(pause); };
    }
}

std::pair<std::filesystem::path, std::vector<std::string>>
LinuxStartupSwitch::unitCommand(bool on, const std::string& unit, LaunchdDomain domain) const {
    std::string verb = on ? "enable" : "disable";
    if (domain == LaunchdDomain::gui) {
        return {systemctl, {"--user", verb, "--", unit}};
    }
    if (runsAsRoot_) {
        return {systemctl, {verb, "--", unit}};
    }
    return {pkexec, {systemctl.string(), verb, "--", unit}};
}

LaunchdSwitchState LinuxStartupSwitch::settle(bool on, const std::function<LaunchdSwitchState()>& read) const {
    auto target = on ? LaunchdSwitchState::enabled : LaunchdSwitchState::disabled;
    auto state = read();
    for (int attempt = 1; attempt < settleAttempts_ && state != target; ++attempt) {
        sleeper_(settleInterval_);
        state = read();
    }
    if (state != target) {
        throw StartupSwitchError::notApplied(target, state);
    }
    return state;
}

void LinuxStartupSwitch::switchAutostart(bool on, const std::string& desktopID) const {
    auto location = autostart_.locate(desktopID);
    const auto& folder = autostart_.entryFolders().user;
    if (location.user) {
        auto text = entryText(*location.user);
        auto entry = std::get<DesktopEntry>(DesktopEntry::parse(text));
        if (on && entry.boolean(overrideKey) == true && location.system) {
            // Our own copy over a system-wide entry: taking it away is all.
            if (::unlink(location.user->c_str()) != 0 && errno != ENOENT) {
                writeFailed(errno);
            }
            return;
        }
        writeAtomically(folder, desktopID,
                        on ? DesktopEntry::withoutKeys(text, {"Hidden", "X-GNOME-Autostart-enabled"})
                           : DesktopEntry::withKey(text, "Hidden", "true"));
        return;
    }
    if (!location.system) {
        unknownItem();
    }
    // A system-wide entry is switched by a user entry of the same name.
    auto text = entryText(*location.system);
    auto copy = on ? DesktopEntry::withoutKeys(text, {"Hidden", "X-GNOME-Autostart-enabled"})
                   : DesktopEntry::withKey(text, "Hidden", "true");
    writeAtomically(folder, desktopID, DesktopEntry::withKey(copy, overrideKey, "true"));
}

LaunchdSwitchState LinuxStartupSwitch::setOn(bool on, const std::string& label, LaunchdDomain domain) const {
    if (label.ends_with(".desktop")) {
        if (!AutostartEntries::isDesktopID(label)) {
            unknownItem();
        }
        switchAutostart(on, label);
        return settle(on, [&] { return autostart_.state(label); });
    }
    if (!SystemdUnits::isUnitName(label)) {
        unknownItem();
    }
    auto [executable, arguments] = unitCommand(on, label, domain);
    CommandOutput output = runner_->run(executable, arguments);
    if (output.exitCode != 0) {
        auto failure = CommandError::failed(executable.string(), output.exitCode, output.standardError);
        throw StartupSwitchError::commandFailed(failure.description());
    }
    const auto& units = domain == LaunchdDomain::gui ? userUnits_ : systemUnits_;
    return settle(on, [&] { return switchState(units.state(label)); });
}

} // namespace duruzivoza

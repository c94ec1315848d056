#pragma once

#include "Platform/FileSystemCalls.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/StartupReaders/AutostartEntries.h"
#include "Services/StartupReaders/StartupSwitching.h"
#include "Services/StartupReaders/SystemdUnits.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace duruzivoza {

// The live StartupSwitching of a Linux session. By the label's form:
// - a desktop id ("x.desktop"): the user's autostart entry is written or
//   removed, whole and atomically (a new file, with the entry's own
//   permissions, swapped or renamed into place). Off adds "Hidden=true" to
//   the user's entry, or writes a user entry over a system-wide one (a copy
//   marked as ours); on takes the lines hiding it out again, or removes the
//   copy we wrote. Every other byte of the user's entry stays, so off then on
//   gives it back as it was. A user entry that is a link is refused, naming
//   where it points: nothing replaces the link. Everything goes through the user's
//   autostart folder opened once and verified (a real folder of the user's:
//   a link there is refused with its own message), so nothing outside it is
//   ever written. A new entry never replaces one that appeared since the
//   switch looked, an edited entry is swapped in only while the one looked
//   at is still there unchanged, and our copy is removed only when the entry
//   is still that very file carrying our mark when it goes; otherwise the
//   switch leaves the user's entry as it is and says it changed meanwhile.
// - a unit of the session (`gui`): "systemctl --user disable|enable".
// - a unit of the machine (`system`): "pkexec systemctl disable|enable", or
//   systemctl itself when the process already runs as root.
//   A unit that a link outside the manager's own folder starts (a package's
//   "*.wants" link, the machine's for every user) is switched off with
//   "mask", which "disable" would leave running, and a unit masked in the
//   manager's own folder is switched on with "unmask".
// Afterwards the real state is read again, pausing between reads, until it
// shows the change; a change that never shows is "not applied", never
// success.
class LinuxStartupSwitch final : public StartupSwitching {
public:
    using Sleeper = std::function<void(std::chrono::duration<double>)>;

    static inline const std::filesystem::path systemctl{"/usr/bin/systemctl"};
    static inline const std::filesystem::path pkexec{"/usr/bin/pkexec"};
    // The key marking a user entry this switch wrote over a system-wide one.
    static constexpr const char* overrideKey = "X-Deruzev-Override";

    LinuxStartupSwitch(std::shared_ptr<const CommandRunning> runner, AutostartEntries autostart, SystemdUnits userUnits,
                       SystemdUnits systemUnits, bool runsAsRoot, int settleAttempts = 20,
                       std::chrono::duration<double> settleInterval = std::chrono::milliseconds(100),
                       Sleeper sleeper = {}, std::shared_ptr<const FileSystemCalls> calls = nullptr);

    StartupSwitchState setOn(bool on, const std::string& label, StartupScope domain) const override;

    int settleAttempts() const { return settleAttempts_; }
    std::chrono::duration<double> settleInterval() const { return settleInterval_; }
    bool runsAsRoot() const { return runsAsRoot_; }

    // The systemctl verb that switches a unit standing so: "enable",
    // "disable", "mask" or "unmask".
    static std::string unitVerb(bool on, const SystemdUnits::Standing& standing);
    // The command line of a unit switch: executable, then arguments.
    std::pair<std::filesystem::path, std::vector<std::string>>
    unitCommand(const std::string& verb, const std::string& unit, StartupScope domain) const;

private:
    void switchAutostart(bool on, const std::string& desktopID) const;
    StartupSwitchState settle(bool on, const std::function<StartupSwitchState()>& read) const;

    std::shared_ptr<const CommandRunning> runner_;
    AutostartEntries autostart_;
    SystemdUnits userUnits_;
    SystemdUnits systemUnits_;
    bool runsAsRoot_;
    int settleAttempts_;
    std::chrono::duration<double> settleInterval_;
    Sleeper sleeper_;
    std::shared_ptr<const FileSystemCalls> calls_;
};

} // namespace duruzivoza

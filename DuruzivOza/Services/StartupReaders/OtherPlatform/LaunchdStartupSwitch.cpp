#include "Services/StartupReaders/OtherPlatform/LaunchdStartupSwitch.h"

#include "Services/Commands/CommandError.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdDisabledList.h"
#include "Support/Localization.h"

#include <algorithm>
#include <thread>

namespace duruzivoza {

LaunchdStartupSwitch::LaunchdStartupSwitch(std::shared_ptr<const CommandRunning> runner, std::uint32_t userID,
                                           ListReader readList, int settleAttempts,
                                           std::chrono::duration<double> settleInterval, Sleeper sleeper,
                                           std::filesystem::path root)
    : runner_(std::move(runner)), userID_(userID), readList_(std::move(readList)),
      settleAttempts_(std::max(settleAttempts, 1)), settleInterval_(settleInterval), sleeper_(std::move(sleeper)) {
    if (!readList_) {
        // The switch's own user's lists, never those of whoever runs the process.
        readList_ = [userID, root = std::move(root)] { return LaunchdDisabledList::read(userID, root).list; };
    }
    if (!sleeper_) {
        sleeper_ = [](std::chrono::duration<double> pause) { std::this_thread::sleep_for(pause); };
    }
}

std::string LaunchdStartupSwitch::target(StartupScope scope, std::uint32_t userID) {
    return scope == StartupScope::user ? "gui/" + std::to_string(userID) : std::string("system");
}

StartupSwitchState LaunchdStartupSwitch::setOn(bool on, const std::string& label, StartupScope domain) const {
    if (domain == StartupScope::system) {
        throw StartupSwitchError::administratorRequired();
    }
    std::vector<std::string> arguments{on ? "enable" : "disable", target(StartupScope::user, userID_) + "/" + label};
    CommandOutput output = runner_->run(executable, arguments);
    if (output.exitCode != 0) {
        auto failure = CommandError::failed(executable.string(), output.exitCode, output.standardError);
        throw StartupSwitchError::commandFailed(failure.description());
    }
    // Switching on is reached by any state that counts as on: launchd may
    // drop the override instead of recording false.
    auto reached = [on](StartupSwitchState state) { return on ? isOn(state) : state == StartupSwitchState::disabled; };
    StartupSwitchState state = readList_().state(label, domain);
    for (int attempt = 1; attempt < settleAttempts_ && !reached(state); ++attempt) {
        sleeper_(settleInterval_);
        state = readList_().state(label, domain);
    }
    if (reached(state)) {
        return state;
    }
    throw StartupSwitchError::notApplied(on ? StartupSwitchState::enabled : StartupSwitchState::disabled, state);
}

} // namespace duruzivoza

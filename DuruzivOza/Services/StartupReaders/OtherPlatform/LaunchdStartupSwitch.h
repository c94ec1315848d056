#pragma once

#include "Services/Commands/CommandRunning.h"
#include "Services/StartupReaders/StartupSwitching.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace duruzivoza {

// The live StartupSwitching: runs "/bin/launchctl enable|disable
// gui/<uid>/<label>" and rereads the disabled lists, pausing between reads,
// until the label shows the requested state. Holds no state between calls.
class LaunchdStartupSwitch final : public StartupSwitching {
public:
    using ListReader = std::function<DisabledJobList()>;
    using Sleeper = std::function<void(std::chrono::duration<double>)>;

    static inline const std::filesystem::path executable{"/bin/launchctl"};

    // `settleAttempts` below 1 acts as 1. Without a `readList`, the lists of
    // `userID` are read under `root`; without a `sleeper` the thread sleeps.
    LaunchdStartupSwitch(std::shared_ptr<const CommandRunning> runner, std::uint32_t userID, ListReader readList = {},
                         int settleAttempts = 20,
                         std::chrono::duration<double> settleInterval = std::chrono::milliseconds(100),
                         Sleeper sleeper = {}, std::filesystem::path root = "/");

    StartupSwitchState setOn(bool on, const std::string& label, StartupScope domain) const override;

    // The domain target launchctl expects: "gui/<uid>" for the user's jobs,
    // "system" for the machine's.
    static std::string target(StartupScope scope, std::uint32_t userID);

    std::uint32_t userID() const { return userID_; }
    int settleAttempts() const { return settleAttempts_; }
    std::chrono::duration<double> settleInterval() const { return settleInterval_; }

private:
    std::shared_ptr<const CommandRunning> runner_;
    std::uint32_t userID_;
    ListReader readList_;
    int settleAttempts_;
    std::chrono::duration<double> settleInterval_;
    Sleeper sleeper_;
};

} // namespace duruzivoza

#pragma once

#include "Model/StartupScope.h"
#include "Services/StartupReaders/DisabledJobList.h"
#include "Support/EngineError.h"

#include <string>

namespace duruzivoza {

// Why a startup job could not be switched.
class StartupSwitchError : public EngineError {
public:
    enum class Kind {
        // The switching program ended with a non-zero status; `reason` is
        // the command failure's description.
        commandFailed,
        // The job's state never showed the requested one.
        notApplied,
        // A job of the machine domain: switching it needs administrator rights.
        administratorRequired,
    };

    static StartupSwitchError commandFailed(std::string reason) {
        return {Kind::commandFailed, std::move(reason), {}, {}};
    }
    static StartupSwitchError notApplied(StartupSwitchState expected, StartupSwitchState actual) {
        return {Kind::notApplied, {}, expected, actual};
    }
    static StartupSwitchError administratorRequired() { return {Kind::administratorRequired, {}, {}, {}}; }

    Kind kind() const { return kind_; }
    const std::string& reason() const { return reason_; }
    StartupSwitchState expected() const { return expected_; }
    StartupSwitchState actual() const { return actual_; }

    // "startup.switch.failed" (reason), "startup.switch.not_applied",
    // "startup.switch.needs_admin".
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const StartupSwitchError& a, const StartupSwitchError& b) {
        return a.kind_ == b.kind_ && a.reason_ == b.reason_ && a.expected_ == b.expected_ && a.actual_ == b.actual_;
    }

private:
    StartupSwitchError(Kind kind, std::string reason, StartupSwitchState expected, StartupSwitchState actual)
        : kind_(kind), reason_(std::move(reason)), expected_(expected), actual_(actual) {}

    Kind kind_;
    std::string reason_;
    StartupSwitchState expected_;
    StartupSwitchState actual_;
};

// Switches one startup job on or off and waits until the system records it.
// Blocks its thread; never call it from the UI thread.
class StartupSwitching {
public:
    virtual ~StartupSwitching() = default;

    // Returns the state the job settled in. Throws StartupSwitchError, or the
    // runner's CommandError when the switching program cannot be started.
    virtual StartupSwitchState setOn(bool on, const std::string& label, StartupScope domain) const = 0;
};

} // namespace duruzivoza

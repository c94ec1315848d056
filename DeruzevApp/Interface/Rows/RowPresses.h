#pragma once

#include "Interface/Design/ConfirmingButton.h"
#include "Store/Threads/Timers.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace deruzev {

// The two-press confirmations of a painted list, one per key (a row's id, or
// a row's id and its control): the same rule as ConfirmingButton. A first
// press arms; a press sooner than the double-click interval after arming
// changes nothing; a later one confirms. Unconfirmed, a key disarms 3 s after
// its last press. `changed` hears every key whose armed state changed.
class RowPresses {
public:
    explicit RowPresses(std::function<void(const std::string&)> changed, Timers& timers,
                        std::optional<std::chrono::milliseconds> settle = std::nullopt);
    ~RowPresses();
    RowPresses(const RowPresses&) = delete;
    RowPresses& operator=(const RowPresses&) = delete;

    // Puts another settle time in place; every key disarms.
    void setSettle(std::chrono::milliseconds settle);

    bool isArmed(const std::string& key) const;
    // Some key is armed now.
    bool isAnyArmed() const;
    // One press of `key`; true when it confirmed (the caller then acts).
    bool press(const std::string& key);
    // Every key disarms (the list left the screen).
    void disarmAll();

private:
    std::function<void(const std::string&)> changed_;
    Timers* timers_;
    std::chrono::milliseconds settle_;
    std::map<std::string, TwoStepPress> presses_;
    std::map<std::string, Timers::Handle> disarming_;
};

} // namespace deruzev

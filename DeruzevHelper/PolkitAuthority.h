#pragma once

#include "DeruzevHelper/Authority.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace deruzev::helper {

// The system's polkit authority, asked over the system bus
// (org.freedesktop.PolicyKit1.Authority.CheckAuthorization) with the caller as
// a "unix-process" subject: its pidfd where the bus can carry descriptors,
// its pid, start time and uid. Nobody is asked for a password: an answer that
// would need one counts as not authorised.
//
// The bus is the one DBUS_SYSTEM_BUS_ADDRESS names when the system manager
// sets it, otherwise the standard system bus socket. One connection is kept
// on a thread of its own, and every check is a call on it with its own
// timeout, so many checks are under way at once and a silent authority costs
// each of them its own time only. A connection that breaks is dropped (its
// calls answered `unavailable`) and made again for the next check.
class PolkitAuthority : public Authority {
public:
    // The installation's action for the purge (the policy allows it without
    // a prompt for the user of an active local session only).
    static constexpr std::string_view purgeMemoryAction = "com.zelbrantovik.deruzev.purge-memory";

    explicit PolkitAuthority(std::string action = std::string(purgeMemoryAction));
    // Answers every check still under way `unavailable`.
    ~PolkitAuthority() override;
    PolkitAuthority(const PolkitAuthority&) = delete;
    PolkitAuthority& operator=(const PolkitAuthority&) = delete;

    void check(const Subject& subject, std::chrono::milliseconds timeLeft, Done done) override;

private:
    struct Asked {
        Subject subject; // its pidfd is the queue's own copy
        std::chrono::steady_clock::time_point deadline;
        Done done;
    };
    void serve();

    std::string action_;
    int wakeup_ = -1;
    std::mutex mutex_;
    std::deque<Asked> asked_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace deruzev::helper

#pragma once

#include "DeruzevHelper/Authority.h"

#include <chrono>
#include <string>
#include <string_view>

namespace deruzev::helper {

// The system's polkit authority, asked over the system bus
// (org.freedesktop.PolicyKit1.Authority.CheckAuthorization) with the caller as
// a "unix-process" subject: its pidfd where the bus can carry descriptors,
// its pid, start time and uid. Nobody is asked for a password: an answer that
// would need one counts as not authorised. The bus is the one
// DBUS_SYSTEM_BUS_ADDRESS names when the system manager sets it, otherwise
// the standard system bus socket; a connection is opened for each check, so
// a restarted bus or authority is simply found again.
class PolkitAuthority : public Authority {
public:
    // The installation's action for the purge (the policy allows it without
    // a prompt for the user of an active local session only).
    static constexpr std::string_view purgeMemoryAction = "com.zelbrantovik.deruzev.purge-memory";

    explicit PolkitAuthority(std::string action = std::string(purgeMemoryAction),
                             std::chrono::milliseconds timeout = std::chrono::seconds(20));

    Verdict check(const Subject& subject) override;

private:
    std::string action_;
    std::chrono::milliseconds timeout_;
};

} // namespace deruzev::helper

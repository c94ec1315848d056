#pragma once

#include "Modules/Memory/PrivilegedHelperState.h"

#include <cstdint>
#include <stop_token>

namespace duruzivoza {

// The application's hold on the privileged helper; the store takes one so
// that tests and other implementations can stand in.
class PrivilegedHelperControlling {
public:
    virtual ~PrivilegedHelperControlling() = default;

    virtual PrivilegedHelperState state() const = 0;
    // Enables the helper's socket (asking for the administrator's approval);
    // answers the state reached. Throws the failure unless the helper now
    // waits for approval.
    virtual PrivilegedHelperState install() const = 0;
    // Starts the helper's socket in the background, asking for approval.
    virtual void openApproval() const = 0;
    // Waits until the helper is ready; false when it did not become ready
    // or `stop` fired.
    virtual bool waitForApproval(std::stop_token stop) const = 0;
    // The one call: the helper's purge status. Throws PrivilegedHelperError.
    virtual std::int32_t purgeMemory(std::stop_token stop) const = 0;
};

} // namespace duruzivoza

#include "Store/Startup/StartupControl.h"

namespace deruzev {

std::string StartupControl::switchKey() const { return std::string(duruzivoza::rawValue(domain)) + "/" + label; }

bool canSwitchOff(const duruzivoza::RemovalMethod::StartupSwitch& method) { return !method.isSystemsOwn; }

} // namespace deruzev

#include "Store/StartupControl.h"

namespace deruzev {

std::string StartupControl::switchKey() const { return std::string(duruzivoza::rawValue(domain)) + "/" + label; }

bool canSwitchOff(const std::string& label) { return label != "com.apple" && !label.starts_with("com.apple."); }

} // namespace deruzev

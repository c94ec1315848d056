#include "Modules/Cache/OtherPlatform/SimulatorDevice.h"

#include "Support/AsciiText.h"

namespace duruzivoza {

bool SimulatorDevice::isBooted() const { return equalsCaseless(state, "booted"); }

} // namespace duruzivoza

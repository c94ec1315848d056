#include "Modules/Cache/OtherPlatform/SimulatorDevice.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace duruzivoza {

bool SimulatorDevice::isBooted() const {
    constexpr std::string_view booted = "booted";
    return state.size() == booted.size() && std::equal(state.begin(), state.end(), booted.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace duruzivoza

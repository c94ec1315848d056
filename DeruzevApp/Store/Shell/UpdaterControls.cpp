#include "Store/Shell/UpdaterControls.h"

#include "Support/Localization.h"

namespace deruzev {

std::optional<std::string> UnavailableUpdaterControls::unavailableReason() const {
    return duruzivoza::L("settings.updates.unavailable");
}

} // namespace deruzev

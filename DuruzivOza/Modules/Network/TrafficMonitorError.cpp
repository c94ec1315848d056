#include "Modules/Network/TrafficMonitorError.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string TrafficMonitorError::description() const { return L("network.nettop_failed", status_, output_); }

std::string TrafficReadingError::description() const { return L("network.reading_failed", errorNumber_); }

} // namespace duruzivoza

#include "Store/Sessions/StoreParts.h"

namespace deruzev {

StoreParts::StoreParts()
    : makeCleaners([] { return CleanerList{}; }),
      removalPreference([] { return duruzivoza::RemovalPreference::trash; }) {}

} // namespace deruzev

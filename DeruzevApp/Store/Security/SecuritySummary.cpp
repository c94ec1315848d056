#include "Store/Security/SecuritySummary.h"

#include "Modules/Security/SecurityCatalogue.h"
#include "Support/Localization.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace deruzev {

namespace {

int firstCount(const std::vector<duruzivoza::ScanCount>& counts, std::string_view id) {
    const auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& count) { return count.id == id; });
    if (found == counts.end()) {
        return 0;
    }
    return static_cast<int>(
        std::clamp<std::int64_t>(found->value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

SecuritySummary::SecuritySummary(const std::vector<duruzivoza::ScanCount>& counts)
    : examined(firstCount(counts, duruzivoza::SecurityCount::examined)),
      unvouched(firstCount(counts, duruzivoza::SecurityCount::unvouched)),
      flagged(firstCount(counts, duruzivoza::SecurityCount::flagged)),
      recent(firstCount(counts, duruzivoza::SecurityCount::recent)) {}

ModuleCountSummary SecuritySummary::figures() const {
    return {{
                {"examined", examined, duruzivoza::L("security.summary.examined"), false},
                {"unvouched", unvouched, duruzivoza::L("security.summary.unvouched"), false},
                {"flagged", flagged, duruzivoza::L("security.summary.flagged"), true},
                {"recent", recent, duruzivoza::L("security.summary.recent"), false},
            },
            duruzivoza::L("security.glance.caption", flagged)};
}

} // namespace deruzev

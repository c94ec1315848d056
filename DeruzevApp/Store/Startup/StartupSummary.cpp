#include "Store/Startup/StartupSummary.h"

#include "Support/Localization.h"

namespace deruzev {

ModuleCountSummary StartupSummary::figures() const {
    return {{
                {"listed", listed, duruzivoza::L("startup.summary.listed"), false},
                {"switchable", switchable, duruzivoza::L("startup.summary.switchable"), true},
                {"off", off, duruzivoza::L("startup.summary.off"), false},
            },
            duruzivoza::L("startup.glance.caption", switchable)};
}

} // namespace deruzev

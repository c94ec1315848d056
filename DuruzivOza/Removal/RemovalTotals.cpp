#include "Removal/RemovalTotals.h"

#include "Removal/CountedRemovals.h"
#include "Support/SaturatingSum.h"

namespace duruzivoza {

RemovalTotals::RemovalTotals(const std::vector<RemovalDay>& days, TimePoint now, const Calendar& calendar) {
    auto month = calendar.fields(now);
    const CountedRemovals counted(days);
    for (const auto& day : days) {
        for (const auto& record : day.records) {
            if (!firstRemoval || record.timestamp < *firstRemoval) {
                firstRemoval = record.timestamp;
            }
            if (!counted.counts(record)) {
                continue;
            }
            bytes = saturatingAdd(bytes, record.allocatedBytes);
            ++itemCount;
            if (record.countsAsApplication()) {
                ++applicationCount;
            }
            auto fields = calendar.fields(record.timestamp);
            if (fields.era == month.era && fields.year == month.year && fields.month == month.month) {
                bytesThisMonth = saturatingAdd(bytesThisMonth, record.allocatedBytes);
            }
        }
    }
}

const RemovalTotals& RemovalTotals::empty() {
    static const RemovalTotals totals({}, std::chrono::system_clock::now(), Calendar::current());
    return totals;
}

} // namespace duruzivoza

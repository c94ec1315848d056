#include "Removal/RemovalTotals.h"

#include "Support/SaturatingSum.h"

#include <map>
#include <string>

namespace duruzivoza {

namespace {

// A place as the log writes it, without the slash that ends a folder's Trash
// location, so that a location and a later record of the same place compare.
std::string placeKey(const std::filesystem::path& path) {
    auto text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// The Trash locations the log's moves left, each with its earliest move.
using TrashLocations = std::map<std::string, RemovalTotals::TimePoint>;

TrashLocations trashLocations(const std::vector<RemovalDay>& days) {
    TrashLocations locations;
    for (const auto& day : days) {
        for (const auto& record : day.records) {
            if (record.method != RemovalRecord::trashMethod || !record.trashedURL) {
                continue;
            }
            auto [at, added] = locations.emplace(placeKey(*record.trashedURL), record.timestamp);
            if (!added && record.timestamp < at->second) {
                at->second = record.timestamp;
            }
        }
    }
    return locations;
}

// A record that deleted, from the Trash, what an earlier record of the log
// had moved there (its Trash location or a place inside it). The bytes were
// counted when they were moved; emptying the Trash frees them, but counting
// them again would show the same bytes twice.
bool deletesWhatWasCounted(const RemovalRecord& record, const TrashLocations& locations) {
    if (record.method == RemovalRecord::trashMethod || record.method == RemovalRecord::callMethod ||
        record.path.empty() || locations.empty()) {
        return false;
    }
    auto key = placeKey(record.path);
    while (true) {
        if (const auto found = locations.find(key); found != locations.end() && found->second <= record.timestamp) {
            return true;
        }
        const auto slash = key.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return false;
        }
        key.resize(slash);
    }
}

} // namespace

RemovalTotals::RemovalTotals(const std::vector<RemovalDay>& days, TimePoint now, const Calendar& calendar) {
    auto month = calendar.fields(now);
    const auto moved = trashLocations(days);
    for (const auto& day : days) {
        for (const auto& record : day.records) {
            if (!firstRemoval || record.timestamp < *firstRemoval) {
                firstRemoval = record.timestamp;
            }
            if (deletesWhatWasCounted(record, moved)) {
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

#include "Removal/CountedRemovals.h"

#include "Support/SaturatingSum.h"

namespace duruzivoza {

namespace {

// A place as the log writes it, without the slash that ends a folder's Trash
// location, so that a location and a later record of the same place compare.
std::string placeKey(const std::string& text) {
    auto key = std::filesystem::path(text).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') {
        key.pop_back();
    }
    return key;
}

} // namespace

CountedRemovals::CountedRemovals(const std::vector<RemovalDay>& days) {
    for (const auto& day : days) {
        for (const auto& record : day.records) {
            if (record.method != RemovalRecord::trashMethod || !record.trashedURL) {
                continue;
            }
            const auto written = placeKey(record.trashedURL->native());
            add(written_, written, record.timestamp);
            if (record.trashedRealPath.empty()) {
                add(writtenOnly_, written, record.timestamp);
                add(real_, written, record.timestamp);
            } else {
                add(real_, placeKey(record.trashedRealPath), record.timestamp);
            }
        }
    }
}

void CountedRemovals::add(Places& places, const std::string& place, TimePoint at) {
    auto [found, added] = places.emplace(place, at);
    if (!added && at < found->second) {
        found->second = at;
    }
}

bool CountedRemovals::holds(const Places& places, std::string place, TimePoint at) {
    if (places.empty()) {
        return false;
    }
    while (true) {
        if (const auto found = places.find(place); found != places.end() && found->second <= at) {
            return true;
        }
        const auto slash = place.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return false;
        }
        place.resize(slash);
    }
}

bool CountedRemovals::counts(const RemovalRecord& record) const {
    if (record.method == RemovalRecord::trashMethod || record.method == RemovalRecord::callMethod ||
        record.path.empty()) {
        return true;
    }
    const auto written = placeKey(record.path);
    if (record.realPath.empty()) {
        // Its real place is its text, or is not known: the moves are asked
        // by their real places and by their texts.
        return !holds(real_, written, record.timestamp) && !holds(written_, written, record.timestamp);
    }
    // By the real place; a move that kept none only by its text.
    return !holds(real_, placeKey(record.realPath), record.timestamp) &&
           !holds(writtenOnly_, written, record.timestamp);
}

CountedRemovals::Figures CountedRemovals::of(const RemovalDay& day) const {
    Figures figures;
    for (const auto& record : day.records) {
        if (counts(record)) {
            figures.bytes = saturatingAdd(figures.bytes, record.allocatedBytes);
            ++figures.itemCount;
        }
    }
    return figures;
}

std::vector<CountedRemovals::Figures> CountedRemovals::of(const std::vector<RemovalDay>& days) const {
    std::vector<Figures> figures;
    figures.reserve(days.size());
    for (const auto& day : days) {
        figures.push_back(of(day));
    }
    return figures;
}

} // namespace duruzivoza

#pragma once

#include "Removal/DayFormatter.h"
#include "Removal/RemovalRecord.h"
#include "Support/Calendar.h"
#include "Support/LogSink.h"
#include "TestSupport/LogCapture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace duruzivoza::test {

// A moment given in UTC fields.
inline std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                                                 int second = 0) {
    using namespace std::chrono;
    auto date = sys_days(year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}});
    return system_clock::time_point(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

inline DayFormatter formatterIn(const char* zone) { return DayFormatter(*Calendar::gregorian(zone)); }

inline RemovalRecord deletedRecord(std::string path, std::chrono::system_clock::time_point when,
                                   std::int64_t allocated = 4096) {
    return RemovalRecord(std::move(path), allocated, allocated, 0, 0, EvidenceLevel::strong, "permanent", std::nullopt,
                         when);
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using test::LogCapture;

} // namespace duruzivoza::test

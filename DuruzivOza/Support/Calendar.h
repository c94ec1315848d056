#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// The Gregorian calendar in one time zone: splits moments into calendar
// fields and builds moments from them. A value; copies share one ICU
// calendar behind a lock, so a calendar may be used from any thread.
class Calendar {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Fields {
        int era = 1;     // 0 before the common era, 1 within it
        int year = 1970; // year of the era
        int month = 1;   // 1...12
        int day = 1;     // 1...31
        int hour = 0;
        int minute = 0;
        int second = 0;
    };

    // The user's calendar: Gregorian, in the system's time zone as it is now.
    static Calendar current();

    // The system's time zone as it is now (the TZ variable, else /etc/localtime).
    static std::string systemTimeZoneIdentifier();

    // Gregorian in the named zone ("Europe/Istanbul", "UTC", "GMT+03:00");
    // nothing when the zone is unknown.
    static std::optional<Calendar> gregorian(std::string_view timeZoneIdentifier);

    const std::string& timeZoneIdentifier() const;

    Fields fields(TimePoint moment) const;

    // The first moment of the given day in this zone (midnight, or the moment
    // the clocks jumped to when midnight was skipped). Out-of-range fields roll
    // over, so callers that need a real date check the answer's fields.
    // Nothing when that moment lies beyond what a TimePoint can hold.
    std::optional<TimePoint> startOfDay(int year, int month, int day) const;

    // Same era, year and month in this zone.
    bool isSameMonth(TimePoint first, TimePoint second) const;

private:
    struct Implementation;
    explicit Calendar(std::shared_ptr<Implementation> implementation);
    std::shared_ptr<Implementation> implementation_;
};

} // namespace duruzivoza

#include "Support/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <mutex>

namespace duruzivoza {

struct Calendar::Implementation {
    std::string identifier;
    std::mutex mutex;
    std::unique_ptr<icu::GregorianCalendar> calendar;
};

namespace {

UDate udate(Calendar::TimePoint moment) {
    auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(moment.time_since_epoch());
    return static_cast<UDate>(milliseconds.count());
}

// Nothing when the moment lies outside what a TimePoint can hold (roughly the
// years 1678 to 2261 with nanosecond ticks).
std::optional<Calendar::TimePoint> timePoint(UDate date) {
    using Duration = Calendar::TimePoint::duration;
    constexpr auto earliest = std::chrono::ceil<std::chrono::milliseconds>(Duration::min());
    constexpr auto latest = std::chrono::floor<std::chrono::milliseconds>(Duration::max());
    if (!std::isfinite(date)) {
        return std::nullopt;
    }
    auto floored = std::floor(date);
    if (floored < static_cast<double>(earliest.count()) || floored > static_cast<double>(latest.count())) {
        return std::nullopt;
    }
    auto milliseconds = std::chrono::milliseconds(static_cast<std::int64_t>(floored));
    if (milliseconds < earliest || milliseconds > latest) {
        return std::nullopt;
    }
    return Calendar::TimePoint(std::chrono::duration_cast<Duration>(milliseconds));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

Calendar::Calendar(std::shared_ptr<Implementation> implementation) : implementation_(std::move(implementation)) {}

std::string Calendar::systemTimeZoneIdentifier() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString identifier;
    if (zone != nullptr) {
        zone->getID(identifier);
    }
    auto text = utf8(identifier);
    return text.empty() || text == "Etc/Unknown" ? std::string("UTC") : text;
}

Calendar Calendar::current() {
    auto identifier = systemTimeZoneIdentifier();
    if (auto calendar = gregorian(identifier)) {
        return *calendar;
    }
    return *gregorian("UTC");
}

std::optional<Calendar> Calendar::gregorian(std::string_view timeZoneIdentifier) {
    auto name = icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZoneIdentifier.data(), static_cast<int32_t>(timeZoneIdentifier.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(name));
    if (zone == nullptr) {
        return std::nullopt;
    }
    icu::UnicodeString resolved;
    zone->getID(resolved);
    if (utf8(resolved) == "Etc/Unknown") {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Pure Gregorian rules back to the beginning, like the platform's calendar.
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    calendar->setLenient(true);
    auto implementation = std::make_shared<Implementation>();
    implementation->identifier = utf8(resolved);
    implementation->calendar = std::move(calendar);
    return Calendar(std::move(implementation));
}

const std::string& Calendar::timeZoneIdentifier() const { return implementation_->identifier; }

Calendar::Fields Calendar::fields(TimePoint moment) const {
    std::lock_guard lock(implementation_->mutex);
    auto& calendar = *implementation_->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(udate(moment), status);
    Fields fields;
    fields.era = calendar.get(UCAL_ERA, status);
    fields.year = calendar.get(UCAL_YEAR, status);
    fields.month = calendar.get(UCAL_MONTH, status) + 1;
    fields.day = calendar.get(UCAL_DATE, status);
    fields.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    fields.minute = calendar.get(UCAL_MINUTE, status);
    fields.second = calendar.get(UCAL_SECOND, status);
    return fields;
}

std::optional<Calendar::TimePoint> Calendar::startOfDay(int year, int month, int day) const {
    std::lock_guard lock(implementation_->mutex);
    auto& calendar = *implementation_->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.clear();
    calendar.set(year, month - 1, day, 0, 0, 0);
    auto date = calendar.getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return timePoint(date);
}

bool Calendar::isSameMonth(TimePoint first, TimePoint second) const {
    auto a = fields(first);
    auto b = fields(second);
    return a.era == b.era && a.year == b.year && a.month == b.month;
}

} // namespace duruzivoza

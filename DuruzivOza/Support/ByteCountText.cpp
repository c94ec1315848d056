#include "Support/ByteCountText.h"

#include "Support/CurrentLocale.h"
#include "Support/Localization.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cmath>

namespace duruzivoza::ByteCountText {
namespace {

struct Unit {
    double size;
    int fractionDigits;
};

// Kilobytes to exabytes (a signed 64-bit count ends below 10 EB).
constexpr std::array<Unit, 6> units{{{1e3, 0}, {1e6, 1}, {1e9, 2}, {1e12, 2}, {1e15, 2}, {1e18, 2}}};

// The unit's text around the formatted number (keys written out so the key
// check sees them).
std::string withUnit(std::size_t index, const std::string& shown) {
    switch (index) {
    case 0:
        return L("bytecount.kilobytes", shown);
    case 1:
        return L("bytecount.megabytes", shown);
    case 2:
        return L("bytecount.gigabytes", shown);
    case 3:
        return L("bytecount.terabytes", shown);
    case 4:
        return L("bytecount.petabytes", shown);
    default:
        return L("bytecount.exabytes", shown);
    }
}

double roundHalfUp(double value, int fractionDigits) {
    const double scale = std::pow(10.0, fractionDigits);
    return std::floor(value * scale + 0.5) / scale;
}

std::string number(double value, int fractionDigits, const std::string& localeIdentifier) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(localeIdentifier.c_str()))
                         .precision(icu::number::Precision::maxFraction(fractionDigits))
                         .roundingMode(UNUM_ROUND_HALFUP)
                         .formatDouble(value, status);
    std::string text;
    if (U_SUCCESS(status)) {
        formatted.toString(status).toUTF8String(text);
    }
    if (U_FAILURE(status) || text.empty()) {
        text = std::to_string(value);
    }
    return text;
}

} // namespace

std::string file(std::int64_t bytes) { return file(bytes, currentLocaleIdentifier()); }

std::string numericFile(std::int64_t bytes) { return bytes == 0 ? L("bytecount.bytes", bytes) : file(bytes); }

std::string file(std::int64_t bytes, const std::string& localeIdentifier) {
    return file(bytes, Zero::words, localeIdentifier);
}

std::string file(std::int64_t bytes, Zero zero) { return file(bytes, zero, currentLocaleIdentifier()); }

std::string file(std::int64_t bytes, Zero zero, const std::string& localeIdentifier) {
    if (bytes == 0) {
        return zero == Zero::words ? L("bytecount.zero") : withUnit(0, number(0, 0, localeIdentifier));
    }
    const bool negative = bytes < 0;
    const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(bytes)
                                             : static_cast<std::uint64_t>(bytes);
    if (magnitude < 1000) {
        return L("bytecount.bytes", bytes);
    }
    std::size_t index = 0;
    while (index + 1 < units.size() && static_cast<double>(magnitude) >= units[index + 1].size) {
        ++index;
    }
    double value = static_cast<double>(magnitude) / units[index].size;
    if (index + 1 < units.size() && roundHalfUp(value, units[index].fractionDigits) >= 1000) {
        ++index;
        value = static_cast<double>(magnitude) / units[index].size;
    }
    return withUnit(index, number(negative ? -value : value, units[index].fractionDigits, localeIdentifier));
}

} // namespace duruzivoza::ByteCountText

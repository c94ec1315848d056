#include "Support/ByteCountText.h"

#include "Support/CurrentLocale.h"
#include "Support/Localization.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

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

// Where a count lands among the units: below 1000 the plain byte count,
// otherwise the unit's index and the value in that unit.
struct Scaled {
    std::optional<std::size_t> unit;
    double value;
};

Scaled scaled(std::int64_t bytes) {
    const bool negative = bytes < 0;
    const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(bytes)
                                             : static_cast<std::uint64_t>(bytes);
    if (magnitude < 1000) {
        return {std::nullopt, static_cast<double>(bytes)};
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
    return {index, negative ? -value : value};
}

std::string trimmedSpaces(std::string text) {
    // ASCII spaces and the no-break spaces (U+00A0, U+202F) locales put between
    // a number and its unit.
    static const std::array<std::string_view, 3> spaces{" ", "\xC2\xA0", "\xE2\x80\xAF"};
    bool trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        for (const auto space : spaces) {
            if (text.starts_with(space)) {
                text.erase(0, space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.erase(text.size() - space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

// The unit is the whole text with the number taken out, wherever the
// language puts it.
ByteParts split(const std::string& whole, const std::string& count) {
    const auto at = whole.find(count);
    if (at == std::string::npos) {
        return {count, trimmedSpaces(whole)};
    }
    return {count, trimmedSpaces(whole.substr(0, at) + whole.substr(at + count.size()))};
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
    const auto scale = scaled(bytes);
    if (!scale.unit) {
        return L("bytecount.bytes", bytes);
    }
    return withUnit(*scale.unit, number(scale.value, units[*scale.unit].fractionDigits, localeIdentifier));
}

std::string nonAdaptiveFile(std::int64_t bytes) { return nonAdaptiveFile(bytes, currentLocaleIdentifier()); }

std::string nonAdaptiveFile(std::int64_t bytes, const std::string& localeIdentifier) {
    const bool negative = bytes < 0;
    const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(bytes)
                                             : static_cast<std::uint64_t>(bytes);
    if (magnitude < 1000) {
        return L("bytecount.bytes", bytes);
    }
    // Three significant digits: as many fraction digits as the whole part
    // leaves room for. A value that rounds up to 1000 moves to the next unit.
    std::size_t index = 0;
    while (index + 1 < units.size() && static_cast<double>(magnitude) >= units[index + 1].size) {
        ++index;
    }
    auto fractionDigits = [](double value) { return value >= 100 ? 0 : value >= 10 ? 1 : 2; };
    double value = static_cast<double>(magnitude) / units[index].size;
    if (index + 1 < units.size() && roundHalfUp(value, fractionDigits(value)) >= 1000) {
        ++index;
        value = static_cast<double>(magnitude) / units[index].size;
    }
    // 99.96 rounds to 100.0: the whole part grew, so one digit fewer.
    int digits = fractionDigits(value);
    digits = fractionDigits(roundHalfUp(value, digits));
    return withUnit(index, number(negative ? -value : value, digits, localeIdentifier));
}

ByteParts parts(std::int64_t bytes) { return parts(bytes, currentLocaleIdentifier()); }

ByteParts parts(std::int64_t bytes, const std::string& localeIdentifier) {
    const auto scale = scaled(bytes);
    if (!scale.unit) {
        // The string tables write byte counts below 1000 as plain digits.
        const auto whole = L("bytecount.bytes", bytes);
        return split(whole, std::to_string(bytes));
    }
    const auto count = number(scale.value, units[*scale.unit].fractionDigits, localeIdentifier);
    return split(withUnit(*scale.unit, count), count);
}

std::string memory(std::int64_t bytes) { return memory(bytes, currentLocaleIdentifier()); }

std::string memory(std::int64_t bytes, const std::string& localeIdentifier) {
    if (bytes == 0) {
        return withUnit(0, number(0, 0, localeIdentifier));
    }
    const bool negative = bytes < 0;
    const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(bytes)
                                             : static_cast<std::uint64_t>(bytes);
    if (magnitude < 1024) {
        return L("bytecount.bytes", bytes);
    }
    std::size_t index = 0;
    double size = 1024;
    while (index + 1 < units.size() && static_cast<double>(magnitude) >= size * 1024) {
        ++index;
        size *= 1024;
    }
    double value = static_cast<double>(magnitude) / size;
    if (index + 1 < units.size() && roundHalfUp(value, units[index].fractionDigits) >= 1024) {
        ++index;
        size *= 1024;
        value = static_cast<double>(magnitude) / size;
    }
    return withUnit(index, number(negative ? -value : value, units[index].fractionDigits, localeIdentifier));
}

} // namespace duruzivoza::ByteCountText

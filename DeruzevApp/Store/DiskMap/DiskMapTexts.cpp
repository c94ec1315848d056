/*
 * Turns disk-map values into the text the page shows. The short forms of percent and count fetch
 * the current locale identifier and pass it to the overloads that take one, where ICU does the
 * formatting. When ICU fails, a percentage is left out, while a count falls back to plain digits.
 */
#include "Store/DiskMap/DiskMapTexts.h"

#include "Modules/DiskMap/DiskMapTree.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cmath>

namespace deruzev::DiskMapTexts {

std::string displayPath(const std::filesystem::path& path, const std::filesystem::path& home) {
    return duruzivoza::HomeRelativePath::isolated(duruzivoza::HomeRelativePath::abbreviatedWithHome(path, home));
}

std::optional<std::string> percent(double fraction) {
    return percent(fraction, duruzivoza::Localization::localeIdentifier());
}

std::optional<std::string> percent(double fraction, const std::string& localeIdentifier) {
    // Stops NaN and both infinities before ICU, which would format them as symbols rather than
    // fail.
    if (!std::isfinite(fraction)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The digit is chosen before rounding and is only a maximum: 0.0996 is below 0.1, scales to
    // 9.96 and rounds to "10%", and 0.04 gives "4%".
    const int fractionDigits = fraction < 0.1 ? 1 : 0;
    auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(localeIdentifier.c_str()))
                         .unit(icu::NoUnit::percent())
                         .scale(icu::number::Scale::powerOfTen(2))
                         .precision(icu::number::Precision::maxFraction(fractionDigits))
                         .formatDouble(fraction, status);
    std::string text;
    formatted.toString(status).toUTF8String(text);
    // ICU calls do nothing once the status holds a failure, so this one check covers both
    // formatting and conversion.
    if (U_FAILURE(status) || text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::string count(std::int64_t value) { return count(value, duruzivoza::Localization::localeIdentifier()); }

std::string count(std::int64_t value, const std::string& localeIdentifier) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatted =
        icu::number::NumberFormatter::withLocale(icu::Locale(localeIdentifier.c_str())).formatInt(value, status);
    std::string text;
    formatted.toString(status).toUTF8String(text);
    if (U_FAILURE(status)) {
        return std::to_string(value);
    }
    return text;
}

std::string countingNotes(const duruzivoza::DiskMapTree& tree) {
    std::string notes;
    if (tree.countedOnceFiles >= 1) {
        notes = duruzivoza::L("map.counted_once", tree.countedOnceFiles);
    }
    if (tree.datalessFiles > 0) {
        // The line break goes in only after a first note, so the text never starts with an empty
        // line.
        notes += (notes.empty() ? "" : "\n") + duruzivoza::L("map.dataless", tree.datalessFiles);
    }
    return notes;
}

} // namespace deruzev::DiskMapTexts

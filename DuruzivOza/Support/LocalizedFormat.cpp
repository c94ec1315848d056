/*
 * Turns translated texts and typed arguments into finished strings, taking number symbols and
 * plural rules from ICU. format() walks the placeholders found by FormatSignature::read, copies
 * the literal text between them and has formatOne build each value through parseModifiers, a
 * formatter for its kind and pad. formatPlural is a step in front of that: it rewrites a plural
 * entry into one plain format string with explicit positions, then hands it to format() with the
 * same arguments. The ICU data is cached per thread, so the caches need no lock.
 */
#include "Support/LocalizedFormat.h"

#include "Support/AsciiText.h"
#include "Support/FormatSignature.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace duruzivoza::LocalizedFormat {
namespace {

// Cap for width and precision: "%5000d" pads as "%1024d" would. It bounds the padding and lets
// toChars work with a fixed buffer.
constexpr int largestWidth = 1024;

struct Modifiers {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    // Has no effect together with the left flag, or on an integer that has a precision.
    bool zero = false;
    bool grouping = false;
    int width = 0;
    // Absent differs from zero: "%.0f" asks for no fraction digits, while without a precision f, e
    // and g use six and a uses the shortest exact form.
    std::optional<int> precision;
    std::string length;
};

// Reads flags, width, precision and length letters in that order. A '0' is a flag only before the
// first width digit, so "010" gives the zero flag and width 10.
Modifiers parseModifiers(std::string_view text) {
    Modifiers m;
    std::size_t i = 0;
    auto number = [&]() {
        long value = 0;
        while (i < text.size() && isAsciiDigit(text[i])) {
            // Clamping at each digit keeps a long run of digits from overflowing: "5000" goes 5,
            // 50, 500, 1024.
            value = std::min<long>(value * 10 + (text[i] - '0'), largestWidth);
            ++i;
        }
        return static_cast<int>(value);
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '-') {
            m.left = true;
        } else if (c == '+') {
            m.plus = true;
        } else if (c == ' ') {
            m.space = true;
        } else if (c == '#') {
            m.alternate = true;
        } else if (c == '0') {
            m.zero = true;
        } else if (c == '\'') {
            m.grouping = true;
        } else {
            break;
        }
        ++i;
    }
    m.width = number();
    // A point without digits means precision 0, because number() returns 0 when it reads nothing.
    if (i < text.size() && text[i] == '.') {
        ++i;
        m.precision = number();
    }
    // Characters that are not length letters are skipped without an error.
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't') {
            m.length.push_back(c);
        }
    }
    return m;
}

// The number symbols of one locale. The defaults stay in force when ICU cannot supply the locale's
// symbols.
struct Symbols {
    std::string decimal = ".";
    std::string grouping = ",";
    // The locale's own digits, zero to nine (Arabic-Indic in Arabic); empty
    // where they are the ASCII ones.
    std::array<std::string, 10> digits;
};

// The returned reference stays valid while other locales are added, since map nodes do not move.
// It belongs to the calling thread's cache and must not outlive that thread.
const Symbols& symbols(const std::string& localeIdentifier) {
    thread_local std::map<std::string, Symbols> cache;
    auto it = cache.find(localeIdentifier);
    if (it != cache.end()) {
        return it->second;
    }
    Symbols found;
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols icuSymbols(icu::Locale(localeIdentifier.c_str()), status);
    if (U_SUCCESS(status)) {
        // toUTF8String appends to its target, so the defaults have to be cleared first.
        found.decimal.clear();
        found.grouping.clear();
        icuSymbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(found.decimal);
        icuSymbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol).toUTF8String(found.grouping);
        // A missing decimal separator falls back to the point, or "1.5" would read as "15". An
        // empty grouping separator is kept, and grouping then inserts nothing.
        if (found.decimal.empty()) {
            found.decimal = ".";
        }
        const icu::DecimalFormatSymbols::ENumberFormatSymbol digitSymbols[] = {
            icu::DecimalFormatSymbols::kZeroDigitSymbol,  icu::DecimalFormatSymbols::kOneDigitSymbol,
            icu::DecimalFormatSymbols::kTwoDigitSymbol,   icu::DecimalFormatSymbols::kThreeDigitSymbol,
            icu::DecimalFormatSymbols::kFourDigitSymbol,  icu::DecimalFormatSymbols::kFiveDigitSymbol,
            icu::DecimalFormatSymbols::kSixDigitSymbol,   icu::DecimalFormatSymbols::kSevenDigitSymbol,
            icu::DecimalFormatSymbols::kEightDigitSymbol, icu::DecimalFormatSymbols::kNineDigitSymbol};
        // Collected apart and moved over only when the set is complete and not ASCII. So
        // found.digits is either filled for all ten figures or empty, and localDigits can decide
        // by looking at digits[0] alone.
        std::array<std::string, 10> digits;
        bool ascii = true;
        for (std::size_t d = 0; d < digits.size(); ++d) {
            icuSymbols.getSymbol(digitSymbols[d]).toUTF8String(digits[d]);
            if (digits[d].empty()) {
                // One missing digit discards the whole set, so that a number never mixes two kinds
                // of digits.
                ascii = true;
                break;
            }
            ascii = ascii && digits[d] == std::string(1, static_cast<char>('0' + d));
        }
        if (!ascii) {
            found.digits = std::move(digits);
        }
    }
    return cache.emplace(localeIdentifier, std::move(found)).first->second;
}

// A decimal figure in the locale's digits (nothing changes where they are ASCII).
std::string localDigits(std::string text, const Symbols& localeSymbols) {
    if (localeSymbols.digits[0].empty()) {
        return text;
    }
    std::string out;
    // Digits outside ASCII take at least two bytes in UTF-8.
    out.reserve(text.size() * 2);
    for (const char c : text) {
        if (isAsciiDigit(c)) {
            out += localeSymbols.digits[static_cast<std::size_t>(c - '0')];
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "ş", two bytes long,
// counts as one. Widths are thus measured in code points; a combining mark counts on its own.
std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Groups by three from the right, whatever the locale's own grouping sizes are. Expects bare
// digits without sign or fraction.
std::string group(std::string_view digits, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The count of digits still to come decides: "1234567" gets a separator before index 1
        // (six left) and index 4 (three left), giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += separator;
        }
        out.push_back(digits[i]);
    }
    return out;
}

// Sign and prefix, then zeros (when asked and allowed) or spaces to the width.
std::string pad(const Modifiers& m, const std::string& sign, const std::string& body, bool zeroAllowed) {
    // The sign counts towards the width: "-42" at width 6 lacks three characters and becomes
    // "-00042" with the zero flag.
    const std::size_t length = codePoints(sign) + codePoints(body);
    const auto width = static_cast<std::size_t>(m.width);
    if (length >= width) {
        return sign + body;
    }
    const std::size_t missing = width - length;
    // Checked before the zero flag, because zeros added on the right would change the number.
    if (m.left) {
        return sign + body + std::string(missing, ' ');
    }
    if (m.zero && zeroAllowed) {
        return sign + std::string(missing, '0') + body;
    }
    return std::string(missing, ' ') + sign + body;
}

// Texts are filled with spaces even under the '0' flag: "abc" at width 5 gets two spaces in front.
std::string padText(const Modifiers& m, const std::string& text) {
    Modifiers plain = m;
    plain.zero = false;
    return pad(plain, "", text, false);
}

// Gives the width at which formatInteger cuts a negative value that is shown unsigned. D, U and O
// count as 64 bits whatever the length letters say, and so does a length other than none, "h" and
// "hh".
int lengthBits(const std::string& length, char conversion) {
    if (conversion == 'D' || conversion == 'U' || conversion == 'O') {
        return 64;
    }
    if (length == "hh") {
        return 8;
    }
    if (length == "h") {
        return 16;
    }
    if (length.empty()) {
        return 32;
    }
    return 64;
}

std::string formatCharacter(const Modifiers& m, std::uint64_t value) {
    // Surrogates and values above U+10FFFF cannot be encoded in UTF-8, so U+FFFD, the replacement
    // character, stands in for them.
    UChar32 c = value > 0x10FFFF || U_IS_SURROGATE(value) ? 0xFFFD : static_cast<UChar32>(value);
    std::string out;
    uint8_t buffer[4];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(buffer, length, 4, c, failed);
    if (!failed) {
        out.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    }
    return padText(m, out);
}

// Builds the digits of the magnitude first, then applies precision, prefix, grouping, sign and
// padding. The order matters, since each step works on the result of the one before.
std::string formatInteger(const Modifiers& m, char conversion, const FormatArgument::Value& value,
                          const Symbols& localeSymbols) {
    // A value that is not signed is read as uint64_t, and std::get throws for another type.
    // formatOne therefore asks isInteger() before calling.
    const bool isSigned = std::holds_alternative<std::int64_t>(value);
    const std::int64_t signedValue = isSigned ? std::get<std::int64_t>(value) : 0;
    const std::uint64_t unsignedValue = isSigned ? 0 : std::get<std::uint64_t>(value);

    if (conversion == 'c') {
        // A negative value turns into a huge unsigned one here and ends up as U+FFFD.
        return formatCharacter(m, isSigned ? static_cast<std::uint64_t>(signedValue) : unsignedValue);
    }

    bool negative = false;
    std::uint64_t magnitude = 0;
    int base = 10;
    switch (conversion) {
    case 'd':
    case 'i':
    case 'D':
        negative = isSigned && signedValue < 0;
        // Negating in unsigned arithmetic avoids signed overflow for the smallest int64_t, whose
        // magnitude 2^63 has no positive int64_t.
        magnitude = !isSigned  ? unsignedValue
                    : negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(signedValue)
                               : static_cast<std::uint64_t>(signedValue);
        break;
    default: {
        base = (conversion == 'x' || conversion == 'X') ? 16 : (conversion == 'o' || conversion == 'O') ? 8 : 10;
        if (!isSigned) {
            magnitude = unsignedValue;
        } else if (signedValue >= 0) {
            magnitude = static_cast<std::uint64_t>(signedValue);
        } else {
            const int bits = lengthBits(m.length, conversion);
            // The two's complement pattern cut to the length modifier's width: -1 shows as
            // "ffffffff" with "%x", "ff" with "%hhx" and sixteen f with "%lx".
            magnitude = static_cast<std::uint64_t>(signedValue);
            if (bits < 64) {
                magnitude &= (std::uint64_t{1} << bits) - 1;
            }
        }
        break;
    }
    }

    // Large enough for the longest case, the 22 octal digits of a 64-bit value.
    std::array<char, 32> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, base);
    std::string digits(buffer.data(), error == std::errc() ? end : buffer.data());
    if (conversion == 'X') {
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; });
    }
    if (m.precision) {
        // As in C, a zero with precision 0 has no digits.
        if (*m.precision == 0 && magnitude == 0) {
            digits.clear();
        } else if (digits.size() < static_cast<std::size_t>(*m.precision)) {
            // These zeros are added before grouping and so are grouped too: 1234 with "%'.7d"
            // gives "0,001,234". Zeros from the width come later, in pad, and are not.
            digits.insert(0, static_cast<std::size_t>(*m.precision) - digits.size(), '0');
        }
    }
    std::string prefix;
    if (m.alternate) {
        // The octal form adds a zero only where none leads yet. "%#.0o" of 0 has lost its digits
        // above and so still shows "0".
        if ((conversion == 'o' || conversion == 'O') && (digits.empty() || digits.front() != '0')) {
            digits.insert(digits.begin(), '0');
        } else if ((conversion == 'x' || conversion == 'X') && magnitude != 0) {
            // Kept apart from the digits and passed to pad with the sign, so that zero padding
            // lands behind it: 255 with "%#06x" gives "0x00ff".
            prefix = conversion == 'x' ? "0x" : "0X";
        }
    }
    if (m.grouping && base == 10) {
        digits = group(digits, localeSymbols.grouping);
    }
    std::string sign;
    if (negative) {
        sign = "-";
    } else if (base == 10 && (conversion == 'd' || conversion == 'i' || conversion == 'D')) {
        // Plus wins over space. The unsigned conversions take neither.
        sign = m.plus ? "+" : m.space ? " " : "";
    }
    // A precision switches off zero padding, so 42 with "%08.3d" is filled with spaces to "
    // 042".
    return pad(m, sign + prefix, digits, !m.precision);
}

std::string toChars(double value, std::chars_format style, std::optional<int> precision) {
    // Fits the longest fixed form: 309 integer digits, the point and a little over 1024 fraction
    // digits.
    std::array<char, 1600> buffer{};
    // Without a precision std::to_chars writes the shortest form that reads back as the same
    // value. Its output does not depend on the C locale, so the point is a '.' until formatFloat
    // replaces it.
    std::to_chars_result result =
        precision ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, style, *precision)
                  : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, style);
    if (result.ec != std::errc()) {
        return "0";
    }
    return std::string(buffer.data(), result.ptr);
}

// Removes trailing zeros of the fraction, and the point when nothing is left.
std::string stripFraction(const std::string& number) {
    // The exponent is set aside first so that its own zeros survive: "1.500e+10" becomes
    // "1.5e+10".
    auto exponent = number.find_first_of("eE");
    std::string mantissa = number.substr(0, exponent);
    std::string rest = exponent == std::string::npos ? std::string() : number.substr(exponent);
    // Without a point the zeros belong to the integer part: "100" stays "100", while "2.000"
    // becomes "2".
    if (mantissa.find('.') != std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0') {
            mantissa.pop_back();
        }
        if (!mantissa.empty() && mantissa.back() == '.') {
            mantissa.pop_back();
        }
    }
    return mantissa + rest;
}

// Works on the absolute value with ASCII digits and a '.', and brings in the sign and the locale's
// separators at the end. The digits themselves are replaced later, by formatOne.
std::string formatFloat(const Modifiers& m, char conversion, double value, const Symbols& localeSymbols) {
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    const char lower = upper ? static_cast<char>(conversion - 'A' + 'a') : conversion;
    // signbit also sees the sign of negative zero, which a comparison with 0 would miss: -0.0
    // shows as "-0.000000".
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    std::string sign = negative ? "-" : m.plus ? "+" : m.space ? " " : "";

    if (!std::isfinite(value)) {
        std::string body = std::isnan(value) ? "nan" : "inf";
        if (upper) {
            std::transform(body.begin(), body.end(), body.begin(),
                           [](char c) { return static_cast<char>(c - 'a' + 'A'); });
        }
        // Zero padding is refused here, as "000inf" is not a number.
        return pad(m, sign, body, false);
    }

    std::string body;
    // Set where the body is in fixed notation; grouping is left out for exponent and hexadecimal
    // forms.
    bool groupable = false;
    switch (lower) {
    case 'f':
        body = toChars(magnitude, std::chars_format::fixed, m.precision.value_or(6));
        groupable = true;
        break;
    case 'e':
        body = toChars(magnitude, std::chars_format::scientific, m.precision.value_or(6));
        break;
    case 'g': {
        int precision = m.precision.value_or(6);
        if (precision == 0) {
            // For g the precision counts significant digits, and there must be at least one.
            precision = 1;
        }
        // The exponent is taken from the rounded scientific form, since rounding can raise it:
        // 999999.9 at six digits becomes "1.00000e+06", so its exponent is 6 and not 5.
        std::string scientific = toChars(magnitude, std::chars_format::scientific, precision - 1);
        int exponent = 0;
        auto e = scientific.find('e');
        if (e != std::string::npos) {
            const char* first = scientific.data() + e + 1;
            // std::from_chars accepts a minus sign but no plus.
            if (*first == '+') {
                ++first;
            }
            std::from_chars(first, scientific.data() + scientific.size(), exponent);
        }
        // Fixed notation is used while the exponent lies from -4 to precision - 1. For 1234.5 the
        // exponent is 3, so two fraction digits give "1234.50", then "1234.5" once stripped.
        // 999999.9 has exponent 6 and shows as "1e+06".
        if (precision > exponent && exponent >= -4) {
            body = toChars(magnitude, std::chars_format::fixed, precision - 1 - exponent);
            groupable = true;
        } else {
            body = scientific;
        }
        if (!m.alternate) {
            body = stripFraction(body);
        }
        break;
    }
    default: // 'a'
        // std::to_chars writes hexadecimal without the "0x".
        body = "0x" + toChars(magnitude, std::chars_format::hex, m.precision);
        break;
    }

    if (m.alternate && body.find('.') == std::string::npos) {
        // The '#' flag demands a point even without a fraction, and it goes before the exponent:
        // "1e+06" becomes "1.e+06". In hexadecimal 'e' can be a digit, so 'p' marks the exponent
        // there.
        auto exponentAt = body.find_first_of(lower == 'a' ? "p" : "e");
        body.insert(exponentAt == std::string::npos ? body.size() : exponentAt, ".");
    }
    if (upper) {
        std::transform(body.begin(), body.end(), body.begin(),
                       [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    }

    // Locale separators: the integer part grouped on request, the point replaced.
    const auto point = body.find('.');
    // Without a point the integer part ends at the exponent, or at the end of the text.
    const auto integerEnd = point != std::string::npos ? point : body.find_first_of("eEpP");
    std::string integerPart = body.substr(0, integerEnd);
    std::string rest = integerEnd == std::string::npos ? std::string() : body.substr(integerEnd);
    if (m.grouping && groupable) {
        integerPart = group(integerPart, localeSymbols.grouping);
    }
    if (!rest.empty() && rest.front() == '.') {
        rest = localeSymbols.decimal + rest.substr(1);
    }
    if (lower == 'a') {
        // The "0x" prefix belongs before any zero padding.
        return pad(m, sign + integerPart.substr(0, 2), integerPart.substr(2) + rest, true);
    }
    return pad(m, sign, integerPart + rest, true);
}

std::string formatObject(const Modifiers& m, const FormatArgument::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return padText(m, *text);
    }
    if (const auto* object = std::get_if<FormatArgument::Object>(&value)) {
        return padText(m, object->description);
    }
    return {};
}

// The text of one placeholder with its argument, or absent when they do not fit.
std::optional<std::string> formatOne(const FormatSignature::Placeholder& placeholder, const FormatArgument& argument,
                                     const Symbols& localeSymbols) {
    // A text that is no longer than its width, or has none, passes through the formatters below
    // unpadded.
    const Modifiers m = parseModifiers(placeholder.modifiers);
    const char conversion = placeholder.conversion.size() == 1 ? placeholder.conversion.front() : '\0';
    switch (placeholder.kind) {
    case FormatSignature::Kind::object:
        // A mismatch yields nothing here, and format() then shows the placeholder as written.
        if (!argument.isObject()) {
            return std::nullopt;
        }
        return formatObject(m, argument.value());
    case FormatSignature::Kind::integer:
        if (!argument.isInteger()) {
            return std::nullopt;
        }
        // Decimal figures in the locale's digits; hexadecimal, octal and
        // characters as they are.
        if (conversion == 'd' || conversion == 'i' || conversion == 'D' || conversion == 'u' || conversion == 'U') {
            // Applied to the finished text, so that padding zeros change to the locale's digits
            // along with the figures.
            return localDigits(formatInteger(m, conversion, argument.value(), localeSymbols), localeSymbols);
        }
        return formatInteger(m, conversion, argument.value(), localeSymbols);
    case FormatSignature::Kind::floatingPoint:
        if (!argument.isFloatingPoint()) {
            return std::nullopt;
        }
        if (conversion == 'a' || conversion == 'A') {
            return formatFloat(m, conversion, std::get<double>(argument.value()), localeSymbols);
        }
        return localDigits(formatFloat(m, conversion, std::get<double>(argument.value()), localeSymbols),
                           localeSymbols);
    case FormatSignature::Kind::unsupported:
        return std::nullopt;
    }
    return std::nullopt;
}

// Copies literal text, turning each escaped "%%" inside [from, to) into "%".
void appendLiteral(std::string& out, std::string_view text, std::size_t from, std::size_t to,
                   const std::vector<std::size_t>& escapes, std::size_t& nextEscape) {
    // nextEscape is carried from one call to the next, so the ranges have to be passed in
    // ascending order. In "50%% of %d" the escape is at index 2: "50" is copied, one "%" added,
    // and copying goes on at index 4.
    while (from < to) {
        while (nextEscape < escapes.size() && escapes[nextEscape] < from) {
            ++nextEscape;
        }
        if (nextEscape < escapes.size() && escapes[nextEscape] < to) {
            const std::size_t at = escapes[nextEscape];
            out.append(text.substr(from, at - from));
            out.push_back('%');
            from = at + 2;
            ++nextEscape;
        } else {
            out.append(text.substr(from, to - from));
            from = to;
        }
    }
}

// Returns null when ICU has no rules to give. The failure is cached as well, so it is not tried
// again on this thread. The cache keeps ownership of the rules.
const icu::PluralRules* rulesFor(const std::string& language) {
    thread_local std::map<std::string, std::unique_ptr<icu::PluralRules>> cache;
    auto it = cache.find(language);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(language.c_str()), status));
        if (U_FAILURE(status)) {
            rules.reset();
        }
        it = cache.emplace(language, std::move(rules)).first;
    }
    return it->second.get();
}

// The numeric value used to pick a plural form, or absent when the argument does not spell a
// number.
std::optional<double> numberOf(const FormatArgument& argument) {
    const auto& value = argument.value();
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*i);
    }
    if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        return static_cast<double>(*u);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        return *d;
    }
    const std::string* text = std::get_if<std::string>(&value);
    if (const auto* object = std::get_if<FormatArgument::Object>(&value)) {
        text = &object->description;
    }
    if (text == nullptr || text->empty()) {
        return std::nullopt;
    }
    double parsed = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
    // The whole text has to be the number: "12" counts, "12 kg" does not.
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return parsed;
}

// The "%n$" form of a placeholder that was written without position.
std::string positional(std::int64_t position, const FormatSignature::Placeholder& placeholder) {
    return "%" + std::to_string(position) + "$" + placeholder.modifiers + placeholder.conversion;
}

// A category text rewritten to stand inside the entry's format: its
// placeholders without position take the variable's argument, and a percent
// sign it shows literally stays literal.
std::string rewriteCategory(const std::string& text, std::int64_t variablePosition) {
    // The result is read once more by format(), so "%%" inside the part already read is copied as
    // it stands and is unescaped there.
    const auto reading = FormatSignature::read(text);
    std::string out;
    std::size_t copied = 0;
    for (const auto& placeholder : reading.placeholders) {
        out.append(text, copied, placeholder.begin - copied);
        // A placeholder with its own position keeps it. The others gain the variable's: with
        // position 2, "%d dosya" becomes "%2$d dosya".
        if (placeholder.position || placeholder.variable || placeholder.conversion.empty()) {
            out.append(text, placeholder.begin, placeholder.end - placeholder.begin);
        } else {
            out += positional(variablePosition, placeholder);
        }
        copied = placeholder.end;
    }
    if (copied < reading.end) {
        out.append(text, copied, reading.end - copied);
        copied = reading.end;
    }
    // What lies beyond the point where reading stopped is plain text. Its percent signs are
    // doubled because the text is about to join a longer format, where they could start a
    // placeholder.
    for (std::size_t i = copied; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '%') {
            out.push_back('%');
        }
    }
    return out;
}

} // namespace

std::string format(std::string_view text, const std::vector<FormatArgument>& arguments,
                   const std::string& localeIdentifier) {
    const auto reading = FormatSignature::read(text);
    const Symbols& localeSymbols = symbols(localeIdentifier);
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t copied = 0;
    std::size_t nextEscape = 0;
    std::int64_t sequential = 0;
    for (const auto& placeholder : reading.placeholders) {
        appendLiteral(out, text, copied, placeholder.begin, reading.escapedPercents, nextEscape);
        // An explicit position does not advance the running count: in "%2$@ %@" the second
        // placeholder takes argument 1.
        const std::int64_t position = placeholder.position ? *placeholder.position : ++sequential;
        std::optional<std::string> shown;
        // Positions start at 1. Zero and positions past the last argument fall through to the
        // placeholder's own text.
        if (position >= 1 && position <= static_cast<std::int64_t>(arguments.size())) {
            shown = formatOne(placeholder, arguments[static_cast<std::size_t>(position - 1)], localeSymbols);
        }
        out += shown ? *shown : std::string(text.substr(placeholder.begin, placeholder.end - placeholder.begin));
        copied = placeholder.end;
    }
    if (copied < reading.end) {
        appendLiteral(out, text, copied, reading.end, reading.escapedPercents, nextEscape);
        copied = reading.end;
    }
    // Text after the point where reading stopped is copied untouched.
    if (copied < text.size()) {
        out.append(text.substr(copied));
    }
    return out;
}

std::string pluralCategory(const FormatArgument& argument, const std::string& language) {
    const auto number = numberOf(argument);
    const icu::PluralRules* rules = rulesFor(language);
    // Text without a number and a language without rules both end up in the general category.
    if (!number || rules == nullptr) {
        return "other";
    }
    icu::UnicodeString keyword;
    const double value = *number;
    // ICU's select has overloads for int32_t and double. A signed integer outside the 32-bit range
    // would be cut by the first, so it goes through the second.
    if (std::holds_alternative<std::int64_t>(argument.value()) &&
        std::get<std::int64_t>(argument.value()) >= std::numeric_limits<int32_t>::min() &&
        std::get<std::int64_t>(argument.value()) <= std::numeric_limits<int32_t>::max()) {
        keyword = rules->select(static_cast<int32_t>(std::get<std::int64_t>(argument.value())));
    } else {
        keyword = rules->select(value);
    }
    std::string category;
    keyword.toUTF8String(category);
    return category.empty() ? "other" : category;
}

std::string formatPlural(const PluralTable::Entry& entry, const std::vector<FormatArgument>& arguments,
                         const std::string& pluralLanguage, const std::string& localeIdentifier) {
    // A single pass over the entry's format; the category texts put in are not searched for
    // further variables.
    const auto reading = FormatSignature::read(entry.format);
    std::string rewritten;
    std::size_t copied = 0;
    std::int64_t sequential = 0;
    for (const auto& placeholder : reading.placeholders) {
        rewritten.append(entry.format, copied, placeholder.begin - copied);
        copied = placeholder.end;
        // A variable uses up a place in the running count just as an ordinary placeholder does.
        const std::int64_t position = placeholder.position ? *placeholder.position : ++sequential;
        const PluralTable::Variable* variable = nullptr;
        if (placeholder.variable) {
            auto it = entry.variables.find(*placeholder.variable);
            variable = it == entry.variables.end() ? nullptr : &it->second;
        }
        if (variable == nullptr) {
            if (placeholder.position || placeholder.conversion.empty()) {
                rewritten.append(entry.format, placeholder.begin, placeholder.end - placeholder.begin);
            } else {
                // The position is written out because a category text may hold no placeholder or
                // several. With "%#@n@ in %@" and the text "No files" for n, a bare "%@" would
                // become the first placeholder and take argument 1; "%2$@" still takes argument 2.
                rewritten += positional(position, placeholder);
            }
            continue;
        }
        // Stays in force when the variable has no matching argument.
        std::string category = "other";
        bool zero = false;
        if (position >= 1 && position <= static_cast<std::int64_t>(arguments.size())) {
            const auto& argument = arguments[static_cast<std::size_t>(position - 1)];
            category = pluralCategory(argument, pluralLanguage);
            const auto number = numberOf(argument);
            zero = number && *number == 0;
        }
        const auto& categories = variable->categories;
        auto chosen = categories.end();
        // An entry's "zero" text wins for 0 even where the language puts 0 in another category.
        // After that come the language's category and "other".
        if (zero) {
            chosen = categories.find("zero");
        }
        if (chosen == categories.end()) {
            chosen = categories.find(category);
        }
        if (chosen == categories.end()) {
            chosen = categories.find("other");
        }
        if (chosen != categories.end()) {
            rewritten += rewriteCategory(chosen->second, position);
        }
    }
    rewritten.append(entry.format, copied, std::string::npos);
    return format(rewritten, arguments, localeIdentifier);
}

} // namespace duruzivoza::LocalizedFormat

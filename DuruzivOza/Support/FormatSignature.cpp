#include "Support/FormatSignature.h"

#include "Support/PrintfConversion.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <limits>
#include <map>
#include <memory>

namespace duruzivoza {
namespace {

// One user-perceived character of a UTF-8 text: its bytes and first scalar.
struct Character {
    std::size_t begin = 0;
    std::size_t end = 0;
    UChar32 first = 0;
    bool single = true; // exactly one scalar
};

// Splits a UTF-8 text into grapheme clusters. Malformed bytes count as U+FFFD
// and keep their place, so offsets always point into the original text.
std::vector<Character> characters(std::string_view text) {
    std::vector<Character> result;
    if (text.empty()) {
        return result;
    }
    icu::UnicodeString utf16;
    std::vector<std::size_t> byteOffsetOfUnit; // UTF-16 index -> byte offset
    byteOffsetOfUnit.reserve(text.size() + 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
        auto start = static_cast<std::size_t>(index);
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(bytes, index, length, c);
        utf16.append(c);
        byteOffsetOfUnit.push_back(start);
        if (U16_LENGTH(c) == 2) {
            byteOffsetOfUnit.push_back(start);
        }
    }
    byteOffsetOfUnit.push_back(text.size());

    // A character break iterator is costly to create; keep one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            created.reset();
        }
        return created;
    }();

    auto append = [&](int32_t from, int32_t to) {
        Character character;
        character.begin = byteOffsetOfUnit[static_cast<std::size_t>(from)];
        character.end = byteOffsetOfUnit[static_cast<std::size_t>(to)];
        character.first = utf16.char32At(from);
        character.single = from + U16_LENGTH(character.first) >= to;
        result.push_back(character);
    };

    if (!iterator) {
        // Without break data every scalar stands alone.
        for (int32_t i = 0; i < utf16.length(); i += U16_LENGTH(utf16.char32At(i))) {
            append(i, i + U16_LENGTH(utf16.char32At(i)));
        }
        return result;
    }
    iterator->setText(utf16);
    int32_t from = iterator->first();
    for (int32_t to = iterator->next(); to != icu::BreakIterator::DONE; to = iterator->next()) {
        append(from, to);
        from = to;
    }
    // Never keep a reference to this call's text beyond it.
    static const icu::UnicodeString nothing;
    iterator->setText(nothing);
    return result;
}

bool is(const Character& character, char ascii) {
    return character.single && character.first == static_cast<UChar32>(static_cast<unsigned char>(ascii));
}

bool isNumber(const Character& character) {
    return u_getIntPropertyValue(character.first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isModifier(const Character& character) {
    if (!character.single || character.first > 0x7F) {
        return false;
    }
    static constexpr std::string_view set = "0123456789.+- #'hlLqjzt";
    return set.find(static_cast<char>(character.first)) != std::string_view::npos;
}

FormatSignature::Kind kindOfConversion(const Character& character) {
    using Kind = FormatSignature::Kind;
    if (!character.single) {
        return Kind::unsupported;
    }
    switch (printfConversion(static_cast<char32_t>(character.first))) {
    case PrintfConversion::object:
        return Kind::object;
    case PrintfConversion::integer:
    case PrintfConversion::longInteger:
        return Kind::integer;
    case PrintfConversion::floatingPoint:
        return Kind::floatingPoint;
    case PrintfConversion::text:
    case PrintfConversion::pointer:
    case PrintfConversion::none:
        return Kind::unsupported;
    }
    return Kind::unsupported;
}

// A decimal integer made of the characters 0 to 9 only, within a signed 64-bit
// integer.
std::optional<std::int64_t> parsePosition(const std::vector<Character>& chars, std::size_t from, std::size_t to) {
    std::int64_t value = 0;
    for (std::size_t i = from; i < to; ++i) {
        const auto& c = chars[i];
        if (!c.single || c.first < '0' || c.first > '9') {
            return std::nullopt;
        }
        auto digit = static_cast<std::int64_t>(c.first - '0');
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::string slice(std::string_view text, const std::vector<Character>& chars, std::size_t from, std::size_t to) {
    if (from >= to) {
        return {};
    }
    return std::string(text.substr(chars[from].begin, chars[to - 1].end - chars[from].begin));
}

} // namespace

FormatSignature::Reading FormatSignature::read(std::string_view text) {
    Reading reading;
    const auto chars = characters(text);
    const std::size_t n = chars.size();
    reading.end = text.size();
    auto stopAt = [&](std::size_t characterIndex) {
        reading.end = characterIndex < n ? chars[characterIndex].begin : text.size();
    };

    std::size_t i = 0;
    while (i < n) {
        if (!is(chars[i], '%')) {
            ++i;
            continue;
        }
        if (i + 1 == n) {
            stopAt(i);
            break;
        }
        if (is(chars[i + 1], '%')) {
            reading.escapedPercents.push_back(chars[i].begin);
            i += 2;
            continue;
        }

        Placeholder placeholder;
        placeholder.begin = chars[i].begin;
        std::size_t j = i + 1;
        while (j < n && isNumber(chars[j])) {
            ++j;
        }
        std::size_t k = i + 1;
        if (j > i + 1 && j < n && is(chars[j], '$')) {
            auto position = parsePosition(chars, i + 1, j);
            if (!position || j == n - 1) {
                placeholder.end = text.size();
                placeholder.kind = Kind::unsupported;
                reading.placeholders.push_back(std::move(placeholder));
                break;
            }
            placeholder.position = position;
            k = j + 1;
        }

        if (k + 1 < n && is(chars[k], '#') && is(chars[k + 1], '@')) {
            std::size_t close = k + 2;
            while (close < n && !is(chars[close], '@')) {
                ++close;
            }
            if (close >= n) {
                stopAt(i);
                break;
            }
            placeholder.kind = Kind::unsupported;
            placeholder.variable = slice(text, chars, k + 2, close);
            placeholder.conversion = "@";
            placeholder.modifiers = "#";
            placeholder.end = chars[close].end;
            reading.placeholders.push_back(std::move(placeholder));
            i = close + 1;
            continue;
        }

        std::size_t modifiersBegin = k;
        while (k < n && isModifier(chars[k])) {
            ++k;
        }
        if (k >= n) {
            stopAt(i);
            break;
        }
        placeholder.modifiers = slice(text, chars, modifiersBegin, k);
        placeholder.conversion = slice(text, chars, k, k + 1);
        placeholder.kind = kindOfConversion(chars[k]);
        placeholder.end = chars[k].end;
        reading.placeholders.push_back(std::move(placeholder));
        i = k + 1;
    }
    return reading;
}

std::vector<FormatSignature::Conversion> FormatSignature::conversions(std::string_view format) {
    std::vector<Conversion> result;
    for (const auto& placeholder : read(format).placeholders) {
        result.push_back(Conversion{placeholder.position, placeholder.kind});
    }
    return result;
}

std::optional<std::vector<FormatSignature::Kind>> FormatSignature::kinds(const std::vector<Conversion>& conversions) {
    std::vector<Kind> sequential;
    std::map<std::int64_t, Kind> positional;
    for (const auto& conversion : conversions) {
        if (!conversion.position) {
            sequential.push_back(conversion.kind);
            continue;
        }
        auto [it, inserted] = positional.emplace(*conversion.position, conversion.kind);
        if (!inserted && it->second != conversion.kind) {
            return std::nullopt;
        }
    }
    if (positional.empty()) {
        return sequential;
    }
    if (!sequential.empty()) {
        return std::nullopt;
    }
    // Positions count from 1: "%0$d" names no argument.
    if (positional.begin()->first < 1) {
        return std::nullopt;
    }
    const std::int64_t largest = positional.rbegin()->first;
    if (largest != static_cast<std::int64_t>(positional.size())) {
        return std::nullopt;
    }
    std::vector<Kind> result;
    result.reserve(positional.size());
    for (const auto& [position, kind] : positional) {
        result.push_back(kind); // positions are exactly 1 ... largest here
    }
    return result;
}

FormatSignature::FormatSignature(std::string_view format)
    : conversions_(conversions(format)), kinds_(kinds(conversions_)) {}

FormatSignature::Kind FormatSignature::kindOf(const FormatArgument& argument) {
    if (argument.isInteger()) {
        return Kind::integer;
    }
    if (argument.isFloatingPoint()) {
        return Kind::floatingPoint;
    }
    if (argument.isObject()) {
        return Kind::object;
    }
    return Kind::unsupported;
}

bool FormatSignature::accepts(const std::vector<FormatArgument>& arguments) const {
    if (!kinds_ || kinds_->size() != arguments.size()) {
        return false;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Kind expected = (*kinds_)[i];
        if (expected == Kind::unsupported || expected != kindOf(arguments[i])) {
            return false;
        }
    }
    return true;
}

} // namespace duruzivoza

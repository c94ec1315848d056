#pragma once

#include "Support/FormatArgument.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// What the placeholders of a printf-style format text consume. A translated
// format is only ever used with arguments after its signature accepts them, so a
// translation that expects a text where the code passes a number (or one
// argument too many) can never reach the formatter.
class FormatSignature {
public:
    enum class Kind { object, integer, floatingPoint, unsupported };

    struct Conversion {
        std::optional<std::int64_t> position;
        Kind kind = Kind::unsupported;

        bool operator==(const Conversion&) const = default;
    };

    // One placeholder as it was read, with where it sits in the text (byte
    // offsets into the UTF-8 text, from its "%" to just after its conversion).
    struct Placeholder {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::optional<std::int64_t> position;
        Kind kind = Kind::unsupported;
        std::string modifiers;               // flags, width, precision and length, e.g. "-08.2l"
        std::string conversion;              // the conversion character ("d", "@", ...)
        std::optional<std::string> variable; // the name of a plural variable reference "%#@name@"
    };

    // Everything the reader found: the placeholders, the byte offsets of every
    // escaped percent sign ("%%"), and where reading stopped (the text after it
    // holds no placeholder and is taken literally).
    struct Reading {
        std::vector<Placeholder> placeholders;
        std::vector<std::size_t> escapedPercents;
        std::size_t end = 0;
    };

    explicit FormatSignature(std::string_view format);

    // The placeholders in the order they appear.
    const std::vector<Conversion>& conversions() const { return conversions_; }
    // The kind expected for argument 1, 2, ...; absent when the placeholders do
    // not describe one consistent argument list.
    const std::optional<std::vector<Kind>>& kinds() const { return kinds_; }

    bool accepts(const std::vector<FormatArgument>& arguments) const;

    static Kind kindOf(const FormatArgument& argument);

    // The reader behind the signature: user-perceived characters, explicit
    // positions written with any Unicode number characters before "$".
    static Reading read(std::string_view format);
    static std::vector<Conversion> conversions(std::string_view format);
    static std::optional<std::vector<Kind>> kinds(const std::vector<Conversion>& conversions);

private:
    std::vector<Conversion> conversions_;
    std::optional<std::vector<Kind>> kinds_;
};

} // namespace duruzivoza

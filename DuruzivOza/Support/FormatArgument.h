#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace duruzivoza {

// One argument handed to a localized format: integers of every width, floating
// point, texts, and objects (anything else shown by its description, such as a
// boxed number).
class FormatArgument {
public:
    struct Object {
        std::string description;
    };
    using Value = std::variant<std::int64_t, std::uint64_t, double, std::string, Object>;

    template <std::signed_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArgument(T value)
        : value_(static_cast<std::int64_t>(value)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArgument(T value)
        : value_(static_cast<std::uint64_t>(value)) {}
    FormatArgument(double value) : value_(value) {}
    FormatArgument(float value) : value_(static_cast<double>(value)) {}
    FormatArgument(std::string value) : value_(std::move(value)) {}
    FormatArgument(std::string_view value) : value_(std::string(value)) {}
    FormatArgument(const char* value) : value_(std::string(value == nullptr ? "" : value)) {}
    FormatArgument(bool) = delete;

    // Copied, moved and destroyed out of line: every localized text with
    // arguments builds a list of these, and building the variant's operations
    // inline in each such file was a large share of the whole build.
    FormatArgument(const FormatArgument&);
    FormatArgument(FormatArgument&&) noexcept;
    FormatArgument& operator=(const FormatArgument&);
    FormatArgument& operator=(FormatArgument&&) noexcept;
    ~FormatArgument();

    static FormatArgument object(std::string description) {
        FormatArgument argument{std::string()};
        argument.value_ = Object{std::move(description)};
        return argument;
    }

    const Value& value() const { return value_; }

    bool isInteger() const { return value_.index() <= 1; }
    bool isFloatingPoint() const { return std::holds_alternative<double>(value_); }
    // Texts and objects both fill an object ("%@") placeholder.
    bool isObject() const { return value_.index() >= 3; }

private:
    Value value_;
};

} // namespace duruzivoza

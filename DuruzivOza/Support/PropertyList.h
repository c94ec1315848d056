#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace duruzivoza {

// One value of a property list (XML or binary), copied out of the parser into
// plain C++ values. Each accessor answers only for its own type: a number is
// never a Boolean, a text "true" is never a Boolean, an integer is never a
// text. A caller treats a value of the wrong type as absent.
class PropertyListValue {
public:
    using Array = std::vector<PropertyListValue>;
    // Keys in the order the file gave them.
    using Dictionary = std::vector<std::pair<std::string, PropertyListValue>>;
    using Date = std::chrono::system_clock::time_point;
    // Raw bytes of a data value.
    struct Data {
        std::string bytes;
        friend bool operator==(const Data&, const Data&) = default;
    };
    // A type the readers have no use for (a keyed-archive UID).
    struct Other {
        friend bool operator==(const Other&, const Other&) = default;
    };
    using Value = std::variant<Other, bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary>;

    PropertyListValue() = default;
    PropertyListValue(Value value) : value_(std::move(value)) {}

    const Value& value() const { return value_; }

    std::optional<bool> boolean() const;
    // Integers keep their sign: -300 reads as -300.
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const;
    const std::string* text() const;
    const Data* data() const;
    std::optional<Date> date() const;
    const Array* array() const;
    const Dictionary* dictionary() const;

    // The value under `key` when this is a dictionary holding it; otherwise null.
    const PropertyListValue* find(std::string_view key) const;

    friend bool operator==(const PropertyListValue&, const PropertyListValue&) = default;

private:
    Value value_{};
};

// Why a property-list file gave no value.
struct PropertyListFailure {
    enum class Kind {
        // The bytes could not be read; `posixCode` is the error number behind
        // it, absent when there is none (a FIFO or device is not read at all).
        unreadable,
        // The bytes are neither an XML nor a binary property list. Old-style
        // text property lists land here too: nothing here can parse them.
        notAPropertyList,
    };
    Kind kind = Kind::notAPropertyList;
    std::optional<std::int32_t> posixCode{};

    static PropertyListFailure unreadable(std::optional<std::int32_t> code) { return {Kind::unreadable, code}; }
    static PropertyListFailure notAPropertyList() { return {Kind::notAPropertyList, std::nullopt}; }

    friend bool operator==(const PropertyListFailure&, const PropertyListFailure&) = default;
};

// The one property-list reader of the engine. Never throws.
namespace PropertyList {

// Larger files are not read (EFBIG).
inline constexpr std::size_t maxBytes = 16 * 1024 * 1024;

// Parses XML or binary property-list bytes; absent when they are neither.
std::optional<PropertyListValue> parse(std::string_view bytes);

// Reads a file without blocking (a FIFO or device is refused at once) and
// parses it. Symbolic links are followed.
std::variant<PropertyListValue, PropertyListFailure> read(const std::filesystem::path& file);

} // namespace PropertyList
} // namespace duruzivoza

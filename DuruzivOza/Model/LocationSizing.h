#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace duruzivoza {

// How a catalogue location's size is found.
class LocationSizing {
public:
    // The module already knows the figures; nothing is walked.
    struct Reported {
        std::optional<std::int64_t> logicalBytes{};
        std::optional<std::int64_t> reclaimableBytes{};
        friend bool operator==(const Reported&, const Reported&) = default;
    };
    // The place is walked with the scan's shared deduplicating sizer.
    struct Measured {
        friend bool operator==(const Measured&, const Measured&) = default;
    };
    // The row carries no size.
    struct NotSized {
        friend bool operator==(const NotSized&, const NotSized&) = default;
    };

    using Value = std::variant<Reported, Measured, NotSized>;
    enum class Kind { reported, measured, notSized };

    LocationSizing() : value_(Measured{}) {}
    LocationSizing(Value value) : value_(value) {}

    static LocationSizing reported(std::optional<std::int64_t> logicalBytes,
                                   std::optional<std::int64_t> reclaimableBytes) {
        return Value(Reported{logicalBytes, reclaimableBytes});
    }
    static LocationSizing measured() { return Value(Measured{}); }
    static LocationSizing notSized() { return Value(NotSized{}); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Value& value() const { return value_; }
    const Reported* reportedFigures() const { return std::get_if<Reported>(&value_); }

    friend bool operator==(const LocationSizing&, const LocationSizing&) = default;

private:
    Value value_;
};

} // namespace duruzivoza

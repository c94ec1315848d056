#pragma once

#include <optional>
#include <utility>

namespace duruzivoza {

// One slot of a readings set: a measured value, nothing yet (the first sample
// of a rate, or a sample that formed none), or a source that failed.
template <typename Value>
class LiveReading {
public:
    enum class Kind { measured, pending, unreadable };

    static LiveReading measured(Value value) { return LiveReading(Kind::measured, std::move(value)); }
    static LiveReading pending() { return LiveReading(Kind::pending, std::nullopt); }
    static LiveReading unreadable() { return LiveReading(Kind::unreadable, std::nullopt); }

    Kind kind() const { return kind_; }
    bool isMeasured() const { return kind_ == Kind::measured; }
    bool isPending() const { return kind_ == Kind::pending; }
    bool isUnreadable() const { return kind_ == Kind::unreadable; }

    // The payload of a measured reading; nothing for pending and unreadable.
    // For an optional payload, a measured nil is an optional holding nil.
    const std::optional<Value>& value() const { return value_; }

    friend bool operator==(const LiveReading&, const LiveReading&) = default;

private:
    LiveReading(Kind kind, std::optional<Value> value) : kind_(kind), value_(std::move(value)) {}

    Kind kind_;
    std::optional<Value> value_;
};

} // namespace duruzivoza

#pragma once

#include <string>
#include <variant>

namespace duruzivoza {

// Whether a module can run here and now.
class Availability {
public:
    // The module cannot run here; `reason` is a localized display text.
    struct Unavailable {
        std::string reason{};
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // The module can run only after the user grants the named permission.
    struct NeedsPermission {
        std::string name{};
        friend bool operator==(const NeedsPermission&, const NeedsPermission&) = default;
    };
    struct Available {
        friend bool operator==(const Available&, const Available&) = default;
    };

    using Value = std::variant<Unavailable, NeedsPermission, Available>;
    enum class Kind { unavailable, needsPermission, available };

    Availability(Value value) : value_(std::move(value)) {}

    static Availability unavailable(std::string reason) { return Value(Unavailable{std::move(reason)}); }
    static Availability needsPermission(std::string name) { return Value(NeedsPermission{std::move(name)}); }
    static Availability available() { return Value(Available{}); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Value& value() const { return value_; }
    bool isAvailable() const { return kind() == Kind::available; }

    friend bool operator==(const Availability&, const Availability&) = default;

private:
    Value value_;
};

} // namespace duruzivoza

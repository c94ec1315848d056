#pragma once

#include <cstdint>

namespace duruzivoza {

// One piece of advice about the engine's memory: restart it (its virtual
// machine holds `excessBytes` more than the containers use), or lower its
// memory limit to `toGigabytes` (units of 2^30 bytes).
class DockerMemoryAdvice {
public:
    enum class Kind { restart, lowerLimit };

    static DockerMemoryAdvice restart(std::int64_t excessBytes) { return {Kind::restart, excessBytes}; }
    static DockerMemoryAdvice lowerLimit(std::int64_t toGigabytes) { return {Kind::lowerLimit, toGigabytes}; }

    Kind kind() const { return kind_; }
    // restart only.
    std::int64_t excessBytes() const { return kind_ == Kind::restart ? value_ : 0; }
    // lowerLimit only.
    std::int64_t toGigabytes() const { return kind_ == Kind::lowerLimit ? value_ : 0; }

    friend bool operator==(const DockerMemoryAdvice&, const DockerMemoryAdvice&) = default;

private:
    DockerMemoryAdvice(Kind kind, std::int64_t value) : kind_(kind), value_(value) {}
    Kind kind_;
    std::int64_t value_;
};

} // namespace duruzivoza

#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <string>
#include <variant>

namespace duruzivoza {

// Which reading of the memory figures failed.
class MemorySnapshotError : public EngineError {
public:
    // The memory statistics could not be read at all (the error number).
    struct HostStatisticsFailed {
        std::int32_t code = 0;
        friend bool operator==(const HostStatisticsFailed&, const HostStatisticsFailed&) = default;
    };
    // A figure the reading needs was missing or unreadable.
    struct SysctlFailed {
        std::string name;
        std::int32_t errnoValue = 0;
        friend bool operator==(const SysctlFailed&, const SysctlFailed&) = default;
    };
    // A figure came in another size than expected.
    struct SysctlSizeMismatch {
        std::string name;
        std::int64_t expected = 0;
        std::int64_t actual = 0;
        friend bool operator==(const SysctlSizeMismatch&, const SysctlSizeMismatch&) = default;
    };
    using Case = std::variant<HostStatisticsFailed, SysctlFailed, SysctlSizeMismatch>;

    static MemorySnapshotError hostStatisticsFailed(std::int32_t code) {
        return MemorySnapshotError(HostStatisticsFailed{code});
    }
    static MemorySnapshotError sysctlFailed(std::string name, std::int32_t errnoValue) {
        return MemorySnapshotError(SysctlFailed{std::move(name), errnoValue});
    }
    static MemorySnapshotError sysctlSizeMismatch(std::string name, std::int64_t expected, std::int64_t actual) {
        return MemorySnapshotError(SysctlSizeMismatch{std::move(name), expected, actual});
    }

    const Case& value() const { return value_; }

    // "error.memory.statistics" (code), "error.memory.sysctl" (name, errno)
    // or "error.memory.sysctl_size" (name, expected, actual).
    std::string description() const override;
    const char* what() const noexcept override { return "memory figures unreadable"; }

    friend bool operator==(const MemorySnapshotError& a, const MemorySnapshotError& b) { return a.value_ == b.value_; }

private:
    explicit MemorySnapshotError(Case value) : value_(std::move(value)) {}

    Case value_;
};

} // namespace duruzivoza

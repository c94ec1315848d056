#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <variant>

namespace duruzivoza {

// Why a process was not ended.
class MemoryCleanerError : public EngineError {
public:
    // The pid no longer names the process the caller saw: it has exited, or
    // another process now uses the pid.
    struct ProcessReplaced {
        std::int32_t pid = 0;
        friend bool operator==(const ProcessReplaced&, const ProcessReplaced&) = default;
    };
    // The process is the one the caller saw, but the signal was refused or
    // failed.
    struct SignalFailed {
        std::int32_t pid = 0;
        std::int32_t errnoValue = 0;
        friend bool operator==(const SignalFailed&, const SignalFailed&) = default;
    };
    using Case = std::variant<ProcessReplaced, SignalFailed>;

    static MemoryCleanerError processReplaced(std::int32_t pid) { return MemoryCleanerError(ProcessReplaced{pid}); }
    static MemoryCleanerError signalFailed(std::int32_t pid, std::int32_t errnoValue) {
        return MemoryCleanerError(SignalFailed{pid, errnoValue});
    }

    const Case& value() const { return value_; }

    // "error.memory.process_replaced" (pid) or "error.memory.signal_failed"
    // (pid, errno).
    std::string description() const override;
    const char* what() const noexcept override { return "process not ended"; }

    friend bool operator==(const MemoryCleanerError& a, const MemoryCleanerError& b) { return a.value_ == b.value_; }

private:
    explicit MemoryCleanerError(Case value) : value_(value) {}

    Case value_;
};

} // namespace duruzivoza

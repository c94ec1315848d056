#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <string>

namespace duruzivoza {

// The process table could not be read at all. Per-process failures never
// raise it: they leave fields empty or absent instead.
class ProcessListError : public EngineError {
public:
    // The table could not be read (here: the procfs folder could not be
    // listed), with the error number.
    static ProcessListError sysctlFailed(std::int32_t errorNumber) { return ProcessListError(errorNumber); }

    std::int32_t errorNumber() const { return errorNumber_; }

    // "error.process_list" with the error number.
    std::string description() const override;
    const char* what() const noexcept override { return "process table unreadable"; }

    friend bool operator==(const ProcessListError& lhs, const ProcessListError& rhs) {
        return lhs.errorNumber_ == rhs.errorNumber_;
    }

private:
    explicit ProcessListError(std::int32_t errorNumber) : errorNumber_(errorNumber) {}

    std::int32_t errorNumber_;
};

} // namespace duruzivoza

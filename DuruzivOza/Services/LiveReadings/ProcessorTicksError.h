#pragma once

#include "Support/EngineError.h"

#include <cstdint>

namespace duruzivoza {

// The processor statistics could not be read: the error number (EINVAL when
// the text held no processor line).
class ProcessorTicksError : public EngineError {
public:
    static ProcessorTicksError hostStatisticsFailed(std::int32_t code) { return ProcessorTicksError(code); }

    std::int32_t code() const { return code_; }
    // "error.processor.statistics" with the code.
    std::string description() const override;
    const char* what() const noexcept override { return "processor statistics unreadable"; }

    friend bool operator==(const ProcessorTicksError& a, const ProcessorTicksError& b) { return a.code_ == b.code_; }

private:
    explicit ProcessorTicksError(std::int32_t code) : code_(code) {}
    std::int32_t code_;
};

} // namespace duruzivoza

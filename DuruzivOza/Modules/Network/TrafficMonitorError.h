#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <string>

namespace duruzivoza {

// The network statistics tool ran but did not succeed.
class TrafficMonitorError : public EngineError {
public:
    enum class Case { nettopFailed };

    // The exit status and the tail of what the tool wrote.
    static TrafficMonitorError nettopFailed(std::int32_t status, std::string output) {
        return TrafficMonitorError(status, std::move(output));
    }

    Case kind() const { return Case::nettopFailed; }
    std::int32_t status() const { return status_; }
    const std::string& output() const { return output_; }

    // "network.nettop_failed" with the status and the output.
    std::string description() const override;
    const char* what() const noexcept override { return "network statistics tool failed"; }

    friend bool operator==(const TrafficMonitorError& lhs, const TrafficMonitorError& rhs) {
        return lhs.status_ == rhs.status_ && lhs.output_ == rhs.output_;
    }

private:
    TrafficMonitorError(std::int32_t status, std::string output) : status_(status), output_(std::move(output)) {}

    std::int32_t status_;
    std::string output_;
};

// The kernel's socket counters could not be read.
class TrafficReadingError : public EngineError {
public:
    enum class Case { readingFailed };

    static TrafficReadingError readingFailed(std::int32_t errorNumber) { return TrafficReadingError(errorNumber); }

    Case kind() const { return Case::readingFailed; }
    std::int32_t errorNumber() const { return errorNumber_; }

    // "network.reading_failed" with the error number.
    std::string description() const override;
    const char* what() const noexcept override { return "socket counters unreadable"; }

    friend bool operator==(const TrafficReadingError& lhs, const TrafficReadingError& rhs) {
        return lhs.errorNumber_ == rhs.errorNumber_;
    }

private:
    explicit TrafficReadingError(std::int32_t errorNumber) : errorNumber_(errorNumber) {}

    std::int32_t errorNumber_;
};

} // namespace duruzivoza

#pragma once

#include "Support/EngineError.h"

#include <string>

namespace duruzivoza {

// A sensor that gave no figure, with the plain text the sampler logs:
// "no accelerator service", "no utilisation figure" or "power sources unavailable".
class SensorError : public EngineError {
public:
    explicit SensorError(std::string description) : description_(std::move(description)) {}

    std::string description() const override { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const SensorError& a, const SensorError& b) { return a.description_ == b.description_; }

private:
    std::string description_;
};

} // namespace duruzivoza

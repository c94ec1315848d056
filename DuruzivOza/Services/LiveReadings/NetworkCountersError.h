#pragma once

#include "Support/EngineError.h"

#include <cstdint>

namespace duruzivoza {

// The interface counters could not be read: the error number (EINVAL when
// the text was not an interface table).
class NetworkCountersError : public EngineError {
public:
    static NetworkCountersError interfaceListFailed(std::int32_t errnoValue) {
        return NetworkCountersError(errnoValue);
    }

    std::int32_t errnoValue() const { return errno_; }
    // "error.network.interfaces" with the number.
    std::string description() const override;
    const char* what() const noexcept override { return "interface counters unreadable"; }

    friend bool operator==(const NetworkCountersError& a, const NetworkCountersError& b) {
        return a.errno_ == b.errno_;
    }

private:
    explicit NetworkCountersError(std::int32_t errnoValue) : errno_(errnoValue) {}
    std::int32_t errno_;
};

} // namespace duruzivoza

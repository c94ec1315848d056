#pragma once

#include <string>

namespace duruzivoza {

// One row of the privacy-grant database: which program (a bundle identifier,
// or a path when `clientIsPath`) was given which answer for which protected
// service.
struct TCCGrant {
    std::string service{};
    std::string client{};
    bool clientIsPath = false;
    // 0 refused, 2 and above allowed, anything else unknown.
    int authValue = 0;

    bool isAllowed() const { return authValue > 1; }
    bool isRefused() const { return authValue == 0; }

    friend bool operator==(const TCCGrant&, const TCCGrant&) = default;
};

} // namespace duruzivoza

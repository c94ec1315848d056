#pragma once

#include <string>

namespace duruzivoza {

// A small extra fact shown with a row: its name (localized) and its value
// (formatted for display). Identified by `id` within its row.
struct CleanupDetail {
    std::string id{};
    std::string label{};
    std::string value{};

    friend bool operator==(const CleanupDetail&, const CleanupDetail&) = default;
};

} // namespace duruzivoza

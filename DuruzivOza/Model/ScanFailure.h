#pragma once

#include <string>

namespace duruzivoza {

// A part of a scan that failed; the rest of the result still stands. `id` is a
// constant of the producing module, optionally followed by "." and the id of
// the failing part; `title` and `detail` are localized display texts.
struct ScanFailure {
    std::string id{};
    std::string title{};
    std::string detail{};

    friend bool operator==(const ScanFailure&, const ScanFailure&) = default;
};

} // namespace duruzivoza

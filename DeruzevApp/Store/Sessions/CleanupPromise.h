#pragma once

#include "Model/EstimateTotal.h"

#include <variant>

namespace deruzev {

// What a cleanup of a set of rows would free, and where.
struct CleanupPromise {
    // Everything chosen lies on the displayed volume.
    struct Here {
        duruzivoza::EstimateTotal total;
        friend bool operator==(const Here&, const Here&) = default;
    };
    // Everything chosen lies on other volumes.
    struct Elsewhere {
        duruzivoza::EstimateTotal total;
        friend bool operator==(const Elsewhere&, const Elsewhere&) = default;
    };
    struct Split {
        duruzivoza::EstimateTotal here;
        duruzivoza::EstimateTotal elsewhere;
        friend bool operator==(const Split&, const Split&) = default;
    };
    struct NothingSelected {
        friend bool operator==(const NothingSelected&, const NothingSelected&) = default;
    };
    // Something is selected, but nothing selected can be carried out.
    struct NothingExecutable {
        friend bool operator==(const NothingExecutable&, const NothingExecutable&) = default;
    };

    std::variant<Here, Elsewhere, Split, NothingSelected, NothingExecutable> value = NothingSelected{};

    friend bool operator==(const CleanupPromise&, const CleanupPromise&) = default;
};

} // namespace deruzev

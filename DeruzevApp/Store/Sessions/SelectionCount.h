#pragma once

namespace deruzev {

// Selected and listed rows of some modules.
struct SelectionCount {
    int selected = 0;
    int listed = 0;
    friend bool operator==(const SelectionCount&, const SelectionCount&) = default;
};

} // namespace deruzev

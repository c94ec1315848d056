#pragma once

#include <string>

namespace deruzev {

// One group of one module. The same group id under two modules makes two
// different references.
struct GroupReference {
    std::string moduleID;
    std::string groupID;

    friend bool operator==(const GroupReference&, const GroupReference&) = default;
};

} // namespace deruzev

#pragma once

#include <string>
#include <vector>

namespace duruzivoza {

// How a place is confirmed to be its tool's: by marker entries inside it (at
// least one must exist; an empty list is never confirmed), or by its path
// alone.
struct HomeOwnership {
    enum class Kind { markers, pathIsIdentity };

    Kind kind = Kind::pathIsIdentity;
    std::vector<std::string> markerNames{};

    static HomeOwnership markers(std::vector<std::string> names) {
        return HomeOwnership{Kind::markers, std::move(names)};
    }
    static HomeOwnership pathIsIdentity() { return HomeOwnership{Kind::pathIsIdentity, {}}; }

    friend bool operator==(const HomeOwnership&, const HomeOwnership&) = default;
};

} // namespace duruzivoza

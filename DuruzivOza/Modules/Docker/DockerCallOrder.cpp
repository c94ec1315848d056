/*
 * Ranks a Docker call by how its path begins, from 0 for containers up to 3 for a build prune.
 */
#include "Modules/Docker/DockerCallOrder.h"

#include <array>
#include <string_view>
#include <utility>

namespace duruzivoza {

int dockerCallOrder(const DockerCall& call) {
    constexpr std::array<std::pair<std::string_view, int>, 4> prefixes{{
        {"/containers/", 0},
        {"/images/", 1},
        {"/volumes/", 2},
        {"/build/prune", 3},
    }};
    for (const auto& [prefix, order] : prefixes) {
        if (std::string_view(call.path).starts_with(prefix)) {
            return order;
        }
    }
    // A path matching no prefix ranks last; "/images" without its trailing slash also ends here.
    return 4;
}

} // namespace duruzivoza

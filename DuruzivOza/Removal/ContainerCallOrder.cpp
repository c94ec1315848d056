#include "Removal/ContainerCallOrder.h"

#include <algorithm>
#include <string_view>

namespace duruzivoza::ContainerCallOrder {

std::optional<int> rank(const DockerCall& call) {
    std::string_view path = call.path;
    if (path.starts_with("/containers/")) {
        return 0;
    }
    if (path.starts_with("/images/")) {
        return 1;
    }
    if (path.starts_with("/volumes/")) {
        return 2;
    }
    if (path == "/build/prune" || path.starts_with("/build/prune?")) {
        return 3;
    }
    return std::nullopt;
}

std::optional<int> rank(const RemovalCall& call) {
    if (const auto* docker = call.docker()) {
        return rank(*docker);
    }
    return std::nullopt;
}

std::vector<std::size_t> order(const std::vector<std::optional<int>>& ranks) {
    std::vector<std::size_t> ranked;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        if (ranks[i]) {
            ranked.push_back(i);
        }
    }
    std::vector<std::size_t> sorted = ranked;
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return *ranks[a] < *ranks[b]; });
    std::vector<std::size_t> result(ranks.size());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        result[i] = i;
    }
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        result[ranked[k]] = sorted[k];
    }
    return result;
}

} // namespace duruzivoza::ContainerCallOrder

#pragma once

#include "Model/DockerCall.h"
#include "Model/RemovalCall.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace duruzivoza::ContainerCallOrder {

// The order in which the container engine's removals can succeed: a
// container holds its image and its volumes, so containers go first, then
// images, then volumes, then the build cache. The rank comes from the call's
// request path: "/containers/..." 0, "/images/..." 1, "/volumes/..." 2,
// "/build/prune" 3; any other call has none.
std::optional<int> rank(const DockerCall& call);
// A command has no rank.
std::optional<int> rank(const RemovalCall& call);

// The order in which to run steps given each step's rank: the places of the
// ranked steps are filled by those steps sorted by rank (equal ranks keep
// their order); unranked steps keep their places. Answers step indices.
std::vector<std::size_t> order(const std::vector<std::optional<int>>& ranks);

} // namespace duruzivoza::ContainerCallOrder

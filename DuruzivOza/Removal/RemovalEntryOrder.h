#pragma once

#include "Removal/PlannedRemoval.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza::RemovalEntryOrder {

// The place a fileUnchanged, contentUnchanged or sameContentAs check
// watches, standardized; none for other checks.
std::optional<std::string> watchedPath(const Precondition& precondition);

// The paths an entry's checks watch: the places of its fileUnchanged,
// contentUnchanged and sameContentAs preconditions, standardized.
std::vector<std::string> watchedPaths(const PlannedRemoval& entry);

// The order in which a run takes a plan's entries: an entry acts after every
// other entry that removes a path its checks watch, or a folder above one,
// so that what those remove is seen as gone when its checks are made (a
// duplicate set whose kept copy another row removes then keeps its other
// copies). Otherwise plan order; where entries wait for one another in a
// ring, the earliest in the plan goes first. Answers entry indices.
std::vector<std::size_t> order(const std::vector<PlannedRemoval>& entries);

} // namespace duruzivoza::RemovalEntryOrder

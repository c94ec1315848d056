#pragma once

#include "Model/CallTarget.h"
#include "Model/CleanupItem.h"
#include "Model/RemovalMethod.h"
#include "Model/RemovalPreference.h"
#include "Removal/PlannedAction.h"
#include "Removal/RemovalPlan.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

// Turns the user's selection among the rows of the last scan into a removal
// plan. Bookkeeping over what the scan recorded: it evaluates no precondition
// (the runner checks them again before each removal), changes no file and
// examines none: a removal path the scan recorded no identity for makes its
// row not removable.
// Callable from any thread.
namespace RemovalPlanner {

// The method a row is removed with: a row that follows the preference
// (`byPreference`) takes the preference's method, the Trash when none is
// given; every other method, `trash` and `permanent` included, stays as it is.
RemovalMethod effectiveMethod(const RemovalMethod& method, std::optional<RemovalPreference> preference);

// One plan entry per selected row that is not a note (`info`), in the order
// of `items`; ids that match no row are ignored. Every place is removed once:
// a path inside another entry's path goes with that entry (see
// PlannedRemoval::coveredBy).
RemovalPlan plan(const std::vector<CleanupItem>& items, const std::unordered_set<std::string>& selectedIDs,
                 std::filesystem::path volumeURL, std::optional<RemovalPreference> preference,
                 std::chrono::system_clock::time_point createdAt);

// What would be done with a row under the preference. This is the one place
// the preference becomes a method: modules only say that a row follows it
// (RemovalMethod::byPreference). A row with any other method (a fixed Trash
// move or deletion included) ignores the preference, here and in plan():
// method, action and reversibility stay its own. A locked row is never
// deleted for good, whatever method it carries: it goes to the Trash.
PlannedAction action(const CleanupItem& item, std::optional<RemovalPreference> preference);

// The calls a row's own method makes: a command or engine call as one target
// (the row's title and estimate, no preconditions of its own), a call list
// as it is, nothing for every other method.
std::vector<CallTarget> calls(const CleanupItem& item);

// Whether the row can be removed at all: not a note, and an action that
// removes something (whatever the preference; the preference only chooses
// between the Trash and a deletion). Every question of whether a row may be
// chosen or counted as removable asks this.
bool isRemovable(const CleanupItem& item);

} // namespace RemovalPlanner
} // namespace duruzivoza

#pragma once

#include "Model/EstimateTotal.h"
#include "Removal/PlannedRemoval.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The reviewed removal plan: one entry per selected row, in the order of the
// scan's rows. A plain value; every list, count and total is worked out from
// `entries` again on each call, in the order of `entries`.
struct RemovalPlan {
    std::vector<PlannedRemoval> entries;
    // Stands for the plan's volume when an entry has no path of its own.
    std::filesystem::path volumeURL;
    std::chrono::system_clock::time_point createdAt;

    // Entries whose action removes something.
    std::vector<PlannedRemoval> executable() const;
    // Entries left alone: blocked, unavailable, not removable.
    std::vector<PlannedRemoval> skipped() const;
    // Over the executable entries, each byte once: an entry that goes
    // entirely with another (PlannedRemoval::isCovered) is counted in that
    // entry's figure, not again in its own.
    EstimateTotal estimatedBytes() const;
    // The same figure split by what becomes of the bytes: what the Trash
    // takes (still on the disk until it is emptied) and what is deleted for
    // good or freed by a command. The two add up to estimatedBytes().
    EstimateTotal trashedBytes() const;
    EstimateTotal deletedBytes() const;
    EstimateTotal skippedEstimatedBytes() const;
    // Executable entries without an estimate, covered ones left out.
    std::int64_t unknownEstimateCount() const;
    // The removal steps the runner reports progress for: per executable
    // entry its number of calls when it has calls, else its number of paths.
    std::int64_t pathCount() const;
    bool movesAnythingToTheTrash() const;
    bool deletesAnythingPermanently() const;
    // Some executable entry's action is decided by the removal preference:
    // only then does switching the method change anything.
    bool followsPreference() const;
    std::int64_t irreversibleCount() const;
    // Executable entries of the locked tier; skipped ones never count.
    std::int64_t lockedCount() const;
    bool requiresTypedConfirmation() const { return lockedCount() > 0; }

    // Whether the plan may run: never without an executable entry; without a
    // locked one, whatever was typed; otherwise only when the confirmation
    // word of the user's language was typed (blanks and line breaks at
    // either end, letter case and accents do not matter).
    bool isConfirmable(std::string_view typed) const;
    // The same rule with a given word and locale.
    bool isConfirmable(std::string_view typed, std::string_view confirmationWord,
                       std::string_view localeIdentifier) const;

    friend bool operator==(const RemovalPlan&, const RemovalPlan&) = default;
};

} // namespace duruzivoza
